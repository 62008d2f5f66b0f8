tbm_add_module(tabloom.loaders.sample_tables cpp/tabloom/loaders/sample_tables.cpp)
