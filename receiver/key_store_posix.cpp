// The key file on disk: reading it, and replacing it whole through a temporary file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/user.h"
#include "receiver/key_store.h"

namespace veltrop {
namespace {

// Key files are small; anything much larger is not one.
constexpr off_t kMaxFileSize = 1 << 20;
// How long a save waits between two tries for the lock.
constexpr int kLockRetryMs = 10;

std::string ErrorText(int error) { return std::strerror(error); }

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string Mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

bool OwnerTrusted(uid_t owner) { return owner == ::geteuid() || owner == 0; }

// Why the key file `path` (`info`) may have been written by someone else, with how to mend it;
// "" when it cannot.
std::string FileDistrust(const std::string& path, const struct stat& info) {
  if (!OwnerTrusted(info.st_uid)) {
    return "it belongs to " + platform::UserName(info.st_uid) + ", not to you (" +
           platform::UserName(::geteuid()) + "); remove it, or give it to you as root: chown " +
           platform::UserName(::geteuid()) + " " + path;
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return "others may change it (mode " + Mode(info.st_mode) +
           "); make it writable by you alone: chmod go-w " + path;
  }
  return {};
}

// The same for the folder `folder` that holds the key file.
std::string FolderDistrust(const std::string& folder, const struct stat& info) {
  if (!OwnerTrusted(info.st_uid)) {
    return "its folder " + folder + " belongs to " + platform::UserName(info.st_uid) +
           ", not to you; keep the file in a folder of yours (--remember-keys=FILE), or give "
           "the folder to you as root: chown " +
           platform::UserName(::geteuid()) + " " + folder;
  }
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0) {
    return "others may change its folder " + folder + " (mode " + Mode(info.st_mode) +
           "); make it writable by you alone: chmod go-w " + folder;
  }
  return {};
}

// Whether the folder is the user's alone: no one else can have put a link into it.
bool FolderIsOwn(const struct stat& info) {
  return info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Reads and parses the key file at `path`, checking it and its folder first.
LoadedKeys ReadKeyFile(const std::string& path) {
  LoadedKeys loaded;
  const std::string folder = FolderOf(path);
  struct stat folder_info {};
  if (::stat(folder.c_str(), &folder_info) != 0) {
    if (errno == ENOENT) {
      loaded.missing = true;
    } else {
      loaded.error = ErrorText(errno);
    }
    return loaded;
  }
  loaded.refused = FolderDistrust(folder, folder_info);
  if (!loaded.refused.empty()) return loaded;
  // O_NONBLOCK: a FIFO under the key file's name must not hold the start-up until a writer comes;
  // fstat then refuses it. A regular file reads as ever. In a folder others may write to (a
  // sticky one, like /tmp), anyone may have put a link there to a file of someone else's: a link
  // is not followed there.
  const bool shared = !FolderIsOwn(folder_info);
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (shared ? O_NOFOLLOW : 0));
  if (fd < 0) {
    if (shared && errno == ELOOP) {
      loaded.refused = "it is a symbolic link in " + folder +
                       ", a folder others may write to (mode " + Mode(folder_info.st_mode) +
                       "), so anyone may have made it; remove it (rm " + path +
                       ") or keep the key file in a folder of yours (--remember-keys=FILE)";
    } else if (errno == ENOENT) {
      loaded.missing = true;
    } else {
      loaded.error = ErrorText(errno);
    }
    return loaded;
  }
  std::string text;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    loaded.error = ErrorText(errno);
  } else if (!S_ISREG(info.st_mode)) {
    loaded.error = "not a regular file";
  } else if (!FileDistrust(path, info).empty()) {
    loaded.refused = FileDistrust(path, info);
  } else if (info.st_size > kMaxFileSize) {
    loaded.error = "larger than a key file can be";
  } else {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        loaded.error = ErrorText(errno);
        break;
      }
      if (n == 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  if (!loaded.error.empty() || !loaded.refused.empty()) return loaded;
  return ParseKeyFile(text);
}

// Writes all of `text`, retrying short writes; false with errno set on failure.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Creates `folder` and the folders above it that are missing, each for the user alone.
void MakeFolders(const std::string& folder) {
  std::string path;
  size_t at = 0;
  while (at != std::string::npos) {
    at = folder.find('/', at + 1);
    path = folder.substr(0, at);
    if (!path.empty()) ::mkdir(path.c_str(), 0700);  // failures show when the file is made
  }
}

// The save lock: the hidden file ".<name>.lock" beside the key file, locked with flock.
// Returns its descriptor (closing it releases the lock), or -1 with `problem` set.
int TakeLock(const std::string& path, std::string* problem) {
  const std::string lock = FolderOf(path) + "/." + BaseName(path) + ".lock";
  const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    *problem = "cannot create the lock " + lock + ": " + ErrorText(errno);
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !OwnerTrusted(info.st_uid)) {
    ::close(fd);
    *problem = "the lock " + lock + " is not a file of yours; remove it";
    return -1;
  }
  for (int waited = 0;; waited += kLockRetryMs) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (waited >= KeyStore::kLockWaitMs) {
      errno = EWOULDBLOCK;
      break;
    }
    ::usleep(kLockRetryMs * 1000);
  }
  const int error = errno;
  ::close(fd);
  *problem = error == EWOULDBLOCK ? "another program holds the lock " + lock + " for longer than " +
                                        std::to_string(KeyStore::kLockWaitMs / 1000) + " s"
                                  : "cannot lock " + lock + ": " + ErrorText(error);
  return -1;
}

// ".keys.conf.XXXXXX" for the key file "keys.conf": a name mkstemp made for a save of it.
bool IsTemporaryName(const std::string& name, const std::string& base) {
  const std::string prefix = "." + base + ".";
  if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Removes the temporary files of saves that were killed half way: names a save of `path` makes,
// regular files (never through a link) of this user. Only under the lock, so that no save in
// progress loses its file. The paths removed.
std::vector<std::string> RemoveLeftovers(const std::string& path) {
  std::vector<std::string> removed;
  const std::string folder = FolderOf(path);
  const std::string base = BaseName(path);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return removed;
  const int listing = ::dup(dir);
  DIR* entries = listing < 0 ? nullptr : ::fdopendir(listing);
  if (entries == nullptr) {
    if (listing >= 0) ::close(listing);
    ::close(dir);
    return removed;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(entries)) {
    if (IsTemporaryName(entry->d_name, base)) names.emplace_back(entry->d_name);
  }
  ::closedir(entries);
  for (const std::string& name : names) {
    struct stat info {};
    if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    if (::unlinkat(dir, name.c_str(), 0) == 0) removed.push_back(folder + "/" + name);
  }
  ::close(dir);
  return removed;
}

uint64_t Hash(std::string_view text) {
  uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a, 64 bits
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::vector<std::pair<uint64_t, uint64_t>> Fingerprints(const KeyMap& keys) {
  std::vector<std::pair<uint64_t, uint64_t>> prints;
  prints.reserve(keys.size());
  for (const auto& [code, command] : keys) prints.emplace_back(Hash(code), Hash(command));
  std::sort(prints.begin(), prints.end());
  return prints;
}

}  // namespace

KeyStore::KeyStore(std::string path) : path_(std::move(path)) {}

LoadedKeys KeyStore::Load() {
  LoadedKeys loaded = ReadKeyFile(path_);
  last_ = Fingerprints(loaded.keys);
  return loaded;
}

std::string KeyStore::KeepDamagedFile(std::string* kept_as) {
  for (int n = 1; n < 100; ++n) {
    std::string name = path_ + ".bad";
    if (n > 1) name.append(".").append(std::to_string(n));
    // A second name for the same file: the rename that follows replaces only the first one.
    if (::link(path_.c_str(), name.c_str()) == 0) {
      if (kept_as != nullptr) *kept_as = name;
      return {};
    }
    if (errno == EEXIST) continue;
    if (errno == ENOENT) return {};  // removed meanwhile: nothing to keep
    // A file system without hard links: move the file aside instead.
    if (::rename(path_.c_str(), name.c_str()) == 0) {
      if (kept_as != nullptr) *kept_as = name;
      return {};
    }
    if (errno == ENOENT) return {};
    return "the damaged file cannot be kept as " + name + ": " + ErrorText(errno);
  }
  return "the damaged file cannot be kept: " + path_ + ".bad.2 to .bad.99 exist";
}

std::string KeyStore::Save(const KeyMap& keys, SaveReport* report) {
  return Save(keys, KeyNames{}, report);
}

std::string KeyStore::Save(const KeyMap& keys, const KeyNames& names, SaveReport* report) {
  const std::string folder = FolderOf(path_);
  MakeFolders(folder);
  struct stat folder_info {};
  const bool exists = ::stat(folder.c_str(), &folder_info) == 0;
  if (!exists || !S_ISDIR(folder_info.st_mode)) {
    const int error = exists ? ENOTDIR : errno;
    return "cannot create a file in " + folder + ": " + ErrorText(error);
  }
  if (std::string distrust = FolderDistrust(folder, folder_info); !distrust.empty()) {
    return "the key file is not trusted: " + distrust;
  }
  std::string problem;
  const int lock = TakeLock(path_, &problem);
  if (lock < 0) return problem;
  SaveReport local;
  problem = SaveLocked(keys, names, report != nullptr ? report : &local);
  ::close(lock);
  return problem;
}

std::string KeyStore::SaveLocked(const KeyMap& keys, const KeyNames& names, SaveReport* report) {
  const std::string folder = FolderOf(path_);
  report->removed = RemoveLeftovers(path_);

  // What the file holds now, with this program's changes since its last load or save on top.
  const LoadedKeys disk = ReadKeyFile(path_);
  if (!disk.refused.empty()) return "the key file is not trusted: " + disk.refused;
  KeyMap merged = disk.keys;
  std::vector<std::pair<uint64_t, uint64_t>> now = Fingerprints(keys);
  for (const auto& [code, command] : keys) {  // added or changed here
    if (!std::binary_search(last_.begin(), last_.end(), std::pair(Hash(code), Hash(command)))) {
      merged[code] = command;
    }
  }
  std::vector<uint64_t> kept_codes;  // dropped here: in the last map, not in this one
  for (const auto& print : now) kept_codes.push_back(print.first);
  for (auto at = merged.begin(); at != merged.end();) {
    const uint64_t code = Hash(at->first);
    const auto before = std::lower_bound(last_.begin(), last_.end(), std::pair(code, uint64_t{0}));
    const bool dropped = before != last_.end() && before->first == code &&
                         !std::binary_search(kept_codes.begin(), kept_codes.end(), code);
    at = dropped ? merged.erase(at) : std::next(at);
  }
  const bool damaged = !disk.error.empty() || disk.skipped_count > 0;

  std::string temp = folder + "/." + BaseName(path_) + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return "cannot create a file in " + folder + ": " + ErrorText(errno);
  const auto fail = [&](const std::string& what, int error) {
    ::close(fd);
    ::unlink(temp.c_str());
    return what + ": " + ErrorText(error);
  };
  if (write_error_ != 0) return fail("cannot write " + temp, write_error_);
  KeyNames merged_names = disk.names;
  for (const auto& [code, name] : names) merged_names[code] = name;
  if (!WriteAll(fd, FormatKeyFile(merged, merged_names)))
    return fail("cannot write " + temp, errno);
  // On disk before the rename, so that a crash after it cannot leave an empty file.
  if (::fsync(fd) != 0) return fail("cannot write " + temp, errno);
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return "cannot write " + temp + ": " + ErrorText(error);
  }
  if (before_rename_) before_rename_();

  if (damaged) {
    if (std::string problem = KeepDamagedFile(&report->kept_as); !problem.empty()) {
      ::unlink(temp.c_str());
      return problem;
    }
  }
  if (::rename(temp.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return "cannot replace " + path_ + ": " + ErrorText(error);
  }
  last_ = std::move(now);
  report->saved = std::move(merged);
  // The rename itself is made durable with the folder.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace veltrop
