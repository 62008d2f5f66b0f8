tbm_add_module(tabloom.transformations.row_order cpp/tabloom/transformations/row_order.cpp)
