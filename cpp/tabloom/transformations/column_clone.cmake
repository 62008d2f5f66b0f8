tbm_add_module(tabloom.transformations.column_clone cpp/tabloom/transformations/column_clone.cpp)
