#include "gphoto/spool.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/file.h"

namespace veltrop::gphoto {
namespace {

constexpr char kRecord[] = ".captures";
constexpr char kRecordNew[] = ".captures.new";
// Bounds both the search for a free partial name and the search for a free capture name.
constexpr int kMaxTries = 1000;

// Makes the folder and those above it that are missing, for the owner only (the captures are the
// user's pictures), which std::filesystem::create_directories has no way to ask for.
bool MakeFolders(const std::filesystem::path& path) {
  std::filesystem::path part;
  for (const std::filesystem::path& element : path) {
    part /= element;
    // For "/a/b" this tries "/", "/a" and "/a/b". Folders that exist already keep their mode.
    // EEXIST is also what a plain file in the way gives, so the open that follows, with
    // O_DIRECTORY, has the last word.
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// A file name of our own for a camera's name: no '/', no control bytes, not hidden.
std::string SafeName(const std::string& camera_name) {
  std::string name = camera_name.substr(0, 64);
  for (char& c : name) {
    const auto u = static_cast<unsigned char>(c);
    // A newline must not survive here, since the record holds one capture per line.
    if (c == '/' || u < 0x20 || u == 0x7f) c = '_';
  }
  // ".x.jpg" becomes "capture_.x.jpg". Record() skips names that start with a dot, so such a
  // capture would never be listed.
  if (name.empty() || name[0] == '.' || name[0] == '~') name.insert(0, "capture_");
  return name;
}

}  // namespace

std::unique_ptr<Spool> Spool::Open(const std::string& path, bool create) {
  if (path.empty()) return nullptr;
  const auto open_folder = [&] {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  };
  int fd = open_folder();
  if (fd < 0 && errno == ENOENT && create && MakeFolders(path)) fd = open_folder();
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<Spool>(new Spool(fd, path));
}

Spool::~Spool() { ::close(fd_); }

std::vector<std::pair<std::string, int64_t>> Spool::Record(size_t* lines) {
  std::vector<std::pair<std::string, int64_t>> entries;
  if (lines != nullptr) *lines = 0;
  platform::FileSystem& files = platform::DefaultFileSystem();
  const int fd = files.OpenRegularFile(fd_, kRecord);
  if (fd < 0) return entries;
  std::string text;
  char block[4096];
  for (int64_t at = 0, n; (n = files.ReadAt(fd, block, sizeof block, at)) > 0; at += n) {
    text.append(block, static_cast<size_t>(n));
  }
  files.Close(fd);
  // One line per capture: its size, a space, its name.
  size_t number = 0;
  for (size_t start = 0; start < text.size();) {
    ++number;
    size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // a torn last line is not a capture
    const std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (const auto bad = std::find_if(line.begin(), line.end(),
                                      [](char c) {
                                        const auto u = static_cast<unsigned char>(c);
                                        return u < 0x20 || u == 0x7f;
                                      });
        bad != line.end()) {
      // A name cut short at a NUL would be another file's: the line names nothing.
      problems_.push_back("line " + std::to_string(number) + " of " + path_ + "/" + kRecord +
                          " holds a " + (*bad == '\0' ? "NUL byte" : "control character") +
                          "; it is left out");
      continue;
    }
    const size_t space = line.find(' ');
    if (space == std::string::npos || space == 0) continue;
    int64_t size = -1;
    const auto [stop, error] = std::from_chars(line.data(), line.data() + space, size);
    const std::string name(line.substr(space + 1));
    if (error != std::errc() || stop != line.data() + space || size < 0 || name.empty() ||
        name[0] == '.' || name.find('/') != std::string::npos) {
      continue;
    }
    entries.emplace_back(name, size);
  }
  if (lines != nullptr) *lines = number;
  return entries;
}

bool Spool::Present(const std::string& name, int64_t size) const {
  struct stat st {};
  return ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
         st.st_size == size;
}

bool Spool::WriteRecord(const std::vector<std::pair<std::string, int64_t>>& entries) {
  platform::FileSystem& files = platform::DefaultFileSystem();
  ::unlinkat(fd_, kRecordNew, 0);  // a leftover of ours (a link is removed, not followed)
  const int fd = files.CreateNewFile(fd_, kRecordNew);
  if (fd < 0) return false;
  std::string text;
  for (const auto& [name, size] : entries) text += std::to_string(size) + " " + name + "\n";
  bool ok = true;
  // write() may take only part of the text, so the loop goes on from what was written.
  for (size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    ok = n > 0;
    if (ok) done += static_cast<size_t>(n);
  }
  // The data is synced before the rename, so the record's name never leads to unwritten content.
  // Close runs even after a failure, to release the descriptor.
  ok = ok && files.Sync(fd) == 0;
  ok = files.Close(fd) == 0 && ok;
  // Replaces the record (a link of that name is replaced, never followed).
  ok = ok && ::renameat(fd_, kRecordNew, fd_, kRecord) == 0 && files.Sync(fd_) == 0;
  if (!ok) ::unlinkat(fd_, kRecordNew, 0);
  return ok;
}

std::vector<std::pair<std::string, int64_t>> Spool::List() {
  size_t lines = 0;
  std::vector<std::pair<std::string, int64_t>> present;
  for (auto& [name, size] : Record(&lines)) {
    if (Present(name, size)) present.emplace_back(name, size);
  }
  std::sort(present.begin(), present.end());
  present.erase(std::unique(present.begin(), present.end()), present.end());
  // What has left is dropped from the record, so that no count pays for it again. A record that
  // cannot be rewritten now lists the same; the next count tries again.
  if (lines != present.size()) WriteRecord(present);
  return present;
}

int Spool::CreatePartial(std::string* partial) {
  for (int n = 0; n < kMaxTries; ++n) {
    *partial = ".partial-" + std::to_string(::getpid()) + "-" + std::to_string(n);
    const int fd = platform::DefaultFileSystem().CreateNewFile(fd_, *partial);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  return -1;
}

bool Spool::Keep(const std::string& partial, const std::string& camera_name, int64_t size) {
  platform::FileSystem& files = platform::DefaultFileSystem();
  const std::string name = SafeName(camera_name);
  std::vector<std::pair<std::string, int64_t>> entries = Record();
  for (int n = 0; n < kMaxTries; ++n) {
    // With "a.jpg" taken, the next tries are "1_a.jpg" and "2_a.jpg".
    const std::string target = n == 0 ? name : std::to_string(n) + "_" + name;
    const int r = files.RenameNoReplace(fd_, partial, target);
    if (r == platform::FileSystem::kNameTaken) continue;
    if (r != 0) break;
    entries.emplace_back(target, size);
    if (files.Sync(fd_) == 0 && WriteRecord(entries)) return true;
    ::unlinkat(fd_, target.c_str(), 0);  // not recorded: not ours to keep
    return false;
  }
  Discard(partial);
  return false;
}

void Spool::Discard(const std::string& partial) { ::unlinkat(fd_, partial.c_str(), 0); }

int Spool::OpenForReading(const std::string& name) {
  // Going through List() also refuses a file whose size has changed since it was recorded.
  for (const auto& [recorded, size] : List()) {
    if (recorded == name) return platform::DefaultFileSystem().OpenRegularFile(fd_, name);
  }
  return -1;
}

int Spool::Remove(const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, int64_t>> entries = Record();
  int stayed = 0;
  for (const std::string& name : names) {
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const auto& entry) { return entry.first == name; });
    if (it == entries.end()) continue;  // not ours: never deleted
    struct stat st {};
    const bool present = ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (present && (!S_ISREG(st.st_mode) || ::unlinkat(fd_, name.c_str(), 0) != 0)) {
      ++stayed;
      continue;
    }
    entries.erase(it);
  }
  std::erase_if(entries, [&](const auto& entry) { return !Present(entry.first, entry.second); });
  if (!WriteRecord(entries)) {
    // The files are gone; the record still names them, and names of absent files list nothing.
  }
  return stayed;
}

}  // namespace veltrop::gphoto
