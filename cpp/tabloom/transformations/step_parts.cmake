tbm_add_module(tabloom.transformations.step_parts cpp/tabloom/transformations/step_parts.cpp)
tbm_add_module(tabloom.transformations.column_picker cpp/tabloom/transformations/column_picker.cpp)
