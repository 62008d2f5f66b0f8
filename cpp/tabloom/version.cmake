tbm_add_module(tabloom.version cpp/tabloom/version.cpp)
