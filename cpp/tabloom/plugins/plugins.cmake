tbm_add_module(tabloom.plugins._registry cpp/tabloom/plugins/_registry.cpp)
tbm_add_module(tabloom.plugins._extension_roots cpp/tabloom/plugins/_extension_roots.cpp)
tbm_add_module(tabloom.plugins._adapters cpp/tabloom/plugins/_adapters.cpp)
