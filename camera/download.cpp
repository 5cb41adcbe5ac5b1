// "FLUSH": every picture into the download directory, then the card erased.
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "camera/camera.h"
#include "platform/file.h"
#include "platform/sleep.h"

namespace veltrop {
namespace {

constexpr char kInitialName[] = "0123456789ABCD";
static_assert(sizeof kInitialName == CCamera::kFileNameSize);

// The camera's name for a picture, when it names a file inside the download directory: it must
// end with a NUL inside the buffer and be a plain file name, not a path or a directory.
bool TakeSafeName(const char* buffer, size_t size, std::string& name) {
  const void* nul = std::memchr(buffer, '\0', size);
  if (nul == nullptr) return false;
  name.assign(buffer, static_cast<const char*>(nul) - buffer);
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\") == std::string::npos;
}

}  // namespace

void CCamera::DownloadAll() {
  char name_buffer[kFileNameSize];
  std::memcpy(name_buffer, kInitialName, sizeof name_buffer);
  char info[kPictureInfoSize];

  if (GetPictureCount() != 0) return;  // nothing saved, card kept

  // Each picture ends up in a file of its own: a name the camera repeats within one download
  // would overwrite an earlier picture that the erase then loses.
  std::set<std::string> saved_names;
  for (int32_t i = 1; i <= picture_count; ++i) {
    platform::SleepMs(1);
    GetPictureInfo(i, info);
    platform::SleepMs(0);
    const int32_t name_result = GetPictureFileName(i, name_buffer);
    platform::SleepMs(0);
    std::string name;
    const bool name_ok = name_result == 0 && TakeSafeName(name_buffer, sizeof name_buffer, name) &&
                         !saved_names.contains(name);
    const int fd =
        name_ok ? platform::CreateFileForWriting(platform::JoinPath(download_directory, name)) : -1;
    platform::SleepMs(1);
    if (fd < 0) {
      status = -1;
      return;
    }
    const int32_t transfer_result = GetPictureFile(i, fd);
    platform::SleepMs(1);
    // Saved in full only when the camera says so and the file holds every byte it announced.
    const int64_t written = platform::FileSize(fd);
    const int32_t expected = GetPictureSize(i);
    const bool complete = transfer_result == 0 && expected >= 0 && written == expected;
    if (platform::CloseFile(fd) != 0 || !complete) {
      status = -1;
      return;
    }
    saved_names.insert(std::move(name));
    platform::SleepMs(1);
  }
  EraseAll();
}

}  // namespace veltrop
