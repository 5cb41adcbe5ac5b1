// Tethering: each picture that appears on the card is saved as soon as the camera worker is idle.
//
// The count is what learns of new pictures: the camera library for real cameras takes in the
// camera's events (a picture added with its own button) inside it, and a library without events
// simply counts one more. A picture is new when its name was not in the previous listing; the
// pictures on the card at the first listing stay for "FLUSH". Saving goes through SavePicture,
// the download's own, so the same rules hold; the card is never erased here.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "camera/camera.h"
#include "platform/file.h"

namespace veltrop {
namespace {

// A JPEG starts with SOI and a marker; anything else (a RAW, a movie) is not for the preview.
bool LooksLikeJpeg(const std::vector<uint8_t>& bytes) {
  return bytes.size() > 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

}  // namespace

std::optional<std::chrono::milliseconds> CCamera::IdleWork() {
  if (!tether_.on) return std::nullopt;
  const auto since = std::chrono::steady_clock::now() - tether_.last_count;
  if (!tether_.due && since < tether_.wait) {
    return std::chrono::ceil<std::chrono::milliseconds>(tether_.wait - since);
  }
  tether_.due = false;
  // The look costs the whole program's CPU (the library's threads too): a card whose count is
  // dear (a mass-storage card of thousands, listed afresh each time) is looked at less often, so
  // that idle tethering stays under 1/cpu_share of a core. The first look shares the CPU with
  // the window's start, so its cost is not taken for the count's.
  const bool first = !tether_.listed;
  const std::chrono::microseconds count_cpu = TetherStep();
  tether_.wait =
      first ? tether_.period
            : std::max(tether_.period,
                       std::chrono::ceil<std::chrono::milliseconds>(count_cpu * tether_.cpu_share));
  // The wait runs from the look's end, so a slow camera is never asked back to back.
  tether_.last_count = std::chrono::steady_clock::now();
  return tether_.wait;
}

std::chrono::microseconds CCamera::TetherStep() {
  const std::clock_t before = std::clock();
  const int32_t counted = GetPictureCount();
  const std::clock_t after = std::clock();
  const std::chrono::microseconds cpu(before == static_cast<std::clock_t>(-1) || after < before
                                          ? 0
                                          : static_cast<int64_t>(after - before) * 1000000 /
                                                CLOCKS_PER_SEC);
  if (counted != 0) return cpu;  // asked again at the next look
  const int32_t count = picture_count;
  // Names are read only when something may have changed: a new count, or a picture to retry.
  if (tether_.listed && count == tether_.count && tether_.failures.empty()) return cpu;
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int32_t i = 1; i <= count; ++i) {
    char buffer[kFileNameSize] = {};
    if (GetPictureFileName(i, buffer) != 0 || std::memchr(buffer, '\0', sizeof buffer) == nullptr) {
      names.emplace_back();  // no usable name: SavePicture will refuse it, and tell why
    } else {
      names.emplace_back(buffer);
    }
  }
  std::set<std::string> known;
  for (int32_t i = 1; i <= count && !StopSignalled(); ++i) {
    const std::string& name = names[static_cast<size_t>(i - 1)];
    if (!tether_.listed || tether_.known.contains(name) || known.contains(name)) {
      known.insert(name);
      continue;
    }
    const auto failed = tether_.failures.find(name);
    const bool last_attempt =
        failed != tether_.failures.end() && failed->second + 1 >= kTetherAttempts;
    if (TetherSave(i, name, last_attempt) || ++tether_.failures[name] >= kTetherAttempts) {
      tether_.failures.erase(name);
      known.insert(name);
    }
  }
  // Pictures no longer on the card are forgotten (a failed one too), so a name the camera uses
  // again after the card was cleared is a new picture.
  std::erase_if(tether_.failures, [&names](const auto& failure) {
    return std::find(names.begin(), names.end(), failure.first) == names.end();
  });
  tether_.known = std::move(known);
  tether_.count = count;
  tether_.listed = true;
  return cpu;
}

bool CCamera::TetherSave(int32_t index, const std::string& name, bool last_attempt) {
  TetherEvent event;
  event.name = name;
  event.directory = download_directory;
  const int folder = files_->OpenFolder(download_directory.empty() ? "." : download_directory);
  bool saved = false;
  if (folder < 0) {
    event.reason = "the download folder cannot be opened";
  } else {
    SavedPicture picture;
    saved = SavePicture(index, folder, picture, event.reason);
    if (!picture.name.empty()) event.name = picture.name;
    // Its name in the folder reaches the disk too, as after a download.
    if (saved && files_->Sync(folder) != 0) {
      saved = false;
      event.reason = "the download folder could not be written to the disk";
    }
    if (saved) {
      event.file = picture.file;
      event.size = picture.size;
      ShowSavedPicture(folder, event.file);
    }
    files_->Close(folder);
  }
  event.saved = saved;
  event.gave_up = !saved && last_attempt;
  if (observer_ != nullptr && (saved || event.gave_up)) observer_->OnTethered(event);
  return saved;
}

void CCamera::ShowSavedPicture(int folder, const std::string& file) {
  {
    std::lock_guard<std::mutex> lock(preview_sink_lock_);
    if (!preview_sink_) return;
  }
  const int fd = files_->OpenRegularFile(folder, file);
  if (fd < 0) return;
  std::vector<uint8_t> bytes;
  const int64_t size = files_->FileSize(fd);
  if (size > 3 && size <= kMaxPreviewBytes) {
    bytes.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < bytes.size()) {
      const int64_t n =
          files_->ReadAt(fd, bytes.data() + done, bytes.size() - done, static_cast<int64_t>(done));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (done != bytes.size()) bytes.clear();
  }
  files_->Close(fd);
  if (!LooksLikeJpeg(bytes)) return;  // the previous picture stays shown
  std::lock_guard<std::mutex> lock(preview_sink_lock_);
  if (preview_sink_) preview_sink_(std::move(bytes));
}

}  // namespace veltrop
