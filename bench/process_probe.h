// What a running process holds, read from /proc: its resident memory, its open descriptors and
// its threads. For the benchmarks that watch the program from outside; -1 when unreadable.
#ifndef VELTROP_BENCH_PROCESS_PROBE_H_
#define VELTROP_BENCH_PROCESS_PROBE_H_

#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace veltrop::bench {

// The number after `field` ("VmRSS:") in /proc/PID/status.
inline long StatusField(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + field.size());
  }
  return -1;
}

inline long ResidentKiB(pid_t pid) { return StatusField(pid, "VmRSS:"); }
inline long PeakResidentKiB(pid_t pid) { return StatusField(pid, "VmHWM:"); }
inline long Threads(pid_t pid) { return StatusField(pid, "Threads:"); }

inline long OpenFiles(pid_t pid) {
  std::error_code error;
  long n = 0;
  for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end;
       !error && it != end; it.increment(error)) {
    ++n;
  }
  return error ? -1 : n;
}

}  // namespace veltrop::bench

#endif  // VELTROP_BENCH_PROCESS_PROBE_H_
