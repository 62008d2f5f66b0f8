tbm_add_module(tabloom.transformations.step_inputs cpp/tabloom/transformations/step_inputs.cpp)
