// The key file on disk: reading it, and replacing it whole through a temporary file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "receiver/key_store.h"

namespace veltrop {
namespace {

// Key files are small; anything much larger is not one.
constexpr off_t kMaxFileSize = 1 << 20;

std::string ErrorText(int error) { return std::strerror(error); }

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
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

}  // namespace

KeyStore::KeyStore(std::string path) : path_(std::move(path)) {}

LoadedKeys KeyStore::Load() {
  LoadedKeys loaded;
  // O_NONBLOCK: a FIFO under the key file's name must not hold the start-up until a writer comes;
  // fstat then refuses it. A regular file reads as ever.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) {
      loaded.missing = true;
    } else {
      loaded.error = ErrorText(errno);
      keep_damaged_ = true;
    }
    return loaded;
  }
  std::string text;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    loaded.error = ErrorText(errno);
  } else if (!S_ISREG(info.st_mode)) {
    loaded.error = "not a regular file";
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
  if (!loaded.error.empty()) {
    keep_damaged_ = true;
    return loaded;
  }
  loaded = ParseKeyFile(text);
  keep_damaged_ = !loaded.skipped.empty();
  return loaded;
}

std::string KeyStore::KeepDamagedFile(std::string* kept_as) {
  for (int n = 1; n < 100; ++n) {
    const std::string name = path_ + ".bad" + (n == 1 ? "" : "." + std::to_string(n));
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

std::string KeyStore::Save(const KeyMap& keys, std::string* kept_as) {
  const std::string folder = FolderOf(path_);
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);  // failures show in mkstemp below

  std::string temp = folder + "/." + path_.substr(path_.rfind('/') + 1) + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return "cannot create a file in " + folder + ": " + ErrorText(errno);
  const auto fail = [&](const std::string& what, int error) {
    ::close(fd);
    ::unlink(temp.c_str());
    return what + ": " + ErrorText(error);
  };
  if (write_error_ != 0) return fail("cannot write " + temp, write_error_);
  if (!WriteAll(fd, FormatKeyFile(keys))) return fail("cannot write " + temp, errno);
  // On disk before the rename, so that a crash after it cannot leave an empty file.
  if (::fsync(fd) != 0) return fail("cannot write " + temp, errno);
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return "cannot write " + temp + ": " + ErrorText(error);
  }
  if (before_rename_) before_rename_();

  if (keep_damaged_) {
    if (std::string problem = KeepDamagedFile(kept_as); !problem.empty()) {
      ::unlink(temp.c_str());
      return problem;
    }
  }
  if (::rename(temp.c_str(), path_.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return "cannot replace " + path_ + ": " + ErrorText(error);
  }
  keep_damaged_ = false;
  // The rename itself is made durable with the folder.
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace veltrop
