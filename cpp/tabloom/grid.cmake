tbm_add_module(tabloom.grid cpp/tabloom/grid.cpp)
