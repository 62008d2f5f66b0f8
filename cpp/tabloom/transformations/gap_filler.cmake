tbm_add_module(tabloom.transformations.gap_filler cpp/tabloom/transformations/gap_filler.cpp)
