tbm_add_module(tabloom.transformations.unpivot_step cpp/tabloom/transformations/unpivot_step.cpp)
