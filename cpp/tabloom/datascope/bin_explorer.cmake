tbm_add_module(tabloom.datascope.bin_explorer cpp/tabloom/datascope/bin_explorer.cpp)
find_package(Threads REQUIRED)
target_link_libraries(tabloom.datascope.bin_explorer PRIVATE Threads::Threads)
