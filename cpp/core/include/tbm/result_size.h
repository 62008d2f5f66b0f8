#pragma once
#include <pybind11/pybind11.h>

#include <string>

namespace tbm {
namespace py = pybind11;

// The most bins a binning step makes: more would take the kernel minutes and gigabytes for
// a column of any length.
constexpr long kMaxBins = 10000;

// Refuses a typed count of bins (or quantiles) above kMaxBins, naming it as `what` ("number
// of bins") and the parts it counts as `parts` ("bins").
void check_bin_count(py::handle count, const std::string& what, const std::string& parts);

// Bytes of memory the system can still hand out: MemAvailable of /proc/meminfo, else the free
// physical pages; 0 when neither is known.
double available_memory();

// Cores this process may run on (its CPU affinity, which a container or `taskset` narrows),
// else the machine's; at least 1. Threads of a computation are counted by it.
unsigned usable_cores();

// Whether a result of `rows` rows is far larger than an input of `input_rows` rows, so that
// the step asks before it builds it: more than ten million rows and more than a hundred times
// the input's.
bool far_larger_than_input(double rows, double input_rows);

}  // namespace tbm
