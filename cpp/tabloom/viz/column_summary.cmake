tbm_add_module(tabloom.viz.column_summary cpp/tabloom/viz/column_summary.cpp)
