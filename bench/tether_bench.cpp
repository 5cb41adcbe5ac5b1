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
// Then the peer on the same simulated camera, in the same run: `gphoto2
// --wait-event-and-download` in a folder of its own, the same shots and the same idle time (its
// file counts once it has the whole size: gphoto2 writes in place).
//
// Usage: tether_bench <veltrop> <ptpip-camera> <ptp2 driver folder> <ptpip iolibs folder>
//                     <shots> <idle seconds>
// The program inherits this environment (QT_QPA_PLATFORM=offscreen, VELTROP_COM1). Prints:
//   shutter to file saved: median M ms, max X ms (N shots of 262144 bytes)
//   idle CPU with --tether: P % of one core over S s, T threads
//   gphoto2 --wait-event-and-download: median M ms, max X ms; idle CPU P % of one core
//   veltrop / gphoto2 median: R x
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
constexpr uintmax_t kShotBytes = 262144;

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

struct Figures {
  double median = 0, max = 0, idle_percent = 0;
  int threads = 0;
};

// Ends `pid` (SIGTERM, then SIGKILL after 5 s) and waits for it.
void End(pid_t pid) {
  ::kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 500; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      child = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  child = -1;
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
  fs::path into = folder;
  const auto shoot = [&](std::chrono::milliseconds limit) -> double {
    if (!camera.Send("shutter")) Fail("shutter: " + camera.error());
    const auto start = Clock::now();
    const std::optional<std::string> files = camera.Send("files");
    if (!files) Fail("files: " + camera.error());
    const fs::path saved = into / LastName(*files);
    std::error_code error;
    while (fs::file_size(saved, error) != kShotBytes || error) {
      if (Clock::now() - start > limit) return -1;
      int status = 0;
      if (::waitpid(child, &status, WNOHANG) == child) {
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
  const auto shots_and_idle = [&](pid_t watched, const char* label) {
    std::mt19937 spread(42);
    std::uniform_int_distribution<int> pause_ms(0, 600);
    std::vector<double> times;
    for (int i = 0; i < shots; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms(spread)));
      const double ms = shoot(std::chrono::seconds(30));
      if (ms < 0) Fail(std::string(label) + ": a picture was not saved within 30 s");
      times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    Figures f;
    if (!times.empty()) {
      f.median = times[times.size() / 2];
      f.max = times.back();
    }
    if (idle_s > 0) {
      std::this_thread::sleep_for(std::chrono::seconds(1));  // the last save's work is over
      const long long before = RunNs(watched, &f.threads);
      const auto start = Clock::now();
      std::this_thread::sleep_for(std::chrono::seconds(idle_s));
      const long long after = RunNs(watched, &f.threads);
      const double wall_ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
      f.idle_percent = 100.0 * static_cast<double>(after - before) / wall_ns;
    }
    return f;
  };
  const Figures ours = shots_and_idle(pid, "veltrop");
  std::printf("shutter to file saved: median %.1f ms, max %.1f ms (%d shots of 262144 bytes)\n",
              ours.median, ours.max, shots);
  if (idle_s > 0) {
    std::printf("idle CPU with --tether: %.3f %% of one core over %d s, %d threads\n",
                ours.idle_percent, idle_s, ours.threads);
  }
  End(pid);

  // The peer on the same camera: gphoto2 saves into a folder of its own.
  into = fs::path(dir.path()) / "gphoto2";
  fs::create_directories(into);
  const pid_t peer = ::fork();
  if (peer == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (::chdir(into.c_str()) != 0) ::_exit(126);
    ::setenv("CAMLIBS", argv[3], 1);
    ::setenv("IOLIBS", argv[4], 1);
    ::execlp("gphoto2", "gphoto2", "--camera", "PTP/IP Camera", "--port", camera.port().c_str(),
             "--wait-event-and-download=3600s", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (peer < 0) Fail("cannot fork");
  child = peer;
  for (int tries = 0; shoot(std::chrono::seconds(2)) < 0; ++tries) {
    if (tries == 30)
      Fail("gphoto2 saved no picture within a minute (is Debian's gphoto2 installed?)");
  }
  const Figures theirs = shots_and_idle(peer, "gphoto2");
  std::printf("gphoto2 --wait-event-and-download: median %.1f ms, max %.1f ms", theirs.median,
              theirs.max);
  if (idle_s > 0) std::printf("; idle CPU %.3f %% of one core", theirs.idle_percent);
  std::printf("\nveltrop / gphoto2 median: %.2f x\n",
              theirs.median > 0 ? ours.median / theirs.median : 0.0);
  End(peer);
  return 0;
}
