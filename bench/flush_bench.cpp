// Times "FLUSH" against the simulated camera, beside writing the same bytes with plain file
// writes that make the same syncs as the download (each file's write-back started once it is
// written, a sync of each file per batch, then the folder), with and without the download's
// pauses (1, 0, 0, 1, 1, 1 ms a picture). The goal is download <= (plain writes with the same
// pauses and syncs) + 10 %. Two sets: 100 pictures of 1 MiB (5 rounds), and 10,000 pictures of
// 10 KiB (3 rounds), where the count and every picture's name are timed too (5 rounds), so that
// anything of ours that grows faster than the number of pictures shows. Each figure is the
// median of its rounds, with their spread.
// Usage: flush_bench [--quick] (small sets, one round). It measures and prints; it fails only
// when the download does not run, never on a figure.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/rounds.h"
#include "camera/camera.h"
#include "camera/operations.h"
#include "camsim/camsim.h"
#include "platform/sleep.h"

namespace {

constexpr double kPauseMsPerPicture = 4.0;

struct PictureSet {
  int pictures;
  size_t bytes;
  int rounds;
};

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

std::vector<std::vector<uint8_t>> MakePictures(const PictureSet& set) {
  std::vector<std::vector<uint8_t>> pictures(set.pictures, std::vector<uint8_t>(set.bytes));
  for (int i = 0; i < set.pictures; ++i) {
    for (size_t b = 0; b < set.bytes; ++b) pictures[i][b] = static_cast<uint8_t>(b * 31 + i);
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

// Writes each picture into a new file and starts its write-back; syncs and closes the files a
// batch at a time, as the download does; then syncs the folder. With `pauses`, the writes sleep
// where the download does (1, 0, 0, 1, 1, 1 ms per picture).
double PlainWrites(const std::string& dir, const std::vector<std::vector<uint8_t>>& pictures,
                   bool pauses) {
  const int count = static_cast<int>(pictures.size());
  std::error_code ignored;
  for (int i = 0; i < count; ++i) std::filesystem::remove(dir + "/" + Name(i), ignored);
  ::sync();
  auto pause = [pauses](uint32_t ms) {
    if (pauses) veltrop::platform::SleepMs(ms);
  };
  auto fail = [](const char* what) {
    std::fprintf(stderr, "plain writes: %s failed\n", what);
    std::exit(1);
  };
  std::vector<int> batch;
  int64_t batch_bytes = 0;
  auto sync_batch = [&] {
    for (int fd : batch) {
      if (::fsync(fd) != 0) fail("a sync");
    }
    for (int fd : batch) {
      if (::close(fd) != 0) fail("a close");
    }
    batch.clear();
    batch_bytes = 0;
  };
  const auto start = Clock::now();
  const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < count; ++i) {
    pause(1);
    pause(0);
    pause(0);
    const std::string path = dir + "/" + Name(i);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    pause(1);
    if (fd < 0 || !WriteAll(fd, pictures[i])) fail("a write");
    pause(1);
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    batch.push_back(fd);
    batch_bytes += static_cast<int64_t>(pictures[i].size());
    pause(1);
    if (batch.size() >= veltrop::Downloader::kBatchPictures ||
        batch_bytes >= veltrop::Downloader::kBatchBytes) {
      sync_batch();
    }
  }
  sync_batch();
  if (folder < 0 || ::fsync(folder) != 0 || ::close(folder) != 0) fail("the folder's sync");
  return MsSince(start);
}

void LoadCard(const std::vector<std::vector<uint8_t>>& pictures) {
  camsim::Reset();
  camsim::ClearPictures();
  for (size_t i = 0; i < pictures.size(); ++i) {
    camsim::AddPicture(Name(static_cast<int>(i)), pictures[i]);
  }
  camsim::ClearCalls();
}

double Flush(veltrop::CCamera& camera, const std::vector<std::vector<uint8_t>>& pictures) {
  std::error_code ignored;
  for (size_t i = 0; i < pictures.size(); ++i) {
    std::filesystem::remove(
        camera.downloader().DownloadDirectory() + "/" + Name(static_cast<int>(i)), ignored);
  }
  LoadCard(pictures);
  ::sync();
  const auto start = Clock::now();
  camera.Execute("FLUSH");
  const double ms = MsSince(start);
  if (camera.State().status != 0 || camera.State().picture_count != 0) {
    std::fprintf(stderr, "download failed: status %d\n", static_cast<int>(camera.State().status));
    std::exit(1);
  }
  return ms;
}

double Median(std::vector<double> values) { return veltrop::bench::Summarise(values).median; }

void Fail(const char* why) {
  std::fprintf(stderr, "flush_bench: %s\n", why);
  std::exit(1);
}

// Both sides of one set of pictures; prints the figures.
void Measure(veltrop::CCamera& camera, const PictureSet& set, const std::string& plain_dir) {
  const std::vector<std::vector<uint8_t>> pictures = MakePictures(set);
  std::vector<double> plain;
  std::vector<double> paused;
  std::vector<double> flush;
  // The order rotates, so that no phase always follows the same one.
  for (int round = 0; round < set.rounds; ++round) {
    for (int phase = 0; phase < 3; ++phase) {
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
  using veltrop::bench::SpreadText;
  using veltrop::bench::Summarise;
  const veltrop::bench::Rounds plain_rounds = Summarise(plain), paused_rounds = Summarise(paused),
                               flush_rounds = Summarise(flush);
  const double plain_ms = plain_rounds.median;
  const double paused_ms = paused_rounds.median;
  const double flush_ms = flush_rounds.median;
  const double goal_ms = paused_ms * 1.10;
  const double n = set.pictures;
  std::printf("FLUSH of %d pictures of %zu bytes, median of %d, every file and the folder synced\n",
              set.pictures, set.bytes, set.rounds);
  std::printf("  plain writes:          %9.1f ms (%.2f ms/picture; %s)\n", plain_ms, plain_ms / n,
              SpreadText(plain_rounds).c_str());
  std::printf("  download (FLUSH):      %9.1f ms (%.2f ms/picture; %s)\n", flush_ms, flush_ms / n,
              SpreadText(flush_rounds).c_str());
  std::printf("  fixed pauses:          %9.1f ms\n", kPauseMsPerPicture * n);
  std::printf("  plain writes with the same pauses: %.1f ms (%.2f ms/picture; %s)\n", paused_ms,
              paused_ms / n, SpreadText(paused_rounds).c_str());
  std::printf(
      "  goal (plain writes with the same pauses and syncs) * 1.1: %.1f ms: %s (%+.1f %%)\n",
      goal_ms, flush_ms <= goal_ms ? "met" : "MISSED", (flush_ms / paused_ms - 1.0) * 100.0);
}

// How long the download's pause of 1 ms takes (its timer slack, the machine's wake-up latency).
void MeasurePause(int pauses) {
  std::vector<double> ms;
  for (int i = 0; i < pauses; ++i) {
    const auto start = Clock::now();
    veltrop::platform::SleepMs(1);
    ms.push_back(MsSince(start));
  }
  std::printf("a pause of 1 ms takes %.3f ms (median of %d)\n", Median(ms), pauses);
}

struct Lookups {
  double count_ms = 0, names_ms = 0;
};

// The count and every picture's name, read through the camera layer as the download reads them.
Lookups MeasureLookups(veltrop::CCamera& camera, int pictures) {
  LoadCard(MakePictures({pictures, 16, 1}));
  Lookups t;
  auto start = Clock::now();
  const bool count_ok = camera.calls().GetPictureCount() == 0;
  t.count_ms = MsSince(start);
  const int32_t counted = camera.State().picture_count;
  if (!count_ok || counted != pictures) Fail("the count is wrong");
  char name[veltrop::camera_api::kFileNameSize];
  start = Clock::now();
  for (int32_t i = 1; i <= counted; ++i) {
    if (camera.calls().GetPictureFileName(i, name) != 0) Fail("a name call failed");
  }
  t.names_ms = MsSince(start);
  return t;
}

// The count and the names of many pictures against a tenth as many: the cost of one picture
// should not grow with their number. Medians of `rounds` rounds, the many with their spread.
void CompareLookups(veltrop::CCamera& camera, int pictures, int rounds) {
  std::vector<double> small_count, small_names, large_count, large_names;
  for (int round = 0; round < rounds; ++round) {
    const Lookups small = MeasureLookups(camera, pictures / 10);
    const Lookups large = MeasureLookups(camera, pictures);
    small_count.push_back(small.count_ms);
    small_names.push_back(small.names_ms);
    large_count.push_back(large.count_ms);
    large_names.push_back(large.names_ms);
  }
  std::printf("%d pictures, simulated camera, median of %d:\n", pictures, rounds);
  const auto line = [&](const char* what, const std::vector<double>& small_ms,
                        const std::vector<double>& large_ms) {
    const veltrop::bench::Rounds large = veltrop::bench::Summarise(large_ms);
    const double small_us = Median(small_ms) * 1000.0 / (pictures / 10);
    const double large_us = large.median * 1000.0 / pictures;
    std::printf("  %s: %.2f ms (%s), %.3f us a picture (%d: %.3f us a picture; goal <= 2 x): %s\n",
                what, large.median, veltrop::bench::SpreadText(large, 2).c_str(), large_us,
                pictures / 10, small_us, large_us <= 2 * small_us ? "met" : "MISSED");
  };
  line("count", small_count, large_count);
  line("names", small_names, large_names);
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
  const std::string plain_dir = MakeTempDir();
  const std::string download_dir = MakeTempDir();
  veltrop::CCamera camera;
  if (!camera.IsBound()) Fail("the simulated camera library is not beside the program");
  camera.SetDownloadDirectory(download_dir);
  const PictureSet everyday = quick ? PictureSet{20, 256u << 10, 1} : PictureSet{100, 1u << 20, 5};
  const PictureSet many = quick ? PictureSet{100, 10u << 10, 1} : PictureSet{10000, 10u << 10, 3};
  Measure(camera, everyday, plain_dir);
  CompareLookups(camera, many.pictures, quick ? 1 : 5);
  Measure(camera, many, plain_dir);
  MeasurePause(quick ? 20 : 1000);
  std::error_code ignored;
  std::filesystem::remove_all(plain_dir, ignored);
  std::filesystem::remove_all(download_dir, ignored);
  return 0;
}
