#include "testing/temp_dir.h"

#include <stdlib.h>  // mkdtemp

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace veltrop::testkit {
namespace {

namespace fs = std::filesystem;

// Gives the owner back every right on `path` and, for a folder, on everything below it, so that
// remove_all can go through what a test made read-only or unreadable. Links are not followed.
void RestoreOwnerRights(const fs::path& path) {
  std::error_code ignored;
  const fs::file_status status = fs::symlink_status(path, ignored);
  if (!fs::is_directory(status)) return;
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
  std::error_code error;
  for (fs::directory_iterator entry(path, error), end; !error && entry != end;
       entry.increment(error)) {
    RestoreOwnerRights(entry->path());
  }
}

}  // namespace

std::string TempBase() {
  const char* base = std::getenv("TMPDIR");
  return base != nullptr && base[0] != '\0' ? base : "/tmp";
}

TempDir::TempDir(std::string_view prefix) : TempDir(prefix, TempBase()) {}

TempDir::TempDir(std::string_view prefix, const std::string& base) {
  std::string pattern = base + "/" + std::string(prefix) + "-XXXXXX";
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  RestoreOwnerRights(path_);
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace veltrop::testkit
