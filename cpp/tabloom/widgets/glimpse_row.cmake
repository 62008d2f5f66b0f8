tbm_add_module(tabloom.widgets.glimpse_row cpp/tabloom/widgets/glimpse_row.cpp)
