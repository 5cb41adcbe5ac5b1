// Runs arbitrary command strings through CCamera::Execute against the simulated camera.
//
// Input: the first byte chooses the camera's pictures (how many, and which names they carry,
// hostile ones included); the rest is split at line feeds into up to eight commands, executed in
// order.
// After each input nothing may exist beside the download directory.
#include <dirent.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "camera/camera.h"
#include "camsim/camsim.h"

namespace {

struct Fixture {
  Fixture() {
    char pattern[] = "/tmp/veltrop-fuzz-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    root = pattern;
    download = root + "/dl";
    std::filesystem::create_directory(download);
    camera.download_directory = download;
    if (!camera.IsBound()) std::abort();
  }
  std::string root;
  std::string download;
  veltrop::CCamera camera;
};

// Only the download directory itself may be in the root.
void CheckNothingEscaped(const std::string& root) {
  DIR* dir = ::opendir(root.c_str());
  if (dir == nullptr) std::abort();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != ".." && name != "dl") {
      std::fprintf(stderr, "written outside the download directory: %s\n", entry->d_name);
      std::abort();
    }
  }
  ::closedir(dir);
}

constexpr const char* kNames[] = {
    "A.BMP", "B.BMP", "../x", "a/b", "", ".", "..", "ABCDEFGHIJKLMNOPQ", "0123456789ABCD", "a\\b",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Kept for the whole run and never destroyed; its directory goes when the fuzzer exits.
  static Fixture* fixture = [] {
    Fixture* made = new Fixture();
    static std::string root = made->root;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(root, ignored);
    });
    return made;
  }();
  camsim::Reset();
  camsim::ClearPictures();
  // Room for at most one picture taken: each picture on the card costs the download 4 ms of
  // pauses, and the run must stay short.
  camsim::SetValue("remaining_count", 1);
  if (size > 0) {
    const uint8_t setup = data[0];
    const int pictures = setup % 3;
    for (int i = 0; i < pictures; ++i) {
      const size_t variant =
          static_cast<size_t>((setup >> (2 + 3 * i)) % 8 + i) % (sizeof kNames / sizeof kNames[0]);
      camsim::Picture picture{kNames[variant], {static_cast<uint8_t>(i), 1, 2, 3}, true, 0};
      picture.writes_name = (setup & 0x80) == 0 || i == 0;
      camsim::AddPicture(std::move(picture));
    }
    ++data;
    --size;
  }
  const std::string input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  for (int commands = 0; commands < 8 && start <= input.size(); ++commands) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    fixture->camera.Execute(input.substr(start, end - start));
    start = end + 1;
  }
  const veltrop::CCamera& camera = fixture->camera;
  if (camera.token_count < 0 || camera.token_count > 4) std::abort();
  for (const std::string& word : camera.token_words) {
    if (word.size() > veltrop::CCamera::kMaxWordBytes) std::abort();
  }
  CheckNothingEscaped(fixture->root);
  return 0;
}
