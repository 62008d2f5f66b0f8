tbm_add_module(tabloom.transformations.frame_merge cpp/tabloom/transformations/frame_merge.cpp)
