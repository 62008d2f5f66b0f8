// The size of a step's result, judged before the step builds it, and what the machine offers.
#include "tbm/result_size.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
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

// MemAvailable of /proc/meminfo, read with plain system calls: a step asks for it before it
// runs, and the file's first lines hold it.
double available_memory() {
  int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char buffer[4096];
    ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (got > 0) {
      buffer[got] = '\0';
      const char* line = std::strstr(buffer, "MemAvailable:");
      if (line) {
        double kib = std::strtod(line + 13, nullptr);
        if (kib > 0) return kib * 1024.0;
      }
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
