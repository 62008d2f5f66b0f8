tbm_add_module(tabloom.helper.panel_outlets cpp/tabloom/helper/panel_outlets.cpp)
tbm_add_module(tabloom.helper.panel_bases cpp/tabloom/helper/panel_bases.cpp)
