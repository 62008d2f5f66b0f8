tbm_add_module(tabloom.transformations.tidy_headers cpp/tabloom/transformations/tidy_headers.cpp)
