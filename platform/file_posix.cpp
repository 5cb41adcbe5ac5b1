#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/file.h"

namespace veltrop::platform {
namespace {

bool PlainName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

template <typename F>
auto RetryOnSignal(F f) {
  decltype(f()) r;
  do {
    r = f();
  } while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

int FileSystem::OpenFolder(const std::string& path) {
  // O_NONBLOCK: a FIFO of that name fails O_DIRECTORY instead of waiting for a writer.
  const int fd = RetryOnSignal(
      [&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC); });
  return fd < 0 ? -1 : fd;
}

int FileSystem::CreateNewFile(int folder, const std::string& name) {
  if (!PlainName(name)) return -1;
  // O_EXCL with O_CREAT refuses every existing entry, a link included, and never follows one.
  const int fd = RetryOnSignal([&] {
    return ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  });
  if (fd < 0) return -1;
  (void)::flock(fd, LOCK_EX | LOCK_NB);  // a file this new is nobody else's to lock
  return fd;
}

std::vector<std::string> FileSystem::RemoveLeftovers(
    int folder, const std::function<bool(const std::string& name)>& ours) {
  std::vector<std::string> removed;
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* entries = listing < 0 ? nullptr : ::fdopendir(listing);
  if (entries == nullptr) {
    if (listing >= 0) ::close(listing);
    return removed;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(entries)) {
    if (PlainName(entry->d_name) && ours(entry->d_name)) names.emplace_back(entry->d_name);
  }
  ::closedir(entries);
  for (const std::string& name : names) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    // Opened only to see whether a download still writes it; a regular file opens at once.
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    const bool same =
        ::fstat(fd, &opened) == 0 && opened.st_ino == info.st_ino && opened.st_dev == info.st_dev;
    // A file that a download still writes is locked by it: left alone.
    const bool idle = same && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (idle && ::unlinkat(folder, name.c_str(), 0) == 0) removed.push_back(name);
    ::close(fd);
  }
  return removed;
}

int FileSystem::OpenRegularFile(int folder, const std::string& name) {
  if (!PlainName(name)) return -1;
  // Only a regular file is opened at all (opening a device can have effects of its own), and
  // what was opened is checked again in case the entry changed in between.
  struct stat before {};
  if (::fstatat(folder, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (!S_ISREG(before.st_mode)) return -1;
  const int fd = RetryOnSignal([&] {
    return ::openat(folder, name.c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  });
  if (fd < 0) return -1;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != before.st_ino ||
      opened.st_dev != before.st_dev) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool FileSystem::Exists(int folder, const std::string& name) {
  struct stat st {};
  return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

int FileSystem::RenameNoReplace(int folder, const std::string& from, const std::string& to) {
  return MoveNoReplace(folder, from, folder, to);
}

int FileSystem::MoveNoReplace(int folder, const std::string& from, int to_folder,
                              const std::string& to) {
  if (!PlainName(from) || !PlainName(to)) return -1;
  if (::renameat2(folder, from.c_str(), to_folder, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno == EEXIST) return kNameTaken;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the no-replace rename: a new link never replaces either.
  if (::linkat(folder, from.c_str(), to_folder, to.c_str(), 0) != 0) {
    return errno == EEXIST ? kNameTaken : -1;
  }
  ::unlinkat(folder, from.c_str(), 0);
  return 0;
}

int FileSystem::OpenSubFolder(int folder, const std::string& name, bool& made) {
  made = false;
  if (!PlainName(name)) return -1;
  if (::mkdirat(folder, name.c_str(), 0777) == 0) {
    made = true;
  } else if (errno != EEXIST) {
    return -1;
  }
  // O_NOFOLLOW: a link planted under that name is refused, never followed out of the folder.
  const int fd = RetryOnSignal([&] {
    return ::openat(folder, name.c_str(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  });
  return fd < 0 ? -1 : fd;
}

int FileSystem::RemoveFile(int folder, const std::string& name) {
  if (!PlainName(name)) return -1;
  return ::unlinkat(folder, name.c_str(), 0) == 0 ? 0 : -1;
}

int FileSystem::Sync(int fd) {
  return RetryOnSignal([&] { return ::fsync(fd); }) == 0 ? 0 : -1;
}

int FileSystem::StartWriteBack(int fd) {
  return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE) == 0 ? 0 : -1;
}

int FileSystem::Close(int fd) {
  // A close interrupted by a signal has still released the descriptor on Linux: never retry.
  return ::close(fd) == 0 ? 0 : -1;
}

int64_t FileSystem::FileSize(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

int64_t FileSystem::ReadAt(int fd, void* buffer, size_t size, int64_t offset) {
  const ssize_t n = RetryOnSignal([&] { return ::pread(fd, buffer, size, offset); });
  return n < 0 ? -1 : static_cast<int64_t>(n);
}

int CreateFileForWriting(const std::string& path) {
  const int fd = RetryOnSignal(
      [&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); });
  return fd < 0 ? -1 : fd;
}

int CloseFile(int fd) { return DefaultFileSystem().Close(fd); }

FileSystem& DefaultFileSystem() {
  static FileSystem files;
  return files;
}

bool SameContents(FileSystem& files, int a, int b) {
  const int64_t size = files.FileSize(a);
  if (size < 0 || size != files.FileSize(b)) return false;
  constexpr size_t kChunk = 64 * 1024;
  std::vector<char> left(kChunk);
  std::vector<char> right(kChunk);
  for (int64_t offset = 0; offset < size;) {
    const int64_t n = files.ReadAt(a, left.data(), kChunk, offset);
    if (n <= 0 || files.ReadAt(b, right.data(), static_cast<size_t>(n), offset) != n) return false;
    if (std::memcmp(left.data(), right.data(), static_cast<size_t>(n)) != 0) return false;
    offset += n;
  }
  return true;
}

}  // namespace veltrop::platform
