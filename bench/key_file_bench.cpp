// Loading the key file (--remember-keys): time and peak memory (VmHWM) for the worst files the
// size limit admits, each loaded in a fresh process of its own (this program run again with
// --load), and with a program given, the whole start of that program on those files: time until
// the window is up and the program idle, its peak memory and what it wrote on standard error.
// Measures and prints; decides nothing.
//
//   key_file_bench [path/to/veltrop]
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "receiver/key_store.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kLimit = 1 << 20;  // the largest key file loaded

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Lines from `line(i)` until the next would pass the limit (or `count` lines).
std::string Lines(const std::function<std::string(size_t)>& line, size_t count = SIZE_MAX) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    std::string next = line(i);
    if (text.size() + next.size() > kLimit) break;
    text += next;
  }
  return text;
}

std::string Hex12(size_t n) {
  char code[16];
  std::snprintf(code, sizeof code, "4A%010zX", n);
  return code;
}

struct Case {
  const char* name;
  std::string text;
};

std::vector<Case> Cases() {
  return {
      {"100,000 bad lines",
       Lines([](size_t i) { return "bad line " + std::to_string(i) + "\n"; }, 100000)},
      {"1 MiB of the shortest bad lines", Lines([](size_t) { return std::string("x\n"); })},
      {"1 MiB of one key bound again", Lines([](size_t) { return Hex12(1) + " TAKE\n"; })},
      {"1 MiB of distinct bindings", Lines([](size_t i) { return Hex12(i) + " TAKE\n"; })},
      {"one line of 1 MiB", std::string(kLimit - 1, 'x') + "\n"},
  };
}

long PeakKib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// --load FILE: loads as the program does, then prints the milliseconds, the message's length
// and the number of keys.
int LoadOnly(const char* path) {
  const Clock::time_point start = Clock::now();
  veltrop::KeyStore store(path);
  const veltrop::LoadedKeys loaded = store.Load();
  const std::string told = veltrop::DescribeLoadProblems(loaded, path);
  const double ms = MsSince(start);
  std::printf("%.1f %zu %zu %ld\n", ms, told.size(), loaded.keys.size(), PeakKib(::getpid()));
  return 0;
}

// Runs `argv` with standard output to `out` and standard error to `err` (or nowhere); returns
// its pid.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& out, const std::string& err,
            const std::vector<std::string>& environment = {}) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  for (const std::string& setting : environment) ::putenv(::strdup(setting.c_str()));
  const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int e = ::open(err.empty() ? "/dev/null" : err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(o, 1);
  ::dup2(e, 2);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// User plus system CPU time of `pid` in clock ticks; -1 once it is gone.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) {
      stime = std::atol(field.c_str());
      break;
    }
  }
  return utime + stime;
}

// The program started on `keys`: milliseconds until its window read the camera and its CPU
// then stayed idle for 300 ms, its peak memory and the bytes on standard error.
void RunProgram(const std::string& program, const std::string& keys, const std::string& work,
                const char* name) {
  const std::string log = work + "/camsim.log";
  const std::string err = work + "/stderr";
  std::ofstream{log};
  const Clock::time_point start = Clock::now();
  const pid_t pid = Spawn({program, "--remember-keys=" + keys}, "/dev/null", err,
                          {"QT_QPA_PLATFORM=offscreen", "CAMSIM_LOG=" + log,
                           "VELTROP_COM1=", "VELTROP_COM2=", "VELTROP_COM3=", "VELTROP_COM4="});
  const auto gone = [pid] { return ::waitpid(pid, nullptr, WNOHANG) == pid; };
  bool ended = false;
  while (Slurp(log).find("Cam_get_digital_zoom") == std::string::npos) {
    if ((ended = gone()) || MsSince(start) > 300000) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double window_ms = MsSince(start);
  long ticks = CpuTicks(pid);
  double idle_at = MsSince(start);
  while (!ended && MsSince(start) < 300000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const long now = CpuTicks(pid);
    if (now != ticks) {
      ticks = now;
      idle_at = MsSince(start);
    } else if (MsSince(start) - idle_at >= 300) {
      break;
    }
  }
  const long peak = PeakKib(pid);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  std::printf("  %-34s window %7.0f ms, idle after %7.0f ms, peak %7ld KiB, stderr %zu bytes%s\n",
              name, window_ms, idle_at, peak, Slurp(err).size(), ended ? " (ended early)" : "");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--load") == 0) return LoadOnly(argv[2]);
  char dir[] = "/tmp/key_file_bench.XXXXXX";
  if (::mkdtemp(dir) == nullptr) return 1;
  const std::string work = dir;
  const std::string self = fs::canonical("/proc/self/exe").string();

  // A fresh process per file, so that each peak is that load's alone; an empty file gives the
  // process's own.
  std::vector<Case> cases = Cases();
  cases.insert(cases.begin(), {"an empty file", ""});
  std::printf("key file load (KeyStore::Load and its message), one process each:\n");
  long empty_peak = 0;
  for (const Case& c : cases) {
    const std::string path = work + "/keys.conf";
    std::ofstream(path, std::ios::binary) << c.text;
    const std::string out = work + "/out";
    const pid_t pid = Spawn({self, "--load", path}, out, "");
    ::waitpid(pid, nullptr, 0);
    double ms = 0;
    size_t told = 0, keys = 0;
    long peak = 0;
    std::sscanf(Slurp(out).c_str(), "%lf %zu %zu %ld", &ms, &told, &keys, &peak);
    if (empty_peak == 0) empty_peak = peak;
    std::printf("  %-34s %8zu bytes: %8.1f ms, peak %7ld KiB (%+ld), message %zu bytes, %zu keys\n",
                c.name, c.text.size(), ms, peak, peak - empty_peak, told, keys);
  }

  if (argc > 1) {
    std::printf("the program started on the file (offscreen, no receiver):\n");
    for (const Case& c : Cases()) {
      const std::string path = work + "/keys.conf";
      std::ofstream(path, std::ios::binary) << c.text;
      ::chmod(path.c_str(), 0600);
      RunProgram(argv[1], path, work, c.name);
    }
  }
  fs::remove_all(work);
  return 0;
}
