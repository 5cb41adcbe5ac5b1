// "INTERVAL" against `gphoto2 --interval`, both on the simulated PTP/IP camera through
// libgphoto2's own PTP driver: how far each shot lands from its slot (first + k x interval), as
// the camera sees it (the time each InitiateCapture arrives), and the CPU a time-lapse costs
// while it waits.
//
// Ours is CCamera on the camera library for real cameras with the program's camera worker
// (RunCameraWorker) in this process; the peer is Debian's gphoto2, in a process of its own on a
// fresh camera. The peer's interval is whole seconds, so both run at 1 s side by side, and ours
// also at its shortest, 0.5 s, with five times as many shots. A slot with no shot is a skip;
// offsets are of the shots taken. The idle CPU is this process's (every thread, libgphoto2's too)
// over the idle seconds between two shots of a one-hour interval.
//
// Usage: interval_bench <ptpip-camera> <ptp2 driver folder> <ptpip iolibs folder> <shots>
//                       <idle seconds>
// Prints, for each run:
//   <who> every <s> s, <n> slots: offset median M ms, p99 P ms, max X ms, <k> skipped
// and then:
//   idle CPU while a time-lapse waits: C % of one core over S s
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_observer.h"
#include "routing/camera_worker.h"
#include "testing/ptpip/camera_process.h"
#include "testing/temp_dir.h"
#include "window_link/main_window_link.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "interval_bench: %s\n", why.c_str());
  std::exit(1);
}

// A fresh simulated camera whose cards hold room for every shot.
struct Camera {
  explicit Camera(const std::string& program)
      : process(program, {"--empty", "--fault", "capture_size=4096"}) {
    if (!process.ok()) Fail("the simulated camera does not listen: " + process.error());
  }
  std::vector<int64_t> CaptureTimes() {
    const std::optional<std::string> answer = process.Send("captures");
    if (!answer) Fail("captures: " + process.error());
    std::vector<int64_t> times;
    std::stringstream in(*answer);
    std::string item;
    while (std::getline(in, item, ',')) times.push_back(std::atoll(item.c_str()));
    return times;
  }
  veltrop::ptpip::CameraProcess process;
};

void Report(const std::string& who, double seconds, int slots, const std::vector<int64_t>& us) {
  if (us.empty()) Fail(who + ": no shot reached the camera");
  const double interval_us = seconds * 1e6;
  std::vector<double> offsets;
  for (size_t i = 1; i < us.size(); ++i) {
    const double from_first = static_cast<double>(us[i] - us[0]);
    const double slot = std::round(from_first / interval_us);
    offsets.push_back(std::fabs(from_first - slot * interval_us) / 1000);
  }
  std::sort(offsets.begin(), offsets.end());
  const auto at = [&](double q) {
    if (offsets.empty()) return 0.0;
    return offsets[std::min(offsets.size() - 1, static_cast<size_t>(q * offsets.size()))];
  };
  std::printf(
      "%s every %g s, %d slots: offset median %.2f ms, p99 %.2f ms, max %.2f ms, %d skipped\n",
      who.c_str(), seconds, slots, at(0.5), at(0.99), offsets.empty() ? 0.0 : offsets.back(),
      slots - static_cast<int>(us.size()));
}

class EndWatch : public veltrop::CameraObserver {
 public:
  void OnCommandDone(const std::string&, std::optional<int32_t>) override {}
  void OnDownload(const veltrop::DownloadEvent&) override {}
  void OnTimeLapse(const veltrop::TimeLapseEvent& event) override {
    if (event.step == veltrop::TimeLapseEvent::Step::kEnded) ended.store(true);
    if (event.step == veltrop::TimeLapseEvent::Step::kTaken) taken.fetch_add(1);
  }
  std::atomic<bool> ended{false};
  std::atomic<int> taken{0};
};

double ProcessCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Our time-lapse of `slots` slots every `seconds` on a fresh camera; with `idle_s`, instead one
// shot of a one-hour time-lapse and the CPU over `idle_s` seconds of its wait.
void Ours(const std::string& program, double seconds, int slots, int idle_s = 0) {
  Camera camera(program);
  ::setenv("VELTROP_GPHOTO_PORT", camera.process.port().c_str(), 1);
  veltrop::CCamera ours;
  if (ours.Connect(veltrop::CCamera::kUsbPort) != 0 || !ours.State().connected)
    Fail("the camera library did not open the simulated camera");
  ours.RefreshAll();
  EndWatch watch;
  ours.listeners().Add(&watch);
  veltrop::MainWindowRef no_window;
  std::thread worker([&] { veltrop::RunCameraWorker(ours, no_window); });
  ours.SignalStart();
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds * slots + 60);
  if (idle_s > 0) {
    ours.Enqueue("INTERVAL 3600");
    while (watch.taken.load() < 1) {
      if (std::chrono::steady_clock::now() > deadline) Fail("the first shot did not come");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // its reads after the shot
    const double before = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(idle_s));
    const double cpu = ProcessCpuSeconds() - before;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("idle CPU while a time-lapse waits: %.3f %% of one core over %d s\n",
                100 * cpu / wall, idle_s);
    ours.Enqueue("INTERVAL 0");
  } else {
    char command[64];
    std::snprintf(command, sizeof command, "INTERVAL %g %d", seconds, slots);
    ours.Enqueue(command);
  }
  while (!watch.ended.load()) {
    if (std::chrono::steady_clock::now() > deadline) Fail("the time-lapse did not end");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ours.SignalStop();
  worker.join();
  ours.listeners().Remove(&watch);
  if (idle_s == 0) Report("veltrop INTERVAL", seconds, slots, camera.CaptureTimes());
}

void Peer(const std::string& program, int seconds, int slots) {
  Camera camera(program);
  std::fflush(stdout);  // the child's stdout goes elsewhere; what is buffered here stays here
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!std::freopen("/dev/null", "w", stdout)) ::_exit(126);
    const std::string interval = std::to_string(seconds), frames = std::to_string(slots);
    const std::string port = camera.process.port();
    ::execlp("gphoto2", "gphoto2", "--port", port.c_str(), "--camera", "PTP/IP Camera",
             "--capture-image", "--interval", interval.c_str(), "--frames", frames.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  if (pid < 0) Fail("cannot fork");
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Fail("gphoto2 --interval failed (is Debian's gphoto2 installed?)");
  Report("gphoto2 --interval", seconds, slots, camera.CaptureTimes());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    Fail(
        "usage: interval_bench <ptpip-camera> <ptp2 folder> <ptpip iolibs folder> <shots> "
        "<idle seconds>");
  }
  const std::string program = argv[1];
  const int shots = std::max(2, std::atoi(argv[4]));
  const int idle_s = std::max(1, std::atoi(argv[5]));
  for (const fs::path& driver : {fs::path(argv[2]) / "ptp2.so", fs::path(argv[3]) / "ptpip.so"}) {
    if (!fs::exists(driver)) Fail("no libgphoto2 driver " + driver.string());
  }
  ::setenv("CAMLIBS", argv[2], 1);
  ::setenv("IOLIBS", argv[3], 1);
  ::setenv("VELTROP_CAMERA", "gphoto", 1);
  ::setenv("VELTROP_GPHOTO_MODEL", "PTP/IP Camera", 1);
  veltrop::testkit::TempDir spool("veltrop-interval-bench");
  if (!spool.ok()) Fail("no temporary folder");
  ::setenv("VELTROP_GPHOTO_SPOOL", spool.path().c_str(), 1);
  // The peer's whole seconds allow fewer shots in the same time.
  const int peer_shots = std::max(2, shots / 5);
  Ours(program, 0.5, shots);
  Ours(program, 1, peer_shots);
  Peer(program, 1, peer_shots);
  Ours(program, 3600, 1, idle_s);
  return 0;
}
