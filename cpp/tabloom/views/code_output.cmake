tbm_add_module(tabloom.views.code_output cpp/tabloom/views/code_output.cpp)
