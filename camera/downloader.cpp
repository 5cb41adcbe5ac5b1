// "FLUSH": every picture into the download directory, then the card erased.
//
// No picture is ever lost: a picture is written into a new file of its own, checked and made
// durable before it gets its name; an existing entry is never replaced or written into; and the
// card is erased only when every picture it holds is on the disk.
//
// The disk works while the camera sends: each picture's write-back starts as soon as it is
// written and checked, and the pictures wait in a batch; one wait (a sync of each) then makes the
// whole batch durable, and only then do its pictures get their names.
#include "camera/downloader.h"

#include "camera/exif_date.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrop {

// A picture written in full and checked, in its hidden file, waiting for its sync and its name.
struct Downloader::WrittenPicture {
  int32_t index = 0;
  std::string name;         // the camera's name for it, made visible
  std::string camera_name;  // the camera's name for it as given
  std::string temp_name;    // the hidden file in the download folder
  std::string target;       // the name it is to get: the visible name, or the name pattern's path
  int fd = -1;              // open on temp_name until the batch is synced
  int64_t size = 0;
  std::string saved_as;  // once named: its name in the folder (the camera's, "NAME-n.EXT", or an
                         // identical file's that was there)
  bool folder_failed = false;  // not written for the folder's or the disk's fault, not the camera's
};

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
static_assert(sizeof kInitialName == Downloader::kFileNameSize);

// Pictures in a row that the camera could not send, after which the download gives up.
constexpr int kFailuresInARow = 3;
// Pictures not saved that the result names one by one.
constexpr size_t kPicturesNamed = 5;

// Free names beside a taken one ("PICT0001-1.BMP" ...) and temporary names tried before giving up.
constexpr int kMaxNameTries = 1000;

// A batch is synced and named once it holds Downloader::kBatchPictures pictures or kBatchBytes
// bytes (and at the end): few enough open files and unsynced bytes, many enough that one wait
// serves many pictures.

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

// Creates a new hidden partial file for the picture `name`; sets `temp_name`. -1 when none can
// be made.
int CreateTemporaryFile(platform::FileSystem& files, int folder, const std::string& name,
                        std::string& temp_name) {
  for (int n = 0; n < kMaxNameTries; ++n) {
    temp_name = Downloader::PartialFileName(n == 0 ? name : name + "-" + std::to_string(n));
    const int fd = files.CreateNewFile(folder, temp_name);
    if (fd >= 0 || !files.Exists(folder, temp_name)) return fd;
  }
  return -1;
}

// The camera's name as saved: never hidden (a leading "." becomes "_"), so that no camera can
// plant a dot-file where the pictures go, nor a file that looks like one of our partial ones.
std::string VisibleName(std::string name) {
  for (char& c : name) {
    if (c != '.') break;
    c = '_';
  }
  return name;
}

// Gives the complete file `temp_name` the picture's name, or the first free numbered name beside
// it. An existing regular file with exactly the picture's bytes means the picture is already
// saved: the temporary file goes. Never replaces anything. False when neither succeeded;
// otherwise `placed_as` is the name the picture has.
bool GiveFinalName(platform::FileSystem& files, int folder, const std::string& temp_name,
                   const std::string& target, std::string& placed_as) {
  // A name pattern's sub-folders ("20261231/IMG.JPG"), each opened without following a link,
  // so the picture lands inside the download folder whatever else is there.
  const size_t slash = target.rfind('/');
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string prefix = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  int into = folder;
  for (size_t start = 0; start < prefix.size();) {
    const size_t end = prefix.find('/', start);
    bool made = false;
    const int sub = files.OpenSubFolder(into, prefix.substr(start, end - start), made);
    // A folder made now reaches the disk with its parent's entries.
    if (sub >= 0 && made && files.Sync(into) != 0) {
      files.Close(sub);
      if (into != folder) files.Close(into);
      return false;
    }
    if (into != folder) files.Close(into);
    if (sub < 0) return false;
    into = sub;
    start = end + 1;
  }
  int temp = -1;  // opened only when a name is taken, to compare
  bool placed = false;
  for (int n = 0; n < kMaxNameTries; ++n) {
    const std::string candidate = n == 0 ? name : NumberedName(name, n);
    const int renamed = into == folder ? files.RenameNoReplace(folder, temp_name, candidate)
                                       : files.MoveNoReplace(folder, temp_name, into, candidate);
    if (renamed == 0) {
      placed = true;
      placed_as = prefix + candidate;
      break;
    }
    if (renamed != platform::FileSystem::kNameTaken) break;
    if (temp < 0 && (temp = files.OpenRegularFile(folder, temp_name)) < 0) break;
    const int existing = files.OpenRegularFile(into, candidate);
    if (existing < 0) continue;  // a link, a FIFO, a folder...: never touched
    bool same = platform::SameContents(files, temp, existing);
    // Counted as saved, so on the disk before the card is cleared: it may be a copy that a
    // download killed before its folder's sync left in the cache only.
    if (same && files.Sync(existing) != 0) same = false;
    files.Close(existing);
    if (same) {
      placed = files.RemoveFile(folder, temp_name) == 0;
      placed_as = prefix + candidate;
      break;
    }
  }
  if (temp >= 0) files.Close(temp);
  // The sub-folder's new entry reaches the disk now; the download folder's is synced by the
  // download, or by tethering, once the picture is named.
  if (into != folder) {
    if (placed && files.Sync(into) != 0) placed = false;
    files.Close(into);
  }
  return placed;
}

// The pictures written since the last wait. Whatever it still holds when it goes (a download
// that ended early) was never named: those hidden files are removed.
class Batch {
 public:
  using Picture = Downloader::WrittenPicture;

  Batch(platform::FileSystem& files, int folder) : files_(files), folder_(folder) {}
  ~Batch() { DiscardFrom(0); }
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  void Add(Picture picture) {
    bytes_ += picture.size;
    pictures_.push_back(std::move(picture));
  }
  bool Full() const {
    return pictures_.size() >= Downloader::kBatchPictures || bytes_ >= Downloader::kBatchBytes;
  }

  // Syncs every picture, then closes and names each in order, calling `saved` for each one
  // named. On the first picture that cannot be made durable, closed or named, stops there: that
  // one and the rest are removed, `failed` is it and `problem` says why; returns false. Empty
  // afterwards either way.
  template <typename Saved>
  bool SyncAndName(Saved saved, Picture& failed, std::string& problem) {
    size_t synced = 0;
    errno = 0;
    while (synced < pictures_.size() && files_.Sync(pictures_[synced].fd) == 0) ++synced;
    int error = synced < pictures_.size() ? errno : 0;  // a full disk may show only now
    for (size_t i = 0; i < pictures_.size(); ++i) {
      Picture& p = pictures_[i];
      errno = 0;
      const bool closed = files_.Close(std::exchange(p.fd, -1)) == 0;
      if (!closed && i < synced) error = errno;
      if (i >= synced || !closed) {
        problem = IsDiskError(error) ? DiskProblem(error) : "it could not be written to the disk";
      } else if (!GiveFinalName(files_, folder_, p.temp_name, p.target.empty() ? p.name : p.target,
                                p.saved_as)) {
        problem = "it cannot be given its name in the download folder";
      } else {
        saved(p);
        continue;
      }
      failed = p;
      DiscardFrom(i);
      return false;
    }
    pictures_.clear();
    bytes_ = 0;
    return true;
  }

 private:
  void DiscardFrom(size_t first) {
    for (size_t i = first; i < pictures_.size(); ++i) {
      if (pictures_[i].fd >= 0) files_.Close(pictures_[i].fd);
      files_.RemoveFile(folder_, pictures_[i].temp_name);
    }
    pictures_.clear();
    bytes_ = 0;
  }

  platform::FileSystem& files_;
  const int folder_;
  std::vector<Picture> pictures_;
  int64_t bytes_ = 0;
};

}  // namespace

namespace {

// The mark in our partial files' names: a tag of the picture's name under a key of our own, so
// that no file another program or the user made ends in it by chance.
std::string PartialTag(std::string_view name) {
  uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : std::string_view("veltrop partial file\n")) {
    hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  }
  for (const char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  constexpr char kHex[] = "0123456789abcdef";
  std::string tag(8, '0');
  for (int i = 7; i >= 0; --i, hash >>= 4) tag[static_cast<size_t>(i)] = kHex[hash & 15];
  return tag;
}

constexpr std::string_view kPartialMark = ".veltrop-";
constexpr std::string_view kPartialSuffix = ".part";

}  // namespace

std::string Downloader::PartialFileName(const std::string& name) {
  return "." + name + std::string(kPartialMark) + PartialTag(name) + std::string(kPartialSuffix);
}

bool Downloader::IsPartialFileName(const std::string& file) {
  // "." NAME ".veltrop-" TAG ".part", the tag NAME's own.
  constexpr size_t kTag = 8;
  const size_t fixed = 1 + kPartialMark.size() + kTag + kPartialSuffix.size();
  if (file.size() <= fixed || file.front() != '.' || !file.ends_with(kPartialSuffix)) return false;
  const size_t mark = file.size() - kPartialSuffix.size() - kTag - kPartialMark.size();
  if (std::string_view(file).substr(mark, kPartialMark.size()) != kPartialMark) return false;
  const std::string_view name = std::string_view(file).substr(1, mark - 1);
  return std::string_view(file).substr(file.size() - kPartialSuffix.size() - kTag, kTag) ==
         PartialTag(name);
}

Downloader::Downloader(CameraCalls& calls, StateCache& cache, const CameraLibrary& library,
                       const CameraQueue& queue, CameraListeners& listeners)
    : calls_(calls), cache_(cache), library_(library), queue_(queue), listeners_(listeners) {}

void Downloader::SetDownloadSeams(platform::FileSystem& files, void (*pause)(uint32_t ms)) {
  files_ = &files;
  pause_ = pause;
}

void Downloader::Pause(uint32_t ms) {
  if (library_.NeedsPauses()) pause_(ms);
}

bool Downloader::WritePicture(int32_t index, int folder, char (&name_buffer)[kFileNameSize],
                              const std::set<std::string>& names, WrittenPicture& written,
                              std::string& problem) {
  platform::FileSystem& files = *files_;
  written.index = index;
  char info[CameraCalls::kPictureInfoSize];
  Pause(1);
  calls_.GetPictureInfo(index, info);
  Pause(0);
  const int32_t name_result = calls_.GetPictureFileName(index, name_buffer);
  Pause(0);
  // Each picture ends up in a file of its own: a name the camera repeats within one download is
  // refused, like a name that is not a plain file name.
  if (name_result != 0) {
    problem = "the camera gave no file name (result " + std::to_string(name_result) + ")";
    return false;
  }
  if (!TakeSafeName(name_buffer, sizeof name_buffer, written.name)) {
    written.name.clear();
    problem = "the camera's name for it is not a plain file name";
    return false;
  }
  // A repeat is judged by the camera's own names: two that become alike only as visible names
  // are two pictures, the second saved beside the first.
  written.camera_name = written.name;
  written.name = VisibleName(std::move(written.name));
  if (names.contains(written.camera_name)) {
    problem = "the camera gave its name to an earlier picture too";
    return false;
  }
  const int fd = CreateTemporaryFile(files, folder, written.name, written.temp_name);
  Pause(1);
  if (fd < 0) {
    problem = "no new file can be created in the download folder";
    written.folder_failed = true;
    return false;
  }
  errno = 0;
  const int32_t transfer_result = calls_.GetPictureFile(index, fd);
  // The library writes the file itself: a failed write leaves its cause in errno.
  const int transfer_errno = errno;
  Pause(1);
  // Complete only when the camera says so and the file holds every byte it announced.
  const int64_t size = files.FileSize(fd);
  const int32_t expected = calls_.GetPictureSize(index);
  if (transfer_result != 0 || expected < 0 || size != expected) {
    files.Close(fd);
    files.RemoveFile(folder, written.temp_name);
    if (transfer_result != 0 && IsDiskError(transfer_errno)) {
      problem = DiskProblem(transfer_errno);
      written.folder_failed = true;
    } else if (transfer_result != 0) {
      problem = "the camera could not send it (result " + std::to_string(transfer_result) + ")";
    } else if (expected < 0) {
      problem = "the camera did not tell its size";
    } else {
      problem =
          "the file holds " + std::to_string(size) + " of " + std::to_string(expected) + " bytes";
    }
    return false;
  }
  // The disk starts on it now; the batch's sync waits for it later.
  files.StartWriteBack(fd);
  written.fd = fd;
  written.size = size;
  written.target = TargetName(written.name, fd);
  Pause(1);
  return true;
}

void Downloader::SetNamePattern(std::optional<NamePattern> pattern) {
  pattern_ = std::move(pattern);
  seq_known_ = false;
}

std::string Downloader::TargetName(const std::string& name, int fd) {
  if (!pattern_) return name;
  PictureFacts facts;
  facts.camera_name = name;
  facts.camera_model = cache_.GetText(StateCache::Text::kCamType);
  // The date is in the picture's first bytes, where EXIF data sits.
  std::vector<uint8_t> head(kExifBytes);
  const int64_t read = files_->ReadAt(fd, head.data(), head.size(), 0);
  head.resize(read > 0 ? static_cast<size_t>(read) : 0);
  facts.taken = ExifDate(head);
  if (!seq_known_) {
    // Goes on after the highest number there, so a second run continues the first.
    next_seq_ = pattern_->HighestSequenceIn(download_directory_) + 1;
    seq_known_ = true;
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  const std::string path = pattern_->Expand(facts, next_seq_, local);
  // A name the pattern cannot make, or one with a hidden part (a dot-file, or a name the
  // download would take for its own leftover), keeps the camera's visible one.
  const bool hidden =
      !path.empty() && (path.front() == '.' || path.find("/.") != std::string::npos);
  if (path.empty() || hidden) return name;
  ++next_seq_;
  return path;
}

bool Downloader::SavePicture(int32_t index, int folder, SavedPicture& saved, std::string& problem) {
  char name_buffer[kFileNameSize];
  std::memcpy(name_buffer, kInitialName, sizeof name_buffer);
  WrittenPicture written;
  const bool ok = [&] {
    if (!WritePicture(index, folder, name_buffer, {}, written, problem)) return false;
    Batch batch(*files_, folder);
    batch.Add(written);
    auto named = [&written](const WrittenPicture& p) { written.saved_as = p.saved_as; };
    return batch.SyncAndName(named, written, problem);
  }();
  saved = {.name = written.name, .file = written.saved_as, .size = written.size};
  return ok;
}

void Downloader::TellDownload(DownloadEvent::Step step, int32_t picture, int32_t count,
                              std::string name, std::string reason, int32_t result) {
  if (listeners_.Empty()) return;
  listeners_.OnDownload({.step = step,
                         .picture = picture,
                         .count = count,
                         .name = std::move(name),
                         .reason = std::move(reason),
                         .result = result,
                         .directory = download_directory_});
}

bool Downloader::CardHoldsOnly(int32_t saved) {
  // A picture taken on the camera meanwhile, or one the count left out, must not be erased.
  return calls_.GetPictureSize(saved + 1) <= 0;
}

void Downloader::DownloadAll() {
  // One name buffer for the whole download: a camera that leaves it untouched repeats the
  // name before.
  char name_buffer[kFileNameSize];
  std::memcpy(name_buffer, kInitialName, sizeof name_buffer);
  if (calls_.GetPictureCount() != 0) {  // nothing saved, card kept; the cache holds why
    TellDownload(DownloadEvent::Step::kCountFailed, 0, 0, {}, {},
                 cache_.Get(StateCache::Number::kPictureCount));
    return;
  }
  const int32_t count = cache_.Get(StateCache::Number::kPictureCount);
  seq_known_ = false;  // files put there since the last download count too

  Folder folder(*files_, download_directory_);
  // What an earlier download that was killed left behind.
  if (folder.fd() >= 0) {
    for (std::string& name : files_->RemoveLeftovers(folder.fd(), IsPartialFileName)) {
      TellDownload(DownloadEvent::Step::kLeftoverRemoved, 0, count, std::move(name));
    }
  }
  Batch batch(*files_, folder.fd());
  // Makes the batch durable and names it, telling each picture saved; false (status -1, the
  // picture that failed told) when one of them was not saved.
  auto sync_and_name = [&] {
    WrittenPicture failed;
    std::string problem;
    auto saved = [&](const WrittenPicture& p) {
      TellDownload(DownloadEvent::Step::kSaved, p.index, count, pattern_ ? p.saved_as : p.name);
    };
    if (batch.SyncAndName(saved, failed, problem)) return true;
    cache_.Set(StateCache::Number::kStatus, -1);
    TellDownload(DownloadEvent::Step::kFailed, failed.index, count, failed.name, problem);
    return false;
  };
  std::set<std::string> names;  // the camera's names of this download's pictures, as given
  const int64_t takes_before = calls_.TakeCount();
  // Pictures the camera could not give in full: the others are saved all the same, and the card
  // is kept for the next download to try these again.
  std::vector<std::pair<std::string, std::string>> not_saved;  // "picture 2 (NAME)", why
  int failed_in_a_row = 0;
  int32_t given_up_after = 0;  // the picture after which the download gave up, if it did
  for (int32_t i = 1; i <= count; ++i) {
    if (i > 1 && between_pictures_) between_pictures_();
    // The program is ending: the pictures saved stay, the card is kept.
    if (queue_.StopSignalled()) {
      if (!sync_and_name()) return;
      cache_.Set(StateCache::Number::kStatus, -1);
      TellDownload(DownloadEvent::Step::kStopped, i - 1, count);
      return;
    }
    TellDownload(DownloadEvent::Step::kSaving, i, count);
    WrittenPicture written;
    std::string problem;
    if (folder.fd() < 0) problem = "the download folder cannot be opened";
    if (!problem.empty() || !WritePicture(i, folder.fd(), name_buffer, names, written, problem)) {
      if (folder.fd() >= 0 && !written.folder_failed) {
        not_saved.emplace_back("picture " + std::to_string(i), problem);
        if (!written.name.empty()) not_saved.back().first += " (" + written.name + ")";
        if (!written.camera_name.empty()) names.insert(written.camera_name);
        // A camera that sends none of several pictures in a row has most likely gone away.
        if (++failed_in_a_row == kFailuresInARow && i < count) {
          given_up_after = i;
          break;
        }
        continue;
      }
      // The folder or the disk fails every later picture too. The pictures before it are saved
      // first, as far as they can be.
      if (!sync_and_name()) return;
      cache_.Set(StateCache::Number::kStatus, -1);
      TellDownload(DownloadEvent::Step::kFailed, i, count, written.name, problem);
      return;
    }
    failed_in_a_row = 0;
    names.insert(written.camera_name);
    batch.Add(std::move(written));
    if (batch.Full() && !sync_and_name()) return;
  }
  if (!sync_and_name()) return;
  // The folder's new entries reach the disk too before anything is erased.
  if (count > 0 && files_->Sync(folder.fd()) != 0) {
    cache_.Set(StateCache::Number::kStatus, -1);
    TellDownload(DownloadEvent::Step::kCardKept, 0, count, {},
                 "the download folder could not be written to the disk");
    return;
  }
  if (!not_saved.empty()) {
    cache_.Set(StateCache::Number::kStatus, -1);
    // "picture 2 (IMG_0002.JPG) was not saved: why", or "2 pictures were not saved: picture 2
    // (IMG_0002.JPG): why; picture 5: why".
    std::string reason;
    if (not_saved.size() == 1) {
      reason = not_saved.front().first + " was not saved: " + not_saved.front().second;
    } else {
      reason = std::to_string(not_saved.size()) + " pictures were not saved: ";
      // The first few, so that the result stays readable however many failed.
      const size_t told = std::min(not_saved.size(), kPicturesNamed);
      for (size_t k = 0; k < told; ++k) {
        reason += (k == 0 ? "" : "; ") + not_saved[k].first + ": " + not_saved[k].second;
      }
      if (told < not_saved.size()) {
        reason += "; and " + std::to_string(not_saved.size() - told) + " more";
      }
    }
    if (given_up_after > 0) {
      reason += "; the download stopped after picture " + std::to_string(given_up_after) +
                ", as the camera sent none of the last " + std::to_string(kFailuresInARow);
    }
    const int32_t tried = given_up_after > 0 ? given_up_after : count;
    TellDownload(DownloadEvent::Step::kCardKept, 0, tried - static_cast<int32_t>(not_saved.size()),
                 {}, reason);
    return;
  }
  // A picture taken between two pictures of the download may stand anywhere in the camera's
  // list; the card is kept for the next download to save it.
  if (calls_.TakeCount() != takes_before) {
    cache_.Set(StateCache::Number::kStatus, -1);
    TellDownload(DownloadEvent::Step::kCardKept, 0, count, {},
                 "a picture was taken during the download; the next download saves it");
    return;
  }
  if (!CardHoldsOnly(count)) {
    cache_.Set(StateCache::Number::kStatus, -1);
    TellDownload(DownloadEvent::Step::kCardKept, 0, count, {},
                 "it holds pictures that were not saved");
    return;
  }
  TellDownload(DownloadEvent::Step::kErasing, 0, count);
  const int32_t erased = calls_.EraseAll();
  TellDownload(erased == 0 ? DownloadEvent::Step::kErased : DownloadEvent::Step::kEraseFailed, 0,
               count, {}, {}, erased);
}

}  // namespace veltrop
