// The running program, measured from outside: the time from its start to its main window shown
// and painted, then (in the last run) its idle CPU and its peak memory.
//
// Each run starts the program with bench's window_shown library preloaded, which writes the
// moment of the window's first finished paint; the start is taken just before the fork. Idle
// CPU is the scheduler's run time (nanoseconds, /proc/PID/task/*/schedstat) of every thread of
// the process: the window thread, Qt's threads, the workers and any camera library's own.
//
// Usage: program_bench <program> <window_shown.so> <runs> <idle seconds> [program arguments]
// The program inherits this environment and folder. Prints:
//   start to window shown: median M ms (min A, max B, N runs)
//   idle CPU: P % of one core over S s, T threads      (when idle seconds > 0)
//   previews: F a second over S s                         (when CAMSIM_LOG is set as well)
//   peak memory: K KiB
// With CAMSIM_LOG naming the simulated camera's call log, the previews it took over the idle
// seconds are counted too (live view's rate).
// Fails when the program ends before its window is painted or takes over two minutes to it.
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "program_bench: %s\n", why.c_str());
  std::exit(1);
}

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The previews the simulated camera has taken so far, from its call log.
long CountPreviews(const char* call_log) {
  std::ifstream in(call_log);
  long n = 0;
  for (std::string line; std::getline(in, line);)
    n += line.starts_with("Cam_take_preview ") ? 1 : 0;
  return n;
}

pid_t Start(const std::string& program, const std::string& preload, const fs::path& shown,
            char** args) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("LD_PRELOAD", preload.c_str(), 1);
    ::setenv("VELTROP_BENCH_SHOWN", shown.c_str(), 1);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (char** a = args; *a != nullptr; ++a) argv.push_back(*a);
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  if (pid < 0) Fail("cannot fork");
  return pid;
}

// Waits for the window's mark; returns its moment in CLOCK_MONOTONIC nanoseconds.
long long WaitForWindow(pid_t pid, const fs::path& shown) {
  const long long give_up = MonotonicNs() + 120'000'000'000LL;
  while (MonotonicNs() < give_up) {
    std::ifstream in(shown);
    long long at = 0;
    if (in >> at) return at;
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) Fail("the program ended before its window");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Fail("no window after two minutes");
}

void Stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 500; ++i) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// The run time of every thread of `pid`, in nanoseconds, and how many threads there are.
std::pair<long long, int> RunTimeNs(pid_t pid) {
  long long total = 0;
  int threads = 0;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream in(task.path() / "schedstat");
    long long ns = 0;
    if (in >> ns) {
      total += ns;
      ++threads;
    }
  }
  return {total, threads};
}

long PeakKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    Fail("usage: program_bench <program> <window_shown.so> <runs> <idle seconds> [arguments]");
  }
  const std::string program = fs::absolute(argv[1]).string();
  const std::string preload = fs::absolute(argv[2]).string();
  const int runs = std::atoi(argv[3]);
  const int idle_seconds = std::atoi(argv[4]);
  if (runs < 1 || idle_seconds < 0) Fail("runs must be at least 1, idle seconds at least 0");

  char pattern[] = "/tmp/veltrop-program-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) Fail("no temporary folder");
  const fs::path shown = fs::path(pattern) / "shown";
  std::vector<double> start_ms;
  for (int run = 0; run < runs; ++run) {
    fs::remove(shown);
    const long long started = MonotonicNs();
    const pid_t pid = Start(program, preload, shown, argv + 5);
    start_ms.push_back(static_cast<double>(WaitForWindow(pid, shown) - started) / 1e6);
    if (run + 1 < runs) {
      Stop(pid);
      continue;
    }
    std::sort(start_ms.begin(), start_ms.end());
    std::printf("start to window shown: median %.1f ms (min %.1f, max %.1f, %d runs)\n",
                start_ms[start_ms.size() / 2], start_ms.front(), start_ms.back(), runs);
    if (idle_seconds > 0) {
      std::this_thread::sleep_for(std::chrono::seconds(1));  // let the start settle
      const char* call_log = std::getenv("CAMSIM_LOG");
      const long previews_before = call_log != nullptr ? CountPreviews(call_log) : 0;
      const auto [before, threads_before] = RunTimeNs(pid);
      std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
      const auto [after, threads] = RunTimeNs(pid);
      if (call_log != nullptr) {
        std::printf("previews: %.1f a second over %d s\n",
                    static_cast<double>(CountPreviews(call_log) - previews_before) / idle_seconds,
                    idle_seconds);
      }
      if (threads != threads_before) {
        std::fprintf(stderr, "program_bench: %d threads, then %d: an ended thread is not counted\n",
                     threads_before, threads);
      }
      std::printf("idle CPU: %.3f %% of one core over %d s, %d threads\n",
                  static_cast<double>(after - before) / 1e9 / idle_seconds * 100.0, idle_seconds,
                  threads);
    }
    std::printf("peak memory: %ld KiB\n", PeakKiB(pid));
    Stop(pid);
  }
  fs::remove_all(pattern);
  return 0;
}
