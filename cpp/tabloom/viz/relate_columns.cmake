tbm_add_module(tabloom.viz.relate_columns cpp/tabloom/viz/relate_columns.cpp)
