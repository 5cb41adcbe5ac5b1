// "FLUSH": every picture into the download directory, then the card erased.
//
// No picture is ever lost: a picture is written into a new file of its own, made durable and
// checked before it gets its name; an existing entry is never replaced or written into; and the
// card is erased only when every picture it holds is on the disk.
#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "camera/camera.h"
#include "platform/file.h"

namespace veltrop {
namespace {

// Errors of the disk, never of the camera: a transfer that fails with one of them blames the disk.
bool IsDiskError(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EROFS;
}

std::string DiskProblem(int error) {
  const std::string cause = std::strerror(error);
  if (error == ENOSPC || error == EDQUOT) return "the disk is full (" + cause + ")";
  return "it could not be written to the disk (" + cause + ")";
}

constexpr char kInitialName[] = "0123456789ABCD";
static_assert(sizeof kInitialName == CCamera::kFileNameSize);

// Free names beside a taken one ("PICT0001-1.BMP" ...) and temporary names tried before giving up.
constexpr int kMaxNameTries = 1000;

// The camera's name for a picture, when it names a file inside the download directory: it must
// end with a NUL inside the buffer and be a plain file name, not a path or a directory.
bool TakeSafeName(const char* buffer, size_t size, std::string& name) {
  const void* nul = std::memchr(buffer, '\0', size);
  if (nul == nullptr) return false;
  name.assign(buffer, static_cast<const char*>(nul) - buffer);
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of("/\\") == std::string::npos;
}

// The camera's name with "-n" before its extension: "PICT0001.BMP" -> "PICT0001-2.BMP".
std::string NumberedName(const std::string& name, int n) {
  const size_t dot = name.rfind('.');
  const size_t stem = dot == std::string::npos || dot == 0 ? name.size() : dot;
  return name.substr(0, stem) + "-" + std::to_string(n) + name.substr(stem);
}

// The download folder, open for the whole download.
class Folder {
 public:
  Folder(platform::FileSystem& files, const std::string& path)
      : files_(files), fd_(files.OpenFolder(path.empty() ? "." : path)) {}
  ~Folder() {
    if (fd_ >= 0) files_.Close(fd_);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  int fd() const { return fd_; }

 private:
  platform::FileSystem& files_;
  const int fd_;
};

// Creates a new hidden file for the picture `name`; sets `temp_name`. -1 when none can be made.
int CreateTemporaryFile(platform::FileSystem& files, int folder, const std::string& name,
                        std::string& temp_name) {
  for (int n = 0; n < kMaxNameTries; ++n) {
    temp_name.assign(1, '.').append(name);
    if (n > 0) temp_name.append(1, '-').append(std::to_string(n));
    temp_name.append(".part");
    const int fd = files.CreateNewFile(folder, temp_name);
    if (fd >= 0 || !files.Exists(folder, temp_name)) return fd;
  }
  return -1;
}

// ".NAME.part" or ".NAME-n.part": a name CreateTemporaryFile makes.
bool IsTemporaryName(const std::string& name) {
  constexpr std::string_view kSuffix = ".part";
  return name.size() > kSuffix.size() + 1 && name.front() == '.' && name.ends_with(kSuffix);
}

// Gives the complete file `temp_name` the picture's name, or the first free numbered name beside
// it. An existing regular file with exactly the picture's bytes means the picture is already
// saved: the temporary file goes. Never replaces anything. False when neither succeeded;
// otherwise `placed_as` is the name the picture has.
bool GiveFinalName(platform::FileSystem& files, int folder, const std::string& temp_name,
                   const std::string& name, std::string& placed_as) {
  const int temp = files.OpenRegularFile(folder, temp_name);
  if (temp < 0) return false;
  bool placed = false;
  for (int n = 0; n < kMaxNameTries; ++n) {
    const std::string candidate = n == 0 ? name : NumberedName(name, n);
    const int renamed = files.RenameNoReplace(folder, temp_name, candidate);
    if (renamed == 0) {
      placed = true;
      placed_as = candidate;
      break;
    }
    if (renamed != platform::FileSystem::kNameTaken) break;
    const int existing = files.OpenRegularFile(folder, candidate);
    if (existing < 0) continue;  // a link, a FIFO, a folder...: never touched
    const bool same = platform::SameContents(files, temp, existing);
    files.Close(existing);
    if (same) {
      placed = files.RemoveFile(folder, temp_name) == 0;
      placed_as = candidate;
      break;
    }
  }
  files.Close(temp);
  return placed;
}

}  // namespace

void CCamera::SetDownloadSeams(platform::FileSystem& files, void (*pause)(uint32_t ms)) {
  files_ = &files;
  pause_ = pause;
}

bool CCamera::SavePicture(int32_t index, int folder, char (&name_buffer)[kFileNameSize],
                          std::set<std::string>& saved_names, std::string& name,
                          std::string& problem, std::string* saved_as) {
  platform::FileSystem& files = *files_;
  char info[kPictureInfoSize];
  pause_(1);
  GetPictureInfo(index, info);
  pause_(0);
  const int32_t name_result = GetPictureFileName(index, name_buffer);
  pause_(0);
  // Each picture ends up in a file of its own: a name the camera repeats within one download is
  // refused, like a name that is not a plain file name.
  if (name_result != 0) {
    problem = "the camera gave no file name (result " + std::to_string(name_result) + ")";
    return false;
  }
  if (!TakeSafeName(name_buffer, sizeof name_buffer, name)) {
    name.clear();
    problem = "the camera's name for it is not a plain file name";
    return false;
  }
  // Saved under such a name, the picture would be taken for a leftover at the next download.
  if (IsTemporaryName(name)) {
    problem = "the camera's name for it is one the download keeps for its partial files";
    return false;
  }
  if (saved_names.contains(name)) {
    problem = "the camera gave its name to an earlier picture too";
    return false;
  }
  std::string temp_name;
  const int fd = CreateTemporaryFile(files, folder, name, temp_name);
  pause_(1);
  if (fd < 0) {
    problem = "no new file can be created in the download folder";
    return false;
  }
  errno = 0;
  const int32_t transfer_result = GetPictureFile(index, fd);
  // The library writes the file itself: a failed write leaves its cause in errno.
  const int transfer_errno = errno;
  pause_(1);
  // Complete only when the camera says so, the file holds every byte it announced and the
  // bytes are on the disk.
  const int64_t written = files.FileSize(fd);
  const int32_t expected = GetPictureSize(index);
  const bool complete =
      transfer_result == 0 && expected >= 0 && written == expected && files.Sync(fd) == 0;
  const bool closed = files.Close(fd) == 0;
  std::string placed_as;
  const bool saved = complete && closed && GiveFinalName(files, folder, temp_name, name, placed_as);
  if (!saved) {
    files.RemoveFile(folder, temp_name);
    if (transfer_result != 0 && IsDiskError(transfer_errno)) {
      problem = DiskProblem(transfer_errno);
    } else if (transfer_result != 0) {
      problem = "the camera could not send it (result " + std::to_string(transfer_result) + ")";
    } else if (expected < 0) {
      problem = "the camera did not tell its size";
    } else if (written != expected) {
      problem = "the file holds " + std::to_string(written) + " of " + std::to_string(expected) +
                " bytes";
    } else if (!complete || !closed) {
      problem = "it could not be written to the disk";
    } else {
      problem = "it cannot be given its name in the download folder";
    }
    return false;
  }
  saved_names.insert(name);
  if (saved_as != nullptr) *saved_as = std::move(placed_as);
  pause_(1);
  return true;
}

void CCamera::TellDownload(DownloadEvent::Step step, int32_t picture, int32_t count,
                           std::string name, std::string reason, int32_t result) const {
  if (observer_ == nullptr) return;
  observer_->OnDownload({.step = step,
                         .picture = picture,
                         .count = count,
                         .name = std::move(name),
                         .reason = std::move(reason),
                         .result = result,
                         .directory = download_directory});
}

bool CCamera::CardHoldsOnly(int32_t saved) {
  // A picture taken on the camera meanwhile, or one the count left out, must not be erased.
  if (GetPictureCount() != 0 || picture_count != saved) return false;
  return GetPictureSize(saved + 1) <= 0;
}

void CCamera::DownloadAll() {
  // One name buffer for the whole download: a camera that leaves it untouched repeats the
  // name before.
  char name_buffer[kFileNameSize];
  std::memcpy(name_buffer, kInitialName, sizeof name_buffer);
  if (GetPictureCount() != 0) {  // nothing saved, card kept
    TellDownload(DownloadEvent::Step::kCountFailed, 0, 0);
    return;
  }
  const int32_t count = picture_count;

  Folder folder(*files_, download_directory);
  // What an earlier download that was killed left behind.
  if (folder.fd() >= 0) {
    for (std::string& name : files_->RemoveLeftovers(folder.fd(), IsTemporaryName)) {
      TellDownload(DownloadEvent::Step::kLeftoverRemoved, 0, count, std::move(name));
    }
  }
  std::set<std::string> saved_names;
  for (int32_t i = 1; i <= count; ++i) {
    // The program is ending: the pictures saved stay, the card is kept.
    if (StopSignalled()) {
      status = -1;
      TellDownload(DownloadEvent::Step::kStopped, i - 1, count);
      return;
    }
    TellDownload(DownloadEvent::Step::kSaving, i, count);
    std::string name;
    std::string problem;
    if (folder.fd() < 0) problem = "the download folder cannot be opened";
    if (!problem.empty() || !SavePicture(i, folder.fd(), name_buffer, saved_names, name, problem)) {
      status = -1;
      TellDownload(DownloadEvent::Step::kFailed, i, count, name, problem);
      return;
    }
    TellDownload(DownloadEvent::Step::kSaved, i, count, name);
  }
  // The folder's new entries reach the disk too before anything is erased.
  if (count > 0 && files_->Sync(folder.fd()) != 0) {
    status = -1;
    TellDownload(DownloadEvent::Step::kCardKept, 0, count, {},
                 "the download folder could not be written to the disk");
    return;
  }
  if (!CardHoldsOnly(count)) {
    status = -1;
    TellDownload(DownloadEvent::Step::kCardKept, 0, count, {},
                 "it holds pictures that were not saved");
    return;
  }
  TellDownload(DownloadEvent::Step::kErasing, 0, count);
  const int32_t erased = EraseAll();
  TellDownload(erased == 0 ? DownloadEvent::Step::kErased : DownloadEvent::Step::kEraseFailed, 0,
               count, {}, {}, erased);
}

}  // namespace veltrop
