tbm_add_module(tabloom.widgets.temp_column_picker cpp/tabloom/widgets/temp_column_picker.cpp)
