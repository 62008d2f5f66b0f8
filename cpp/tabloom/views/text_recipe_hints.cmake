tbm_add_module(tabloom.views.text_recipe_hints cpp/tabloom/views/text_recipe_hints.cpp)
