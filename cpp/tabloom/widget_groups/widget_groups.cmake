tbm_add_module(tabloom.widget_groups.keyed_entries cpp/tabloom/widget_groups/keyed_entries.cpp)
tbm_add_module(tabloom.widget_groups.list_input cpp/tabloom/widget_groups/list_input.cpp)
tbm_add_module(tabloom.widget_groups.browser_check cpp/tabloom/widget_groups/browser_check.cpp)
