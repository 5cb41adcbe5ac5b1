// The program under a flood of receiver frames: a simulated receiver on COM1 that sends frames
// without pause (as a noisy line or a broken remote does), for a set time. The program's memory
// is sampled every 100 ms; what a flood costs is its growth, which must stay flat.
//
// Usage: flood_bench <program> <seconds>
// The program runs in a temporary folder on the simulated camera with this environment. Prints:
//   flood: F frames in S s
//   memory under a flood: start A KiB, end B KiB, peak C KiB
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/process_probe.h"
#include "testing/com_ports.h"
#include "testing/simulated_receiver.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "flood_bench: %s\n", why.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[2]) < 1) Fail("usage: flood_bench <program> <seconds >= 1>");
  const std::string program = fs::absolute(argv[1]).string();
  const int seconds = std::atoi(argv[2]);
  veltrop::testkit::TempDir dir("veltrop-flood");
  veltrop::testkit::SimulatedReceiver remote;
  if (!remote.ok()) Fail("no pseudo-terminal");
  veltrop::testkit::PointAllComPortsNowhere();
  veltrop::testkit::PointComPort(1, remote.device_path());

  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, STDERR_FILENO);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid < 0) Fail("cannot fork");
  if (!remote.WaitForGreetings(1, std::chrono::seconds(60))) Fail("the program never greeted");
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the window comes up
  if (::waitpid(pid, nullptr, WNOHANG) == pid) Fail("the program ended early");

  const long start = veltrop::bench::ResidentKiB(pid);
  long peak = start;
  long frames = 0;
  const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
  Clock::time_point next_sample = Clock::now();
  for (uint8_t n = 0; Clock::now() < end; ++n) {
    // Frames of noise: each a different key, none bound.
    remote.SendFrame({0x0F, n, static_cast<uint8_t>(n ^ 0x5A), 0x11, 0x22, 0x33});
    ++frames;
    if (Clock::now() >= next_sample) {
      peak = std::max(peak, veltrop::bench::ResidentKiB(pid));
      next_sample += std::chrono::milliseconds(100);
    }
  }
  const long last = veltrop::bench::ResidentKiB(pid);
  peak = std::max(peak, last);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  std::printf("flood: %ld frames in %d s\n", frames, seconds);
  std::printf("memory under a flood: start %ld KiB, end %ld KiB, peak %ld KiB\n", start, last,
              peak);
  return 0;
}
