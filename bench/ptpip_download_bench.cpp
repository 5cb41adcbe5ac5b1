// The camera library for real cameras over libgphoto2's PTP driver, measured on the simulated
// PTP/IP camera (testing/ptpip), side by side with the gphoto2 command-line client on the same
// simulator, in one run.
//
// For each set of pictures, rounds alternate which side goes first; each side gets a camera of
// its own, started with the set on card 1 (many=):
//   - "FLUSH" through CCamera and this library: from the command to every picture saved (each
//     file and the folder synced, as the download does) and the card empty;
//   - the peer: `gphoto2 --get-all-files`, then an fsync of every file it wrote and of the
//     folder, then `gphoto2 -R --delete-all-files`; the goal is FLUSH <= 1.2 x the peer.
// At scale: the count of a folder of many pictures through the library (the first count after
// connecting, and the next), beside `gphoto2 --num-files` of that folder on the same camera
// (its -R --list-files asks for each file's details in a way that grows with the square of
// their number: minutes at 10,000).
//
// Usage: ptpip_download_bench <ptpip-camera> <ptp2 driver folder> <ptpip iolibs folder>
//                             [--quick | --count PICTURES]
// Measures and prints; it fails only when something does not run, never on a figure.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/peer_download.h"
#include "bench/rounds.h"
#include "camera/camera.h"
#include "testing/ptpip/camera_process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using veltrop::ptpip::CameraProcess;

constexpr double kGoalRatio = 1.2;
constexpr char kFolder[] = "DCIM/100SIMUL";
// gphoto2 lists a folder of 100,000 for many minutes: it is given up after this.
constexpr std::chrono::seconds kPeerCountLimit{600};

std::string camera_program;  // ptpip-camera

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "ptpip_download_bench: %s\n", why.c_str());
  std::exit(1);
}

// A camera of its own with `pictures` files of `bytes` each in card 1's DCIM/100SIMUL.
std::unique_ptr<CameraProcess> StartCamera(int pictures, size_t bytes) {
  auto camera =
      std::make_unique<CameraProcess>(camera_program, std::vector<std::string>{"--empty"});
  if (!camera->ok()) Fail("the simulated camera does not listen: " + camera->error());
  const std::string many = "many=1:" + std::string(kFolder) + ":" + std::to_string(pictures) + ":" +
                           std::to_string(bytes);
  const std::optional<std::string> added = camera->Send(many);
  if (!added || std::atoi(added->c_str()) != pictures) Fail(many + ": " + camera->error());
  return camera;
}

using veltrop::bench::FilesIn;
using veltrop::bench::Fresh;

// Runs gphoto2 on `port` in the folder `cwd` with `args`; returns the milliseconds it took, or
// -1 when it was still running after `limit` (it is ended then).
double RunGphoto2(const std::string& port, const fs::path& cwd,
                  const std::vector<std::string>& args,
                  std::chrono::seconds limit = std::chrono::hours(1)) {
  std::vector<std::string> words = {"gphoto2", "--camera", "PTP/IP Camera", "--port", port};
  words.insert(words.end(), args.begin(), args.end());
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    const int sink = ::open("/dev/null", O_WRONLY);
    ::dup2(sink, 1);
    ::dup2(sink, 2);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execvp("gphoto2", argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) != pid) {
    if (Clock::now() - start > limit) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const double ms = MsSince(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Fail("gphoto2 " + args.front() + " failed (is Debian's gphoto2 installed?)");
  }
  return ms;
}

// Syncs every file in `dir`, then `dir` itself: what the download does before it erases.
void SyncAll(const fs::path& dir) {
  std::string failed;
  if (!veltrop::bench::SyncAll(dir, failed)) Fail("cannot sync " + failed);
}

// Whether the camera's card still holds a file.
bool AnyFileLeft(CameraProcess& camera) {
  const std::optional<std::string> files = camera.Send("files");
  if (!files) Fail("files: " + camera.error());
  return !files->empty();
}

using veltrop::bench::PeerTimes;

PeerTimes Peer(const fs::path& out, int pictures, size_t bytes) {
  const std::unique_ptr<CameraProcess> camera = StartCamera(pictures, bytes);
  PeerTimes t;
  t.get = RunGphoto2(camera->port(), out, {"--get-all-files", "--force-overwrite"});
  const auto sync_start = Clock::now();
  SyncAll(out);
  t.sync = MsSince(sync_start);
  t.erase = RunGphoto2(camera->port(), out, {"-R", "--delete-all-files"});
  if (FilesIn(out) != static_cast<size_t>(pictures)) Fail("gphoto2 did not save every picture");
  if (AnyFileLeft(*camera)) Fail("gphoto2 --delete-all-files left pictures");
  return t;
}

void Connect(veltrop::CCamera& camera, const CameraProcess& process) {
  ::setenv("VELTROP_GPHOTO_PORT", process.port().c_str(), 1);
  if (camera.Connect(0) != 0 || !camera.State().connected) Fail("the PTP/IP camera did not open");
}

double Flush(veltrop::CCamera& camera, const fs::path& out, int pictures, size_t bytes) {
  const std::unique_ptr<CameraProcess> process = StartCamera(pictures, bytes);
  Connect(camera, *process);
  camera.SetDownloadDirectory(out.string());
  const auto start = Clock::now();
  camera.Execute("FLUSH");
  const double ms = MsSince(start);
  if (camera.State().status != 0 || FilesIn(out) != static_cast<size_t>(pictures)) {
    Fail("the download did not save every picture: status " +
         std::to_string(camera.State().status));
  }
  if (AnyFileLeft(*process)) Fail("the download left pictures on the card");
  camera.library().Call<veltrop::camera_api::ResetDll>();  // before its camera goes
  return ms;
}

void SideBySide(veltrop::CCamera& camera, const fs::path& root, int pictures, size_t bytes,
                const std::string& label, int rounds) {
  std::vector<double> flush_ms, get_ms, sync_ms, erase_ms, peer_ms;
  for (int round = 0; round < rounds; ++round) {
    for (int side = 0; side < 2; ++side) {
      if ((round + side) % 2 == 0) {
        Fresh(root / "peer-out");
        const PeerTimes t = Peer(root / "peer-out", pictures, bytes);
        get_ms.push_back(t.get);
        sync_ms.push_back(t.sync);
        erase_ms.push_back(t.erase);
        peer_ms.push_back(t.total());
      } else {
        Fresh(root / "veltrop-out");
        flush_ms.push_back(Flush(camera, root / "veltrop-out", pictures, bytes));
      }
    }
  }
  fs::remove_all(root / "peer-out");
  fs::remove_all(root / "veltrop-out");
  using veltrop::bench::SpreadText;
  using veltrop::bench::Summarise;
  const double flush = Summarise(flush_ms).median, peer = Summarise(peer_ms).median;
  std::printf("download %s, PTP/IP simulator, median of %d (sides alternating):\n", label.c_str(),
              rounds);
  std::printf(
      "  peer: gphoto2 --get-all-files %.0f ms + fsync of every file and the folder %.0f ms + "
      "gphoto2 -R --delete-all-files %.0f ms = %.0f ms\n",
      Summarise(get_ms).median, Summarise(sync_ms).median, Summarise(erase_ms).median, peer);
  std::printf("  veltrop FLUSH: %.0f ms = %.2f x the peer (goal <= %.1f x, %.0f ms): %s\n", flush,
              flush / peer, kGoalRatio, peer * kGoalRatio,
              flush <= peer * kGoalRatio ? "met" : "MISSED");
  std::printf("  spread: veltrop FLUSH %s; the peer %s\n",
              SpreadText(Summarise(flush_ms), 0).c_str(),
              SpreadText(Summarise(peer_ms), 0).c_str());
}

// The count of `pictures` in one folder: the first after connecting and the next, beside
// gphoto2 --num-files of the folder on the same camera.
void Count(veltrop::CCamera& camera, int pictures, int rounds) {
  std::vector<double> first_ms, again_ms, peer_ms;
  int32_t status = 0;
  for (int round = 0; round < rounds; ++round) {
    const std::unique_ptr<CameraProcess> process = StartCamera(pictures, 4096);
    const double peer = RunGphoto2(
        process->port(), fs::temp_directory_path(),
        {"--folder", "/store_00010001/" + std::string(kFolder), "--num-files"}, kPeerCountLimit);
    if (peer >= 0) peer_ms.push_back(peer);
    Connect(camera, *process);
    auto start = Clock::now();
    status = camera.calls().GetPictureCount();
    first_ms.push_back(MsSince(start));
    if (status != 0 || camera.State().picture_count != pictures) break;
    start = Clock::now();
    status = camera.calls().GetPictureCount();
    again_ms.push_back(MsSince(start));
    camera.library().Call<veltrop::camera_api::ResetDll>();
    if (status != 0 || camera.State().picture_count != pictures) break;
  }
  using veltrop::bench::SpreadText;
  using veltrop::bench::Summarise;
  std::printf("count of %d pictures in one folder, PTP/IP simulator, median of %d:\n", pictures,
              rounds);
  if (status != 0 || camera.State().picture_count != pictures) {
    // A figure, not a failure of the benchmark: the count did not succeed.
    std::printf("  veltrop count: FAILED with %d after %.0f ms (counted %d)\n", status,
                first_ms.back(), camera.State().picture_count);
    camera.library().Call<veltrop::camera_api::ResetDll>();
  } else {
    std::printf("  veltrop count: first %.0f ms (%s), again %.0f ms (%s)\n",
                Summarise(first_ms).median, SpreadText(Summarise(first_ms), 0).c_str(),
                Summarise(again_ms).median, SpreadText(Summarise(again_ms), 0).c_str());
  }
  if (peer_ms.size() < static_cast<size_t>(rounds)) {
    std::printf("  peer: gphoto2 --num-files of the folder: not done within %lld s\n",
                static_cast<long long>(kPeerCountLimit.count()));
  } else {
    std::printf("  peer: gphoto2 --num-files of the folder %.0f ms (%s)\n",
                Summarise(peer_ms).median, SpreadText(Summarise(peer_ms), 0).c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    Fail(
        "usage: ptpip_download_bench <ptpip-camera> <ptp2 folder> <ptpip iolibs folder> [--quick]");
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is measured
  camera_program = fs::absolute(argv[1]);
  const std::string ptp2 = fs::absolute(argv[2]), iolibs = fs::absolute(argv[3]);
  if (!fs::exists(fs::path(ptp2) / "ptp2.so") || !fs::exists(fs::path(iolibs) / "ptpip.so")) {
    Fail("no ptp2.so in " + ptp2 + " or no ptpip.so in " + iolibs);
  }
  const bool quick = argc > 4 && std::string(argv[4]) == "--quick";
  // --count N: only the count of N pictures, once (to look at one size).
  const int count_only = argc > 5 && std::string(argv[4]) == "--count" ? std::atoi(argv[5]) : 0;
  // gphoto2 inherits both: the same drivers on both sides.
  ::setenv("CAMLIBS", ptp2.c_str(), 1);
  ::setenv("IOLIBS", iolibs.c_str(), 1);
  ::setenv("VELTROP_CAMERA", "gphoto", 1);
  ::setenv("VELTROP_GPHOTO_MODEL", "PTP/IP Camera", 1);

  char pattern[] = "/tmp/veltrop-ptpip-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) Fail("no temporary folder");
  const fs::path root = pattern;
  ::setenv("VELTROP_GPHOTO_SPOOL", (root / "spool").c_str(), 1);

  veltrop::CCamera camera;
  if (!camera.IsBound()) Fail("the camera library for real cameras is not beside the program");
  if (count_only > 0) {
    Count(camera, count_only, 1);
  } else if (quick) {
    SideBySide(camera, root, 10, 1u << 20, "10 x 1 MiB", 1);
    Count(camera, 1000, 1);
  } else {
    SideBySide(camera, root, 100, 1u << 20, "100 x 1 MiB", 5);
    SideBySide(camera, root, 1000, 64u << 10, "1,000 x 64 KiB", 3);
    Count(camera, 10000, 3);
    Count(camera, 100000, 1);
  }
  fs::remove_all(root);
  return 0;
}
