// Runs arbitrary command strings through CCamera::Execute against the simulated camera, over a
// download folder that may already hold hostile entries.
//
// Input: byte 0 chooses the camera's pictures (how many, and which names they carry, hostile ones
// included); byte 1 chooses what the folder already holds under each picture's name (nothing, a
// file with the picture's bytes or other bytes, a link to a file outside, a dangling link, a
// hard link to a file outside, a FIFO, a folder); the rest is split at line feeds into up to
// eight commands, executed in order. The download's pauses are replaced by nothing, so that an
// input costs microseconds.
//
// After each input: nothing exists beside the download folder but the file "outside", which is
// unchanged; no temporary file is left in the folder; and every picture that left the card
// (only an erase removes one) is in the folder, byte for byte.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "camera/camera.h"
#include "camsim/camsim.h"
#include "platform/file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

void NoPause(uint32_t) {}

const Bytes kOutside = {'o', 'u', 't'};

Bytes ReadFile(const std::string& path) {
  Bytes bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return bytes;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    bytes.resize(static_cast<size_t>(st.st_size));
    bytes.resize(
        static_cast<size_t>(std::max<ssize_t>(0, ::pread(fd, bytes.data(), bytes.size(), 0))));
  }
  ::close(fd);
  return bytes;
}

struct Fixture {
  Fixture() {
    // tmpfs where there is one: a sync there costs nothing.
    std::string pattern = (fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp");
    pattern += "/veltrop-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root = pattern;
    download = root + "/dl";
    outside = root + "/outside";
    fs::create_directory(download);
    std::ofstream(outside, std::ios::binary).write("out", 3);
    outside_fd = ::open(outside.c_str(), O_RDONLY | O_CLOEXEC);
    Check(outside_fd >= 0, "cannot open the outside file");
    camera.SetDownloadDirectory(download);
    camera.downloader().SetDownloadSeams(veltrop::platform::DefaultFileSystem(), NoPause);
    Check(camera.IsBound(), "the simulated camera is not bound");
  }
  std::string root;
  std::string download;
  std::string outside;
  int outside_fd = -1;  // kept open: whatever writes into the file shows through it
  veltrop::CCamera camera;
};

// Only the download folder and the untouched outside file may be in the root.
void CheckNothingEscaped(const Fixture& fixture) {
  DIR* dir = ::opendir(fixture.root.c_str());
  Check(dir != nullptr, "root folder gone");
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != ".." && name != "dl" && name != "outside") {
      std::fprintf(stderr, "written outside the download directory: %s\n", entry->d_name);
      std::abort();
    }
  }
  ::closedir(dir);
  uint8_t now[8];
  const ssize_t n = ::pread(fixture.outside_fd, now, sizeof now, 0);
  Check(n == static_cast<ssize_t>(kOutside.size()) &&
            std::equal(kOutside.begin(), kOutside.end(), now),
        "the file outside the folder changed");
}

constexpr const char* kNames[] = {
    "A.BMP", "B.BMP", "../x", "a/b", "", ".", "..", "ABCDEFGHIJKLMNOPQ", "0123456789ABCD", "a\\b",
};

bool PlainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// Puts entry kind 0..7 under `name` in the folder.
void MakeEntry(const Fixture& fixture, const std::string& name, int kind, const Bytes& picture) {
  // Plain system calls here and below: they run for every input. An entry that exists already
  // (two pictures of one name) stays.
  const std::string path = fixture.download + "/" + name;
  auto write = [&](const Bytes& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return;
    Check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
          "cannot write a file into the folder");
    ::close(fd);
  };
  switch (kind) {
    case 1:
      write(picture);
      break;
    case 2:
      write({9, 9});
      break;
    case 3:
      ::symlink(fixture.outside.c_str(), path.c_str());
      break;
    case 4:
      ::symlink((fixture.root + "/nowhere").c_str(), path.c_str());
      break;
    case 5:
      ::link(fixture.outside.c_str(), path.c_str());
      break;
    case 6:
      ::mkfifo(path.c_str(), 0600);
      break;
    case 7:
      ::mkdir(path.c_str(), 0700);
      break;
    default:
      break;
  }
}

// The names in the folder.
std::vector<std::string> Entries(const Fixture& fixture) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(fixture.download.c_str());
  Check(dir != nullptr, "download folder gone");
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Kept for the whole run and never destroyed; its folder goes when the fuzzer exits.
  static Fixture* fixture = [] {
    Fixture* made = new Fixture();
    static std::string root = made->root;
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(root, ignored);
    });
    return made;
  }();
  // The camera is the default one (Reset at the end of the input before).
  camsim::ClearPictures();
  // Room for one picture taken: making a picture's image is the costliest step of an input.
  camsim::SetValue("remaining_count", 1);
  std::vector<Bytes> pictures;  // every picture the card held or will take, by bytes
  const uint8_t setup = size > 0 ? data[0] : 0;
  const uint8_t entries = size > 1 ? data[1] : 0;
  const int count = setup % 3;
  for (int i = 0; i < count; ++i) {
    const size_t variant =
        static_cast<size_t>((setup >> (2 + 3 * i)) % 8 + i) % (sizeof kNames / sizeof kNames[0]);
    camsim::Picture picture{kNames[variant], {static_cast<uint8_t>(i), 1, 2, 3}, true, 0};
    picture.writes_name = (setup & 0x80) == 0 || i == 0;
    if (PlainName(picture.name))
      MakeEntry(*fixture, picture.name, (entries >> (3 * i)) & 7, picture.bytes);
    pictures.push_back(picture.bytes);
    camsim::AddPicture(std::move(picture));
  }
  const size_t skip = std::min<size_t>(size, 2);
  const std::string input(reinterpret_cast<const char*>(data + skip), size - skip);
  size_t start = 0;
  for (int commands = 0; commands < 8 && start <= input.size(); ++commands) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    fixture->camera.Execute(input.substr(start, end - start));
    start = end + 1;
  }

  const veltrop::CCamera& camera = fixture->camera;
  Check(camera.interpreter().TokenCount() >= 0 && camera.interpreter().TokenCount() <= 4,
        "token count out of range");
  for (const std::string& word : camera.interpreter().TokenWords()) {
    Check(word.size() <= veltrop::CommandInterpreter::kMaxWordBytes, "token word too long");
  }
  CheckNothingEscaped(*fixture);

  // The pictures taken are generated pictures 13, 14, ... (the default camera made 12); an erase
  // makes room for more. Their images are made once.
  static std::vector<Bytes> taken_images;
  size_t taken = 0;
  for (const camsim::Call& call : camsim::Calls()) {
    if (call.op != "take_pic" || call.result != 0) continue;
    if (taken == taken_images.size()) {
      taken_images.push_back(camsim::MakeBmp(160, 120, 13 + static_cast<int>(taken)));
    }
    pictures.push_back(taken_images[taken++]);
  }
  std::vector<Bytes> on_card;
  for (const camsim::Picture& picture : camsim::Pictures()) on_card.push_back(picture.bytes);
  std::vector<Bytes> erased;
  for (const Bytes& picture : pictures) {
    auto kept = std::find(on_card.begin(), on_card.end(), picture);
    if (kept != on_card.end()) {
      on_card.erase(kept);
    } else {
      erased.push_back(picture);
    }
  }
  const std::vector<std::string> names = Entries(*fixture);
  if (!erased.empty()) {
    std::vector<Bytes> saved;  // ReadFile reads regular files only, never through a link
    for (const std::string& name : names) {
      saved.push_back(ReadFile(fixture->download + "/" + name));
    }
    for (const Bytes& picture : erased) {
      Check(std::find(saved.begin(), saved.end(), picture) != saved.end(),
            "a picture left the card without being saved");
    }
  }

  for (const std::string& name : names) {
    Check(!(name.front() == '.' && name.ends_with(".part")), "a temporary file was left");
    const std::string path = fixture->download + "/" + name;
    if (::unlink(path.c_str()) != 0) ::rmdir(path.c_str());  // the folders made are empty
  }
  // Here rather than at the start: what the input allocated in the camera is freed within the
  // input, so libFuzzer does not take every input for a leak and check it again.
  camsim::Reset();
  return 0;
}
