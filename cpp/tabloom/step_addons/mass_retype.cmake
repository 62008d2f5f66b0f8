tbm_add_module(tabloom.step_addons.mass_retype cpp/tabloom/step_addons/mass_retype.cpp)
