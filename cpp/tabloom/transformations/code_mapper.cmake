tbm_add_module(tabloom.transformations.code_mapper cpp/tabloom/transformations/code_mapper.cpp)
