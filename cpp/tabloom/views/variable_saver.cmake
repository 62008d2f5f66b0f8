tbm_add_module(tabloom.views.variable_saver cpp/tabloom/views/variable_saver.cpp)
