tbm_add_module(tabloom.views.csv_saver cpp/tabloom/views/csv_saver.cpp)
