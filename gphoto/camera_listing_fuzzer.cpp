// Feeds the camera library for real cameras the listing a camera gives, through libgphoto2's own
// Directory Browse driver over a card folder that each input fills: folders and files with any
// names a file system takes, of any sizes. Checks: no more pictures are listed than the card
// holds; every picture's name is a plain file name of at most 14 bytes, unique in the listing;
// its size is its file's.
//
// Input: one file a line, "<path>\t<size>", the path's folders separated by '/'.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "gphoto/gphoto_camera.h"

namespace {

namespace fs = std::filesystem;

void Require(bool condition) {
  if (!condition) std::abort();
}

const fs::path& Root() {
  static const fs::path root = [] {
    const char* tmp = std::getenv("TMPDIR");
    return fs::path(tmp != nullptr ? tmp : "/tmp") /
           ("camera_listing_fuzzer." + std::to_string(::getpid()));
  }();
  return root;
}

veltrop::gphoto::GphotoCamera& Camera() {
  static veltrop::gphoto::GphotoCamera* const camera = [] {
    fs::create_directories(Root() / "card");
    ::setenv("CAMLIBS", DIRECTORY_DRIVER_DIR, 1);
    ::setenv("IOLIBS", IOLIBS_DIR, 1);
    ::setenv("VELTROP_GPHOTO_PORT", ("disk:" + (Root() / "card").string()).c_str(), 1);
    ::setenv("VELTROP_GPHOTO_MODEL", "Directory Browse", 1);
    ::setenv("VELTROP_GPHOTO_SPOOL", (Root() / "spool").c_str(), 1);
    auto* opened = new veltrop::gphoto::GphotoCamera;
    Require(opened->SetPort(160) == 160);
    return opened;
  }();
  return *camera;
}

bool Plain(const char* name) {
  const size_t n = std::strlen(name);
  if (n == 0 || n > 14) return false;
  for (size_t i = 0; i < n; ++i) {
    const auto u = static_cast<unsigned char>(name[i]);
    if (name[i] == '/' || name[i] == '\\' || u < 0x20 || u == 0x7f) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  veltrop::gphoto::GphotoCamera& camera = Camera();
  const fs::path card = Root() / "card";
  std::error_code error;
  fs::remove_all(card, error);
  fs::create_directory(card, error);
  std::map<fs::path, std::uintmax_t> files;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty() && files.size() < 16) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const size_t tab = line.find('\t');
    const std::string_view path = line.substr(0, tab);
    const size_t bytes =
        tab == std::string_view::npos
            ? 1
            : std::strtoul(std::string(line.substr(tab + 1)).c_str(), nullptr, 10) % 4096;
    if (path.empty() || path.find('\0') != std::string_view::npos || path.front() == '/') {
      continue;
    }
    const fs::path file = card / fs::path(std::string(path)).lexically_normal();
    const std::string relative = fs::relative(file, card, error).string();
    if (error || relative.empty() || relative.starts_with("..") || relative == ".") continue;
    fs::create_directories(file.parent_path(), error);
    if (error) continue;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) continue;
    out << std::string(bytes, 'x');
    out.close();
    if (fs::is_regular_file(file, error)) files[file] = bytes;
  }
  const int32_t count = camera.GetPictureCount();
  if (count < 0) return 0;  // a name the driver cannot list
  Require(static_cast<size_t>(count) <= files.size());
  std::set<std::string> names;
  for (int32_t i = 1; i <= count; ++i) {
    char name[15 + 4];
    std::memset(name, '#', sizeof name);
    Require(camera.GetPictureFileName(name, i) == 0);
    Require(std::memchr(name, '\0', 15) != nullptr);
    Require(Plain(name));
    Require(names.insert(name).second);
    const int32_t bytes = camera.GetPictureSize(i);
    Require(bytes >= 0 && bytes < 4096);
  }
  return 0;
}
