tbm_add_module(tabloom.views.request_feature cpp/tabloom/views/request_feature.cpp)
