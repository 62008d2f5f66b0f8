tbm_add_module(tabloom.views.pivot_table cpp/tabloom/views/pivot_table.cpp)
