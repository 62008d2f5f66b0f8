tbm_add_module(tabloom.transformations.spread_step cpp/tabloom/transformations/spread_step.cpp)
