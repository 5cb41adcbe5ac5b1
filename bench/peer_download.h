// What the download benchmarks share: the folders each side saves into, and what they add to the
// peer's run so that its figure covers what our download does (gphoto2 leaves its files in the
// page cache, our download syncs every picture and the folder before it erases the card).
#ifndef VELTROP_BENCH_PEER_DOWNLOAD_H_
#define VELTROP_BENCH_PEER_DOWNLOAD_H_

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>

namespace veltrop::bench {

// Empties `dir` (made when missing) and flushes the disk, so no round pays for an earlier one's
// write-back.
inline void Fresh(const std::filesystem::path& dir) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  ::sync();
}

// How many regular files `dir` holds.
inline size_t FilesIn(const std::filesystem::path& dir) {
  size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    n += entry.is_regular_file() ? 1 : 0;
  }
  return n;
}

// The peer's three steps, in ms.
struct PeerTimes {
  double get = 0, sync = 0, erase = 0;
  double total() const { return get + sync + erase; }
};

// Syncs every file in `dir`, then `dir` itself. False at the first that cannot be synced, which
// `failed` then names.
inline bool SyncAll(const std::filesystem::path& dir, std::string& failed) {
  const auto sync = [&failed](const std::filesystem::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0 && ::close(fd) != 0) ok = false;
    if (!ok) failed = path.string();
    return ok;
  };
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (!sync(entry.path(), O_RDONLY)) return false;
  }
  return sync(dir, O_RDONLY | O_DIRECTORY);
}

}  // namespace veltrop::bench

#endif  // VELTROP_BENCH_PEER_DOWNLOAD_H_
