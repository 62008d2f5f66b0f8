tbm_add_module(augurix._core cpp/augurix/_core.cpp)
find_package(Threads REQUIRED)
target_link_libraries(augurix._core PRIVATE Threads::Threads)
