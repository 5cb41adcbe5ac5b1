// The camera library for real cameras, measured on libgphoto2's Directory Browse camera:
//   - "FLUSH" of 100 pictures of 4 MiB through CCamera and this library, against
//     `gphoto2 --get-all-files` on the same folder, and against `gphoto2 --get-all-files
//     --delete-all-files`, which also erases as FLUSH does (median of 3 rounds each);
//   - the same pictures through the library's own calls alone (count, then each picture into a
//     new file: no pauses, no syncing, no erase), which is what gphoto2 --get-all-files does;
//   - peak memory (VmHWM) while one 200 MiB picture is saved, above the camera layer idle with
//     the camera open, in a process of its own.
// Usage: gphoto_bench <folder holding only directory.so>. Measures and prints; asserts nothing.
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

#include "camera/camera.h"
#include "camera/operations.h"
#include "platform/dynamic_library.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kPictures = 100;
constexpr size_t kPictureSize = 4u << 20;
constexpr size_t kLargeSize = 200u << 20;
constexpr int kRounds = 3;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Fail(const std::string& why) {
  std::fprintf(stderr, "gphoto_bench: %s\n", why.c_str());
  std::exit(1);
}

// Writes `size` bytes that differ from file to file, in 1 MiB blocks.
void WritePicture(const fs::path& path, size_t size, unsigned seed) {
  std::vector<char> block(1u << 20);
  std::ofstream out(path, std::ios::binary);
  for (size_t done = 0; done < size; done += block.size()) {
    for (size_t i = 0; i < block.size(); i += 64) block[i] = static_cast<char>(seed + done + i);
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - done)));
  }
  if (!out) Fail("cannot write " + path.string());
}

void FillCard(const fs::path& card) {
  fs::remove_all(card);
  fs::create_directories(card / "DCIM/100BENCH");
  for (int i = 1; i <= kPictures; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);
    WritePicture(card / "DCIM/100BENCH" / name, kPictureSize, static_cast<unsigned>(i));
  }
}

void Fresh(const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
}

// Runs gphoto2 in `out`, with --delete-all-files when `erase`; returns the milliseconds it
// took and its peak memory in KiB.
std::pair<double, long> RunGphoto2(const fs::path& card, const fs::path& out, bool erase) {
  const auto start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(out.c_str()) != 0) ::_exit(127);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    const std::string port = "disk:" + card.string();
    ::execlp("gphoto2", "gphoto2", "--camera", "Directory Browse", "--port", port.c_str(),
             "--recurse", "--get-all-files", "--force-overwrite",
             erase ? "--delete-all-files" : nullptr, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const double ms = MsSince(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("gphoto2 failed (is it installed?)");
  return {ms, usage.ru_maxrss};
}

void Connect(veltrop::CCamera& camera, const fs::path& card) {
  ::setenv("VELTROP_GPHOTO_PORT", ("disk:" + card.string()).c_str(), 1);
  // Reconnecting also drops libgphoto2's memory of the folders listed before.
  if (camera.Connect(0) != 0 || !camera.State().connected)
    Fail("the Directory Browse camera did not open");
}

double Flush(veltrop::CCamera& camera, const fs::path& out, int expected) {
  camera.SetDownloadDirectory(out.string());
  const auto start = Clock::now();
  camera.Execute("FLUSH");
  const double ms = MsSince(start);
  size_t saved = 0;
  for (const auto& entry : fs::directory_iterator(out)) saved += entry.is_regular_file() ? 1 : 0;
  if (camera.State().status != 0 || saved != static_cast<size_t>(expected)) {
    Fail("download failed: status " + std::to_string(camera.State().status));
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

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// In a process of its own: the camera open and listed (idle), then one large picture saved.
int MemoryChild(const fs::path& root) {
  veltrop::CCamera camera;
  if (!camera.IsBound()) Fail("the camera library for real cameras is not beside the program");
  Connect(camera, root / "large-card");
  camera.GetPictureCount();
  const long idle = HighWaterKiB();
  Flush(camera, root / "large-out", 1);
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
  return n == kPictures ? 0 : 1;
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) Fail("usage: gphoto_bench <folder holding only directory.so>");
  ::setenv("CAMLIBS", argv[1], 1);
  ::setenv("VELTROP_CAMERA", "gphoto", 1);
  ::setenv("VELTROP_GPHOTO_MODEL", "Directory Browse", 1);
  if (argc == 4 && std::string(argv[2]) == "--memory") return MemoryChild(argv[3]);
  if (argc == 5 && std::string(argv[2]) == "--library") return LibraryChild(argv[3], argv[4]);

  char pattern[] = "/tmp/veltrop-gphoto-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) Fail("no temporary folder");
  const fs::path root = pattern;
  const fs::path card = root / "card";

  veltrop::CCamera camera;
  if (!camera.IsBound()) Fail("the camera library for real cameras is not beside the program");
  std::vector<double> veltrop_ms, gphoto2_ms, gphoto2_erase_ms, library_ms;
  long gphoto2_peak = 0;
  FillCard(card);
  for (int round = 0; round < kRounds; ++round) {
    Fresh(root / "gphoto2-out");
    ::sync();
    auto [ms, peak] = RunGphoto2(card, root / "gphoto2-out", false);
    gphoto2_ms.push_back(ms);
    gphoto2_peak = std::max(gphoto2_peak, peak);
    Fresh(root / "library-out");
    ::sync();
    library_ms.push_back(
        std::atof(RunSelf(argv[0], std::string("'") + argv[1] + "' --library '" + card.string() +
                                       "' '" + (root / "library-out").string() + "'")
                      .c_str()));
    Fresh(root / "gphoto2-out");
    ::sync();
    gphoto2_erase_ms.push_back(RunGphoto2(card, root / "gphoto2-out", true).first);
    if (!fs::is_empty(card / "DCIM/100BENCH")) Fail("gphoto2 --delete-all-files left pictures");
    FillCard(card);
    Fresh(root / "veltrop-out");
    ::sync();
    Connect(camera, card);
    veltrop_ms.push_back(Flush(camera, root / "veltrop-out", kPictures));
    FillCard(card);  // the download erased it
  }
  fs::remove_all(card);
  fs::remove_all(root / "gphoto2-out");
  fs::remove_all(root / "veltrop-out");
  fs::remove_all(root / "library-out");

  fs::create_directories(root / "large-card/DCIM");
  fs::create_directories(root / "large-out");
  WritePicture(root / "large-card/DCIM/BIG_0001.JPG", kLargeSize, 7);
  ::sync();
  const std::string command =
      std::string("'") + argv[0] + "' '" + argv[1] + "' --memory '" + root.string() + "'";
  FILE* child = ::popen(command.c_str(), "r");
  long idle = -1, peak = -1;
  if (child == nullptr || std::fscanf(child, "%ld %ld", &idle, &peak) != 2) {
    Fail("the memory measurement failed");
  }
  ::pclose(child);
  fs::remove_all(root);

  const double gphoto2 = Median(gphoto2_ms), veltrop = Median(veltrop_ms);
  std::printf("download of %d x 4 MiB, Directory Browse, median of %d:\n", kPictures, kRounds);
  std::printf("  gphoto2 --get-all-files: %.0f ms (peak memory %ld KiB)\n", gphoto2, gphoto2_peak);
  std::printf("  gphoto2 --get-all-files --delete-all-files: %.0f ms\n", Median(gphoto2_erase_ms));
  std::printf("  the library's calls alone: %.0f ms\n", Median(library_ms));
  std::printf("  veltrop FLUSH:           %.0f ms\n", veltrop);
  std::printf("  goal: at most %.0f ms (gphoto2 + 4 ms a picture + 10 %%)\n",
              (gphoto2 + 4.0 * kPictures) * 1.1);
  std::printf("saving one 200 MiB picture: peak %ld KiB, %ld KiB above idle (goal: < 32768)\n",
              peak, peak - idle);
  return 0;
}
