tbm_add_module(tabloom.zavirozi cpp/tabloom/zavirozi.cpp)
