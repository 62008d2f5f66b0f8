tbm_add_module(tabloom.setup.ipython_display cpp/tabloom/setup/ipython_display.cpp)
tbm_add_module(tabloom.setup.import_ cpp/tabloom/setup/import_.cpp)
