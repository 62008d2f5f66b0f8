tbm_add_module(tabloom.frame_keeper cpp/tabloom/frame_keeper.cpp)
