tbm_add_module(tabloom.step_addons.text_recipes cpp/tabloom/step_addons/text_recipes.cpp)
