tbm_add_module(tabloom.transformations.user_snippet cpp/tabloom/transformations/user_snippet.cpp)
