tbm_add_module(tabloom.loaders.file_loaders cpp/tabloom/loaders/file_loaders.cpp)
