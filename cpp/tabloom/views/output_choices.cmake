tbm_add_module(tabloom.views.output_choices cpp/tabloom/views/output_choices.cpp)
