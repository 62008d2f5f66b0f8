tbm_add_module(tabloom.step_addons.running_calcs cpp/tabloom/step_addons/running_calcs.cpp)
