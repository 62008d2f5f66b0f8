tbm_add_module(tabloom.views.marker_symbol_table cpp/tabloom/views/marker_symbol_table.cpp)
