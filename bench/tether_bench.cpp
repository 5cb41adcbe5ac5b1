// --tether from outside: how soon a picture taken with the camera's own button is in the
// download folder, and the whole program's idle CPU while tethering watches the camera.
//
// The program runs with the camera library for real cameras over libgphoto2's PTP driver against
// the simulated PTP/IP camera (a child process on a loopback address of its own), in a fresh
// folder that is also its download folder. Each shot is the camera's "shutter" (a new 256 KiB
// JPEG on the card and its ObjectAdded event, no request from the program), at a moment spread
// over tethering's look period; the time runs from the camera's answer to the file's name in the
// folder (polled every 0.2 ms; the name comes only once the file is complete and synced).
// Idle CPU is the scheduler's run time (/proc/PID/task/*/schedstat) of every thread of the
// program over the idle seconds, after the shots.
//
// Usage: tether_bench <veltrop> <ptpip-camera> <ptp2 driver folder> <ptpip iolibs folder>
//                     <shots> <idle seconds>
// The program inherits this environment (QT_QPA_PLATFORM=offscreen, VELTROP_COM1). Prints:
//   shutter to file saved: median M ms, max X ms (N shots of 262144 bytes)
//   idle CPU with --tether: P % of one core over S s, T threads
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testing/ptpip/camera_process.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

pid_t child = -1;  // the program, ended with the benchmark

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "tether_bench: %s\n", why.c_str());
  if (child > 0) ::kill(child, SIGKILL);
  std::exit(1);
}

long long RunNs(pid_t pid, int* threads) {
  long long total = 0;
  *threads = 0;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream in(task.path() / "schedstat");
    long long ns = 0;
    if (in >> ns) {
      total += ns;
      ++*threads;
    }
  }
  return total;
}

// The last file the camera lists, "CARD:PATH" -> its name.
std::string LastName(const std::string& files) {
  const std::string last = files.substr(files.rfind(',') + 1);
  return fs::path(last.substr(last.find(':') + 1)).filename();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    Fail(
        "usage: tether_bench <veltrop> <ptpip-camera> <ptp2 folder> <ptpip iolibs folder> "
        "<shots> <idle seconds>");
  }
  const std::string program = fs::absolute(argv[1]);  // the program starts in another folder
  const int shots = std::atoi(argv[5]);
  const int idle_s = std::atoi(argv[6]);
  // Without its drivers libgphoto2 never reaches the camera, and the program waits for it for
  // as long as it runs: say so at once instead.
  for (const fs::path& driver : {fs::path(argv[3]) / "ptp2.so", fs::path(argv[4]) / "ptpip.so"}) {
    if (!fs::exists(driver)) Fail("no libgphoto2 driver " + driver.string());
  }
  veltrop::ptpip::CameraProcess camera(argv[2], {});
  if (!camera.ok()) Fail("the simulated camera does not listen: " + camera.error());
  veltrop::testkit::TempDir dir("veltrop-tether-bench");
  if (!dir.ok()) Fail("no temporary folder");
  const fs::path folder = fs::path(dir.path()) / "pictures";
  fs::create_directories(folder);

  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::setenv("VELTROP_CAMERA", "gphoto", 1);
    ::setenv("CAMLIBS", argv[3], 1);
    ::setenv("IOLIBS", argv[4], 1);
    ::setenv("VELTROP_GPHOTO_PORT", camera.port().c_str(), 1);
    ::setenv("VELTROP_GPHOTO_MODEL", "PTP/IP Camera", 1);
    ::setenv("VELTROP_GPHOTO_SPOOL", (fs::path(dir.path()) / "spool").c_str(), 1);
    ::execl(program.c_str(), program.c_str(), "--tether", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid < 0) Fail("cannot fork");
  child = pid;

  // One shot: the time from the camera's answer to the saved file, or -1 after `limit`.
  const auto shoot = [&](std::chrono::milliseconds limit) -> double {
    if (!camera.Send("shutter")) Fail("shutter: " + camera.error());
    const auto start = Clock::now();
    const std::optional<std::string> files = camera.Send("files");
    if (!files) Fail("files: " + camera.error());
    const fs::path saved = folder / LastName(*files);
    while (!fs::exists(saved)) {
      if (Clock::now() - start > limit) return -1;
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        child = -1;
        Fail("the program ended (wait status " + std::to_string(status) + ")");
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  // Until a picture is saved the program is starting (the window, the connection, the first
  // look, which leaves the pictures already on the card alone).
  for (int tries = 0; shoot(std::chrono::seconds(2)) < 0; ++tries) {
    if (tries == 60) Fail("no picture was saved within two minutes");
  }
  std::mt19937 spread(42);
  std::uniform_int_distribution<int> pause_ms(0, 600);
  std::vector<double> times;
  for (int i = 0; i < shots; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(spread)));
    const double ms = shoot(std::chrono::seconds(30));
    if (ms < 0) Fail("a picture was not saved within 30 s");
    times.push_back(ms);
  }
  std::sort(times.begin(), times.end());
  if (!times.empty()) {
    std::printf("shutter to file saved: median %.1f ms, max %.1f ms (%d shots of 262144 bytes)\n",
                times[times.size() / 2], times.back(), shots);
  }

  if (idle_s > 0) {
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the last save's work is over
    int threads = 0;
    const long long before = RunNs(pid, &threads);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(idle_s));
    const long long after = RunNs(pid, &threads);
    const double wall_ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    std::printf("idle CPU with --tether: %.3f %% of one core over %d s, %d threads\n",
                100.0 * static_cast<double>(after - before) / wall_ns, idle_s, threads);
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 500; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return 0;
}
