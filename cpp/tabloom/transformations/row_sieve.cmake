tbm_add_module(tabloom.transformations.row_sieve cpp/tabloom/transformations/row_sieve.cpp)
