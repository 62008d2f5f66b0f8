tbm_add_module(tabloom.views.frame_insight cpp/tabloom/views/frame_insight.cpp)
