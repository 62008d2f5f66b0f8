tbm_add_module(tabloom.views.output_pane cpp/tabloom/views/output_pane.cpp)
