tbm_add_module(tabloom.views.figure_builder cpp/tabloom/views/figure_builder.cpp)
