tbm_add_module(tabloom.views.palette_table cpp/tabloom/views/palette_table.cpp)
