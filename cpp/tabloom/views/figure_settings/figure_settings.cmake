# tabloom.views.figure_settings is one module made of every source file of this folder, so a
# new file of settings needs no edit here.
file(GLOB _figure_settings_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*.cpp")
list(SORT _figure_settings_sources)
tbm_add_module(tabloom.views.figure_settings ${_figure_settings_sources})
