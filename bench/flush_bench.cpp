// Times "FLUSH" of 100 pictures of 1 MiB each against the simulated camera, beside writing the
// same bytes with plain file writes that make the same syncs (each file, then the folder), with
// and without the download's pauses. The download adds fixed pauses of 4 ms per picture; the
// goal is download <= (plain writes with the same pauses and syncs) + 10 %. It measures and
// prints; it never fails on a figure.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camsim/camsim.h"
#include "platform/sleep.h"

namespace {

constexpr int kPictures = 100;
constexpr size_t kPictureBytes = 1 << 20;
constexpr int kRounds = 5;
constexpr double kPauseMsPerPicture = 4.0;

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string MakeTempDir() {
  char pattern[] = "/tmp/veltrop-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return pattern;
}

std::string Name(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "P%07d.BIN", i);
  return name;
}

std::vector<std::vector<uint8_t>> MakePictures() {
  std::vector<std::vector<uint8_t>> pictures(kPictures, std::vector<uint8_t>(kPictureBytes));
  for (int i = 0; i < kPictures; ++i) {
    for (size_t b = 0; b < kPictureBytes; ++b) pictures[i][b] = static_cast<uint8_t>(b * 31 + i);
  }
  return pictures;
}

bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes each picture into a new file, syncs and closes it, then syncs the folder. With
// `pauses`, the writes sleep where the download does (1, 0, 0, 1, 1, 1 ms per picture).
double PlainWrites(const std::string& dir, const std::vector<std::vector<uint8_t>>& pictures,
                   bool pauses) {
  std::error_code ignored;
  for (int i = 0; i < kPictures; ++i) std::filesystem::remove(dir + "/" + Name(i), ignored);
  auto pause = [pauses](uint32_t ms) {
    if (pauses) veltrop::platform::SleepMs(ms);
  };
  const auto start = Clock::now();
  const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < kPictures; ++i) {
    pause(1);
    pause(0);
    pause(0);
    const std::string path = dir + "/" + Name(i);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    pause(1);
    const bool written = fd >= 0 && WriteAll(fd, pictures[i]);
    pause(1);
    if (!written || ::fsync(fd) != 0 || ::close(fd) != 0) {
      std::fprintf(stderr, "plain write failed\n");
      std::exit(1);
    }
    pause(1);
  }
  if (folder < 0 || ::fsync(folder) != 0 || ::close(folder) != 0) {
    std::fprintf(stderr, "folder sync failed\n");
    std::exit(1);
  }
  return MsSince(start);
}

double Flush(veltrop::CCamera& camera, const std::vector<std::vector<uint8_t>>& pictures) {
  std::error_code ignored;
  for (int i = 0; i < kPictures; ++i) {
    std::filesystem::remove(camera.DownloadDirectory() + "/" + Name(i), ignored);
  }
  camsim::Reset();
  camsim::ClearPictures();
  for (int i = 0; i < kPictures; ++i) camsim::AddPicture(Name(i), pictures[i]);
  camsim::ClearCalls();
  const auto start = Clock::now();
  camera.Execute("FLUSH");
  const double ms = MsSince(start);
  if (camera.State().status != 0 || camera.State().picture_count != 0) {
    std::fprintf(stderr, "download failed: status %d\n", static_cast<int>(camera.State().status));
    std::exit(1);
  }
  return ms;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  const std::vector<std::vector<uint8_t>> pictures = MakePictures();
  const std::string plain_dir = MakeTempDir();
  const std::string download_dir = MakeTempDir();
  veltrop::CCamera camera;
  if (!camera.IsBound()) {
    std::fprintf(stderr, "the simulated camera library is not beside the program\n");
    return 1;
  }
  camera.SetDownloadDirectory(download_dir);

  std::vector<double> plain;
  std::vector<double> paused;
  std::vector<double> flush;
  // Each phase starts with no dirty pages left by the one before, and the order rotates, so
  // that none pays for another's write-back.
  for (int round = 0; round < kRounds; ++round) {
    for (int phase = 0; phase < 3; ++phase) {
      ::sync();
      switch ((round + phase) % 3) {
        case 0:
          plain.push_back(PlainWrites(plain_dir, pictures, false));
          break;
        case 1:
          paused.push_back(PlainWrites(plain_dir, pictures, true));
          break;
        default:
          flush.push_back(Flush(camera, pictures));
          break;
      }
    }
  }
  const double plain_ms = Median(plain);
  const double paused_ms = Median(paused);
  const double flush_ms = Median(flush);
  const double pauses_ms = kPauseMsPerPicture * kPictures;
  const double goal_ms = paused_ms * 1.10;
  std::printf(
      "FLUSH of %d pictures of %zu bytes, median of %d rounds, every file and the folder "
      "synced\n",
      kPictures, kPictureBytes, kRounds);
  std::printf("  plain writes:          %9.1f ms (%.2f ms/picture)\n", plain_ms,
              plain_ms / kPictures);
  std::printf("  download (FLUSH):      %9.1f ms (%.2f ms/picture)\n", flush_ms,
              flush_ms / kPictures);
  std::printf("  fixed pauses:          %9.1f ms\n", pauses_ms);
  std::printf("  plain writes with the same pauses: %.1f ms (%.2f ms/picture)\n", paused_ms,
              paused_ms / kPictures);
  std::printf(
      "  goal (plain writes with the same pauses and syncs) * 1.1: %.1f ms: %s (%+.1f %%)\n",
      goal_ms, flush_ms <= goal_ms ? "met" : "MISSED", (flush_ms / paused_ms - 1.0) * 100.0);
  std::printf("  download beyond plain writes with the same pauses: %.2f ms/picture\n",
              (flush_ms - paused_ms) / kPictures);

  std::error_code ignored;
  std::filesystem::remove_all(plain_dir, ignored);
  std::filesystem::remove_all(download_dir, ignored);
  return 0;
}
