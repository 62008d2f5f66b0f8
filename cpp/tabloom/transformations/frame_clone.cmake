tbm_add_module(tabloom.transformations.frame_clone cpp/tabloom/transformations/frame_clone.cpp)
