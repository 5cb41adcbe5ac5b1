// Tethering: a picture is new when its name was not in the previous listing; the pictures on
// the card at the first listing stay for "FLUSH". Saving goes through Downloader::SavePicture,
// the download's own, so the same rules hold; the card is never erased here.
#include "camera/tethering.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"

namespace veltrop {
namespace {

// A JPEG starts with SOI and a marker; anything else (a RAW, a movie) is not for the preview.
bool LooksLikeJpeg(const std::vector<uint8_t>& bytes) {
  return bytes.size() > 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

}  // namespace

std::chrono::microseconds Tethering::ProcessCpuTime() {
  const std::clock_t now = std::clock();
  if (now == static_cast<std::clock_t>(-1)) return std::chrono::microseconds(-1);
  return std::chrono::microseconds(static_cast<int64_t>(now) * 1000000 / CLOCKS_PER_SEC);
}

Tethering::Tethering(CameraCalls& calls, StateCache& cache, Downloader& downloader,
                     const CameraQueue& queue, PreviewSlot& preview, CameraListeners& listeners,
                     ClockFn clock, CpuClock cpu)
    : calls_(calls),
      cache_(cache),
      downloader_(downloader),
      queue_(queue),
      preview_(preview),
      listeners_(listeners),
      clock_(std::move(clock)),
      cpu_(std::move(cpu)) {}

void Tethering::Set(bool on, std::chrono::milliseconds period, int cpu_share) {
  on_ = on;
  period_ = period;
  cpu_share_ = cpu_share;
}

void Tethering::EndWait() {
  // Under the lock the only library call in progress can be the wait itself: nothing else is
  // ever cancelled.
  platform::MutexLock lock(wait_mutex_);
  if (waiting_) calls_.EndWait();
}

bool Tethering::Waiting() const {
  return events_ && !event_failed_ && listed_ && calls_.CanWaitForEvents();
}

std::optional<SchedulerClock::duration> Tethering::DueIn(SchedulerClock::time_point now) {
  if (!on_) return std::nullopt;
  // A picture just taken is saved as soon as the queue is empty, not a period later.
  if (due_ || calls_.TakeCount() != takes_seen_ || Waiting()) {
    return SchedulerClock::duration::zero();
  }
  return wait_ - (now - last_count_);
}

void Tethering::Run(SchedulerClock::time_point /*now*/) {
  const bool taken = calls_.TakeCount() != takes_seen_;
  if (!due_ && !taken && Waiting()) {
    std::chrono::milliseconds wait = kEventWait;
    if (others_due_) {
      if (const auto others = others_due_(clock_())) {
        wait = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(*others), kShortestEventWait,
                          kEventWait);
      }
    }
    {
      platform::MutexLock lock(wait_mutex_);
      waiting_ = true;
    }
    const int32_t announced = calls_.WaitForEvents(static_cast<int32_t>(wait.count()));
    {
      platform::MutexLock lock(wait_mutex_);
      waiting_ = false;
    }
    if (announced < 0) {
      // No events from this camera (-6), or the wait failed: counted at the period from now
      // on, or until that count.
      if (announced == kNoEvents) events_ = false;
      event_failed_ = true;
      wait_ = period_;
      last_count_ = clock_();
      return;
    }
    // A picture that failed to save is tried again at the period, as when counting.
    if (announced == 0 && (failures_.empty() || clock_() - last_count_ < wait_)) return;
  }
  event_failed_ = false;
  due_ = false;
  takes_seen_ = calls_.TakeCount();
  // The look costs the whole program's CPU (the library's threads too): a card whose count is
  // dear (a mass-storage card of thousands, listed afresh each time) is looked at less often, so
  // that idle tethering stays under 1/cpu_share of a core. The first look shares the CPU with
  // the window's start, so its cost is not taken for the count's.
  const bool first = !listed_;
  const std::chrono::microseconds count_cpu = Step();
  wait_ = first ? period_
                : std::max(period_,
                           std::chrono::ceil<std::chrono::milliseconds>(count_cpu * cpu_share_));
  // The wait runs from the look's end, so a slow camera is never asked back to back.
  last_count_ = clock_();
}

std::chrono::microseconds Tethering::Step() {
  const std::chrono::microseconds before = cpu_();
  const int32_t counted = calls_.GetPictureCount();
  const std::chrono::microseconds after = cpu_();
  const std::chrono::microseconds cpu =
      before.count() < 0 || after < before ? std::chrono::microseconds(0) : after - before;
  if (counted != 0) return cpu;  // asked again at the next look
  const int32_t count = cache_.Get(StateCache::Number::kPictureCount);
  // Names are read only when something may have changed: a new count, or a picture to retry.
  if (listed_ && count == count_ && failures_.empty()) return cpu;
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int32_t i = 1; i <= count; ++i) {
    char buffer[CameraCalls::kFileNameSize] = {};
    if (calls_.GetPictureFileName(i, buffer) != 0 ||
        std::memchr(buffer, '\0', sizeof buffer) == nullptr) {
      names.emplace_back();  // no usable name: SavePicture will refuse it, and tell why
    } else {
      names.emplace_back(buffer);
    }
  }
  std::set<std::string> known;
  for (int32_t i = 1; i <= count && !queue_.StopSignalled(); ++i) {
    const std::string& name = names[static_cast<size_t>(i - 1)];
    if (!listed_ || known_.contains(name) || known.contains(name)) {
      known.insert(name);
      continue;
    }
    const auto failed = failures_.find(name);
    const bool last_attempt = failed != failures_.end() && failed->second + 1 >= kAttempts;
    if (Save(i, name, last_attempt) || ++failures_[name] >= kAttempts) {
      failures_.erase(name);
      known.insert(name);
    }
  }
  // Pictures no longer on the card are forgotten (a failed one too), so a name the camera uses
  // again after the card was cleared is a new picture.
  std::erase_if(failures_, [&names](const auto& failure) {
    return std::find(names.begin(), names.end(), failure.first) == names.end();
  });
  known_ = std::move(known);
  count_ = count;
  listed_ = true;
  return cpu;
}

bool Tethering::Save(int32_t index, const std::string& name, bool last_attempt) {
  TetherEvent event;
  event.name = name;
  const std::string& directory = downloader_.DownloadDirectory();
  event.directory = directory;
  platform::FileSystem& files = downloader_.files();
  const int folder = files.OpenFolder(directory.empty() ? "." : directory);
  bool saved = false;
  if (folder < 0) {
    event.reason = "the download folder cannot be opened";
  } else {
    Downloader::SavedPicture picture;
    saved = downloader_.SavePicture(index, folder, picture, event.reason);
    if (!picture.name.empty()) event.name = picture.name;
    // Its name in the folder reaches the disk too, as after a download.
    if (saved && files.Sync(folder) != 0) {
      saved = false;
      event.reason = "the download folder could not be written to the disk";
    }
    if (saved) {
      event.file = picture.file;
      event.size = picture.size;
      ShowSavedPicture(folder, event.file);
    }
    files.Close(folder);
  }
  event.saved = saved;
  event.gave_up = !saved && last_attempt;
  if (saved || event.gave_up) listeners_.OnTethered(event);
  return saved;
}

void Tethering::ShowSavedPicture(int folder, const std::string& file) {
  if (!preview_.HasSink()) return;
  platform::FileSystem& files = downloader_.files();
  const int fd = files.OpenRegularFile(folder, file);
  if (fd < 0) return;
  std::vector<uint8_t> bytes;
  const int64_t size = files.FileSize(fd);
  if (size > 3 && size <= CameraCalls::kMaxPreviewBytes) {
    bytes.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < bytes.size()) {
      const int64_t n =
          files.ReadAt(fd, bytes.data() + done, bytes.size() - done, static_cast<int64_t>(done));
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (done != bytes.size()) bytes.clear();
  }
  files.Close(fd);
  if (!LooksLikeJpeg(bytes)) return;  // the previous picture stays shown
  preview_.Deliver(std::move(bytes));
}

}  // namespace veltrop
