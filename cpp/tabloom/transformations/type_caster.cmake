tbm_add_module(tabloom.transformations.type_caster cpp/tabloom/transformations/type_caster.cpp)
