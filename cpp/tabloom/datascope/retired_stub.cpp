// A retired module kept importable; it defines nothing.
#include <pybind11/pybind11.h>

PYBIND11_MODULE(retired_stub, m) {}
