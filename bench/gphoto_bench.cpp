// The camera library for real cameras, measured on libgphoto2's Directory Browse camera.
//
// Side by side, for each set of pictures (median of the rounds):
//   - "FLUSH" through CCamera and this library: from the command to every picture saved (each
//     file and the folder synced, as the download does) and the card empty;
//   - the peer: `gphoto2 --get-all-files`, then an fsync of every file it wrote and of the
//     folder, then `gphoto2 -R --delete-all-files`; the goal is FLUSH <= 1.2 x the peer;
//   - the library's own calls alone (count, then each picture into a new file: no pauses, no
//     syncing, no erase), to show which part of the time is libgphoto2's.
// At scale: the count and every picture's name for many pictures against a tenth as many (goal:
// a picture costs at most twice as much), beside libgphoto2's own listing of the same card
// (`gphoto2 -R --list-files`), so that the share of libgphoto2's lookups shows (5 rounds); and
// the download of the many side by side as above (3 rounds). Each figure is the median of its
// rounds; those of the many come with their spread.
// Peak memory (VmHWM) while one large picture is saved, above the camera layer idle with the
// camera open, in a process of its own.
//
// Usage: gphoto_bench <folder holding only directory.so> [--quick]
//        gphoto_bench --make-card <folder> <pictures> <bytes>   (a card for the window's start-up)
// Measures and prints; it fails only when something does not run (a download that does not save
// every picture, gphoto2 missing or failing), never on a figure.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/peer_download.h"
#include "bench/rounds.h"
#include "camera/camera.h"
#include "camera/operations.h"
#include "platform/dynamic_library.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kGoalRatio = 1.2;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "gphoto_bench: %s\n", why.c_str());
  std::exit(1);
}

struct PictureSet {
  int pictures;
  size_t bytes;
  std::string label;
};

// Writes `size` bytes that differ from file to file.
void WritePicture(const fs::path& path, size_t size, unsigned seed) {
  std::vector<char> block(std::min<size_t>(size, 1u << 20));
  std::ofstream out(path, std::ios::binary);
  for (size_t done = 0; done < size; done += block.size()) {
    for (size_t i = 0; i < block.size(); i += 64) block[i] = static_cast<char>(seed + done + i);
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - done)));
  }
  if (!out) Fail("cannot write " + path.string());
}

fs::path CardFolder(const fs::path& card) { return card / "DCIM/100BENCH"; }

void FillCard(const fs::path& card, int pictures, size_t bytes) {
  fs::remove_all(card);
  fs::create_directories(CardFolder(card));
  for (int i = 1; i <= pictures; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "P%07d.JPG", i);
    WritePicture(CardFolder(card) / name, bytes, static_cast<unsigned>(i));
  }
  ::sync();  // no round pays for the write-back of the card
}

using veltrop::bench::FilesIn;
using veltrop::bench::Fresh;

// Runs gphoto2 on the card in the folder `cwd` with `args`; returns the milliseconds it took.
// With `out`, what it prints is kept there; otherwise it goes to /dev/null.
double RunGphoto2(const fs::path& card, const fs::path& cwd, const std::vector<std::string>& args,
                  std::string* out = nullptr, long* peak_kib = nullptr) {
  int pipe_fds[2] = {-1, -1};
  if (out != nullptr && ::pipe(pipe_fds) != 0) Fail("no pipe");
  const std::string port = "disk:" + card.string();
  std::vector<std::string> words = {"gphoto2", "--camera", "Directory Browse", "--port", port};
  words.insert(words.end(), args.begin(), args.end());
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    const int sink = out != nullptr ? pipe_fds[1] : ::open("/dev/null", O_WRONLY);
    ::dup2(sink, 1);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execvp("gphoto2", argv.data());
    ::_exit(127);
  }
  if (out != nullptr) {
    ::close(pipe_fds[1]);
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) out->append(buffer, size_t(n));
    ::close(pipe_fds[0]);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const double ms = MsSince(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Fail("gphoto2 " + args.front() + " failed (is Debian's gphoto2 installed?)");
  }
  if (peak_kib != nullptr) *peak_kib = usage.ru_maxrss;
  return ms;
}

// Syncs every file in `dir`, then `dir` itself: what the download does before it erases.
void SyncAll(const fs::path& dir) {
  std::string failed;
  if (!veltrop::bench::SyncAll(dir, failed)) Fail("cannot sync " + failed);
}

using veltrop::bench::PeerTimes;

// gphoto2 --get-all-files, an fsync of every file and the folder, gphoto2 -R --delete-all-files.
PeerTimes Peer(const fs::path& card, const fs::path& out, int pictures) {
  PeerTimes t;
  t.get = RunGphoto2(card, out, {"--recurse", "--get-all-files", "--force-overwrite"});
  const auto sync_start = Clock::now();
  SyncAll(out);
  t.sync = MsSince(sync_start);
  t.erase = RunGphoto2(card, out, {"-R", "--delete-all-files"});
  if (FilesIn(out) != static_cast<size_t>(pictures)) Fail("gphoto2 did not save every picture");
  if (!fs::is_empty(CardFolder(card))) Fail("gphoto2 --delete-all-files left pictures");
  return t;
}

void Connect(veltrop::CCamera& camera, const fs::path& card) {
  ::setenv("VELTROP_GPHOTO_PORT", ("disk:" + card.string()).c_str(), 1);
  // Reconnecting also drops libgphoto2's memory of the folders listed before.
  if (camera.Connect(0) != 0 || !camera.State().connected)
    Fail("the Directory Browse camera did not open");
}

double Flush(veltrop::CCamera& camera, const fs::path& card, const fs::path& out, int expected) {
  camera.SetDownloadDirectory(out.string());
  const auto start = Clock::now();
  camera.Execute("FLUSH");
  const double ms = MsSince(start);
  if (camera.State().status != 0 || FilesIn(out) != static_cast<size_t>(expected)) {
    Fail("the download did not save every picture: status " +
         std::to_string(camera.State().status));
  }
  if (fs::exists(CardFolder(card)) && !fs::is_empty(CardFolder(card))) {
    Fail("the download left pictures on the card");
  }
  return ms;
}

long HighWaterKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

double Median(std::vector<double> values) { return veltrop::bench::Summarise(values).median; }

// In a process of its own: the camera open and listed (idle), then one large picture saved.
int MemoryChild(const fs::path& root) {
  veltrop::CCamera camera;
  if (!camera.IsBound()) Fail("the camera library for real cameras is not beside the program");
  Connect(camera, root / "large-card");
  camera.calls().GetPictureCount();
  const long idle = HighWaterKiB();
  Flush(camera, root / "large-card", root / "large-out", 1);
  std::printf("%ld %ld\n", idle, HighWaterKiB());
  return 0;
}

// In a process of its own (the program's binding refuses a library already loaded): the
// library's calls alone; prints the milliseconds.
int LibraryChild(const fs::path& card, const fs::path& out) {
  namespace api = veltrop::camera_api;
  namespace platform = veltrop::platform;
  platform::LibraryHandle library = platform::LoadLibraryByName("Olcamapi.dll");
  auto op = [&]<typename Operation>(Operation) {
    return reinterpret_cast<typename Operation::Signature*>(
        platform::LookUpExport(library, Operation::kDecoratedName));
  };
  auto set_port = op(api::SetPort{});
  auto count = op(api::GetPictureCount{});
  auto name_of = op(api::GetPictureFileName{});
  auto file_of = op(api::GetPictureFile{});
  if (library == nullptr || !set_port || !count || !name_of || !file_of) Fail("no library");
  ::setenv("VELTROP_GPHOTO_PORT", ("disk:" + card.string()).c_str(), 1);
  if (set_port(160) != 160) Fail("the Directory Browse camera did not open");
  const auto start = Clock::now();
  const int32_t n = count();
  for (int32_t i = 1; i <= n; ++i) {
    char name[api::kFileNameSize] = {};
    name_of(name, i);
    const int fd = ::open((out / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || file_of(fd, i) != 0) Fail("a picture did not arrive");
    ::close(fd);
  }
  std::printf("%.1f\n", MsSince(start));
  return n > 0 ? 0 : 1;
}

// Runs this program again with `args`; returns what it printed.
std::string RunSelf(const char* self, const std::string& args) {
  const std::string command = std::string("'") + self + "' " + args;
  FILE* child = ::popen(command.c_str(), "r");
  if (child == nullptr) Fail("cannot run " + command);
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, child) != nullptr) out += buffer;
  if (::pclose(child) != 0) Fail("failed: " + command);
  return out;
}

std::string Quoted(const fs::path& path) { return std::string("'").append(path.string()) + "'"; }

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

void SideBySide(const char* self, const std::string& drivers, veltrop::CCamera& camera,
                const fs::path& root, const PictureSet& set, int rounds) {
  const fs::path card = root / "card";
  std::vector<double> flush_ms, get_ms, sync_ms, erase_ms, peer_ms, library_ms;
  for (int round = 0; round < rounds; ++round) {
    // Alternate which side goes first, so that neither always inherits the other's write-back.
    for (int side = 0; side < 2; ++side) {
      FillCard(card, set.pictures, set.bytes);
      if ((round + side) % 2 == 0) {
        Fresh(root / "peer-out");
        const PeerTimes t = Peer(card, root / "peer-out", set.pictures);
        get_ms.push_back(t.get);
        sync_ms.push_back(t.sync);
        erase_ms.push_back(t.erase);
        peer_ms.push_back(t.total());
      } else {
        Fresh(root / "veltrop-out");
        Connect(camera, card);
        flush_ms.push_back(Flush(camera, card, root / "veltrop-out", set.pictures));
      }
    }
    FillCard(card, set.pictures, set.bytes);
    Fresh(root / "library-out");
    library_ms.push_back(std::atof(RunSelf(self, Quoted(drivers) + " --library " + Quoted(card) +
                                                     " " + Quoted(root / "library-out"))
                                       .c_str()));
  }
  fs::remove_all(root / "peer-out");
  fs::remove_all(root / "veltrop-out");
  fs::remove_all(root / "library-out");
  const double flush = Median(flush_ms), peer = Median(peer_ms);
  std::printf("download %s, Directory Browse, median of %d:\n", set.label.c_str(), rounds);
  std::printf(
      "  peer: gphoto2 --get-all-files %.0f ms + fsync of every file and the folder %.0f "
      "ms + gphoto2 -R --delete-all-files %.0f ms = %.0f ms\n",
      Median(get_ms), Median(sync_ms), Median(erase_ms), peer);
  std::printf("  the library's calls alone: %.0f ms\n", Median(library_ms));
  std::printf("  the download's pauses between the library's calls: %s\n",
              camera.downloader().PausesBetweenCalls() ? "made" : "none (the library needs none)");
  std::printf("  veltrop FLUSH: %.0f ms = %.2f x the peer (goal <= %.1f x, %.0f ms): %s\n", flush,
              flush / peer, kGoalRatio, peer * kGoalRatio, Verdict(flush <= peer * kGoalRatio));
  std::printf("  spread: veltrop FLUSH %s; the peer %s\n",
              veltrop::bench::SpreadText(veltrop::bench::Summarise(flush_ms), 0).c_str(),
              veltrop::bench::SpreadText(veltrop::bench::Summarise(peer_ms), 0).c_str());
}

// One figure a round of each lookup.
struct Lookups {
  std::vector<double> count_ms, count_again_ms, names_ms, peer_list_ms;
};

// The count and every picture's name through the camera layer, beside gphoto2 listing the same
// card through libgphoto2 (its --num-files counts one folder only), `rounds` times on one card.
// Each round connects anew, which drops libgphoto2's memory of the folders listed before.
Lookups MeasureLookups(veltrop::CCamera& camera, const fs::path& root, int pictures, int rounds) {
  const fs::path card = root / "card";
  FillCard(card, pictures, 16);
  Lookups t;
  for (int round = 0; round < rounds; ++round) {
    std::string listing;
    t.peer_list_ms.push_back(RunGphoto2(card, root, {"-R", "--list-files"}, &listing));
    Connect(camera, card);
    auto start = Clock::now();
    if (camera.calls().GetPictureCount() != 0) Fail("the count failed");
    t.count_ms.push_back(MsSince(start));
    const int32_t counted = camera.State().picture_count;
    start = Clock::now();
    if (camera.calls().GetPictureCount() != 0) Fail("the count failed");
    t.count_again_ms.push_back(MsSince(start));
    if (counted != pictures || camera.State().picture_count != pictures) {
      Fail("counted " + std::to_string(counted) + " pictures, not " + std::to_string(pictures));
    }
    start = Clock::now();
    char name[veltrop::camera_api::kFileNameSize];
    for (int32_t i = 1; i <= counted; ++i) {
      if (camera.calls().GetPictureFileName(i, name) != 0)
        Fail("no name for picture " + std::to_string(i));
    }
    t.names_ms.push_back(MsSince(start));
  }
  fs::remove_all(card);
  return t;
}

// Many pictures: the count and the names against a tenth as many (the cost of a picture should
// not grow with their number), and the download side by side.
void Scale(const char* self, const std::string& drivers, veltrop::CCamera& camera,
           const fs::path& root, int pictures, int lookup_rounds, int download_rounds) {
  using veltrop::bench::Rounds;
  using veltrop::bench::SpreadText;
  using veltrop::bench::Summarise;
  const Lookups small = MeasureLookups(camera, root, pictures / 10, lookup_rounds);
  const Lookups large = MeasureLookups(camera, root, pictures, lookup_rounds);
  const int fewer = pictures / 10;
  auto per = [](double ms, int n) { return ms * 1000.0 / n; };
  const auto line = [&](const char* what, const std::vector<double>& small_ms,
                        const std::vector<double>& large_ms) {
    const Rounds large_rounds = Summarise(large_ms);
    const double small_us = per(Median(small_ms), fewer);
    const double large_us = per(large_rounds.median, pictures);
    std::printf("  %s: %.1f ms (%s), %.2f us a picture (%d: %.2f us a picture; goal <= 2 x: %s)\n",
                what, large_rounds.median, SpreadText(large_rounds).c_str(), large_us, fewer,
                small_us, Verdict(large_us <= 2 * small_us));
  };
  std::printf("%d pictures, Directory Browse, median of %d:\n", pictures, lookup_rounds);
  line("count", small.count_ms, large.count_ms);
  const Rounds again = Summarise(large.count_again_ms);
  std::printf("  count again: %.1f ms (%s)\n", again.median, SpreadText(again).c_str());
  const Rounds listing = Summarise(large.peer_list_ms);
  const double small_listing = Median(small.peer_list_ms);
  std::printf(
      "  libgphoto2's listing, gphoto2 -R --list-files: %.0f ms, %.2f us a picture (%d: "
      "%.0f ms, %.2f us a picture; the many: %s)\n",
      listing.median, per(listing.median, pictures), fewer, small_listing,
      per(small_listing, fewer), SpreadText(listing, 0).c_str());
  line("names", small.names_ms, large.names_ms);
  SideBySide(self, drivers, camera, root,
             {pictures, 10u << 10, std::to_string(pictures) + " x 10 KiB"}, download_rounds);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--make-card") {
    FillCard(argv[2], std::atoi(argv[3]), std::strtoul(argv[4], nullptr, 10));
    return 0;
  }
  if (argc < 2) Fail("usage: gphoto_bench <folder holding only directory.so> [--quick]");
  // libgphoto2 looks for its drivers in CAMLIBS after gphoto2 has changed into its output folder.
  const std::string drivers = fs::absolute(argv[1]).string();
  if (!fs::exists(fs::path(drivers) / "directory.so")) Fail("no directory.so in " + drivers);
  ::setenv("CAMLIBS", drivers.c_str(), 1);
  ::setenv("VELTROP_CAMERA", "gphoto", 1);
  ::setenv("VELTROP_GPHOTO_MODEL", "Directory Browse", 1);
  if (argc == 4 && std::string(argv[2]) == "--memory") return MemoryChild(argv[3]);
  if (argc == 5 && std::string(argv[2]) == "--library") return LibraryChild(argv[3], argv[4]);
  const bool quick = argc > 2 && std::string(argv[2]) == "--quick";

  char pattern[] = "/tmp/veltrop-gphoto-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) Fail("no temporary folder");
  const fs::path root = pattern;

  veltrop::CCamera camera;
  if (!camera.IsBound()) Fail("the camera library for real cameras is not beside the program");
  const std::vector<PictureSet> sets =
      quick ? std::vector<PictureSet>{{10, 256u << 10, "10 x 256 KiB"},
                                      {50, 10u << 10, "50 x 10 KiB"}}
            : std::vector<PictureSet>{{100, 4u << 20, "100 x 4 MiB"},
                                      {1000, 100u << 10, "1,000 x 100 KiB"}};
  for (const PictureSet& set : sets) SideBySide(argv[0], drivers, camera, root, set, quick ? 1 : 3);
  Scale(argv[0], drivers, camera, root, quick ? 100 : 10000, quick ? 1 : 5, quick ? 1 : 3);
  fs::remove_all(root / "card");

  const size_t large = quick ? 16u << 20 : 200u << 20;
  fs::create_directories(root / "large-card/DCIM");
  fs::create_directories(root / "large-out");
  WritePicture(root / "large-card/DCIM/BIG_0001.JPG", large, 7);
  ::sync();
  long idle = -1, peak = -1;
  const std::string memory = RunSelf(argv[0], Quoted(drivers) + " --memory " + Quoted(root));
  if (std::sscanf(memory.c_str(), "%ld %ld", &idle, &peak) != 2) Fail("no memory figures");
  fs::remove_all(root);
  std::printf(
      "saving one %zu MiB picture: peak %ld KiB, %ld KiB above idle (goal < 32768 KiB): "
      "%s\n",
      large >> 20, peak, peak - idle, Verdict(peak - idle < 32768));
  return 0;
}
