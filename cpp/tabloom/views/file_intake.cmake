tbm_add_module(tabloom.views.file_intake cpp/tabloom/views/file_intake.cpp)
