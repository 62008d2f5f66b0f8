// Precompiled header shared by the toolkit and every module.
#pragma once
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <pybind11/numpy.h>
#include <string>
#include <vector>
#include <functional>
#include <utility>
