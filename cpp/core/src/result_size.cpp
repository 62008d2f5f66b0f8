// The size of a step's result, judged before the step builds it, and what the machine offers.
#include "tbm/result_size.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "tbm/errors.h"
#include "tbm/imports.h"
#include "tbm/objects.h"

namespace tbm {

void check_bin_count(py::handle count, const std::string& what, const std::string& parts) {
  if (!(py::reinterpret_borrow<py::object>(count) > py::int_(kMaxBins))) return;
  raise_tabloom_error("The " + what + " <b>" + escaped(count).cast<std::string>() + "</b> is more than " +
                      thousands(py::int_(kMaxBins)) + ".<br>Please specify at most " + thousands(py::int_(kMaxBins)) +
                      " " + parts);
}

double available_memory() {
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  while (std::getline(meminfo, line)) {
    if (line.rfind("MemAvailable:", 0) == 0) {
      std::istringstream fields(line.substr(13));
      double kib = 0;
      fields >> kib;
      return kib * 1024.0;
    }
  }
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long page_size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<double>(pages) * static_cast<double>(page_size);
}

bool far_larger_than_input(double rows, double input_rows) {
  return rows > 1e7 && rows > 100.0 * input_rows;
}

unsigned usable_cores() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace tbm
