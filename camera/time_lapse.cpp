// TimeLapse: due times are computed from the first picture, never from the one before, so a late
// picture delays only itself.
#include "camera/time_lapse.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

#include "platform/free_space.h"

namespace veltrop {
namespace {

// The longest interval: a day, which keeps every slot's time far inside the clock's range.
constexpr double kMaxSeconds = 86400;

}  // namespace

TimeLapse::TimeLapse(CameraCalls& calls, StateCache& cache, CameraListeners& listeners,
                     DiskFolderFn disk_folder, ClockFn clock, FreeBytesFn free_bytes)
    : calls_(calls),
      cache_(cache),
      listeners_(listeners),
      disk_folder_(std::move(disk_folder)),
      clock_(std::move(clock)),
      free_bytes_(free_bytes ? std::move(free_bytes) : FreeBytesFn(platform::FreeBytes)),
      sleep_([](SchedulerClock::duration d) { std::this_thread::sleep_for(d); }) {}

std::optional<int32_t> TimeLapse::Command(double seconds, std::optional<int32_t> count) {
  if (seconds == 0) {
    if (!running_) return std::nullopt;
    End("stopped");
    return 0;
  }
  TimeLapseEvent refused;
  refused.step = TimeLapseEvent::Step::kRefused;
  if (!std::isfinite(seconds) || seconds < kMinSeconds || seconds > kMaxSeconds) {
    refused.reason = "the interval must be from 0.5 to 86400 seconds";
  } else if (count && *count < 1) {
    refused.reason = "the count must be at least 1";
  }
  if (!refused.reason.empty()) {
    listeners_.OnTimeLapse(refused);
    return std::nullopt;
  }
  if (running_) End("a new time-lapse replaced it");
  running_ = true;
  started_ = false;
  interval_ =
      std::chrono::duration_cast<SchedulerClock::duration>(std::chrono::duration<double>(seconds));
  count_ = count.value_or(0);
  slot_ = 0;
  taken_ = skipped_ = failed_ = 0;
  largest_picture_ = 0;
  return 0;
}

std::optional<SchedulerClock::duration> TimeLapse::DueIn(SchedulerClock::time_point now) {
  if (!running_) return std::nullopt;
  if (!started_) return SchedulerClock::duration::zero();
  return DueAt(slot_) - now - kLead;
}

SchedulerClock::time_point TimeLapse::DueAt(int32_t slot) const {
  return first_ + slot * interval_;
}

void TimeLapse::Run(SchedulerClock::time_point now) {
  if (started_) {
    // A slot whose turn came too late is skipped: a picture then would bunch with the next one.
    while (!Last(slot_) && now - DueAt(slot_) > kMaxLateness) {
      ++skipped_;
      ++slot_;
      Tell(TimeLapseEvent::Step::kSkipped, slot_);
    }
    if (Last(slot_)) {
      End("all " + std::to_string(count_) + " pictures are done");
      return;
    }
    const SchedulerClock::duration early = DueAt(slot_) - now;
    if (early > kLead) return;  // the next slot is still to come
    // Woken within the lead: the rest is slept here, to the microsecond rather than the
    // millisecond of the worker's wait.
    if (early > SchedulerClock::duration::zero()) sleep_(early);
  } else {
    // The first picture's checks read what the camera holds now, not what it held at start-up.
    calls_.GetBatteryStatus();
    calls_.GetRemainingCount();
  }
  if (std::string why = StopReason(); !why.empty()) {
    End(std::move(why));
    return;
  }
  if (!started_) {
    started_ = true;
    first_ = clock_();
  }
  calls_.TakePic();
  const int32_t capture = calls_.LastTake().capture;
  ++slot_;
  if (capture == 0) {
    ++taken_;
  } else {
    ++failed_;
  }
  // What the next picture's checks need, read after this one and so never delaying a picture.
  calls_.GetBatteryStatus();
  calls_.GetRemainingCount();
  if (capture == 0 && !disk_folder_().empty()) {
    const int32_t size = calls_.GetPictureSize(cache_.Get(StateCache::Number::kPictureCount));
    largest_picture_ = std::max<int64_t>(largest_picture_, size);
  }
  Tell(capture == 0 ? TimeLapseEvent::Step::kTaken : TimeLapseEvent::Step::kFailed, slot_, capture);
  if (Last(slot_)) End("all " + std::to_string(count_) + " pictures are done");
}

std::string TimeLapse::StopReason() {
  const int32_t battery = cache_.Get(StateCache::Number::kBattery);
  if (battery >= 0 && battery < kMinBattery) return "the battery is under 10 %";
  // A failed read is negative: unknown, which stops nothing.
  if (cache_.Get(StateCache::Number::kRemainingCount) == 0) return "the card is full";
  const std::string folder = disk_folder_();
  if (!folder.empty()) {
    const int64_t free = free_bytes_(folder);
    const int64_t picture = largest_picture_ > 0 ? largest_picture_ : kDefaultPictureBytes;
    // Room for the picture about to be taken and the one still being saved.
    if (free >= 0 && free < 2 * picture) return "the download folder's disk is full";
  }
  return {};
}

void TimeLapse::End(std::string reason) {
  running_ = false;
  TimeLapseEvent event;
  event.step = TimeLapseEvent::Step::kEnded;
  event.picture = slot_;
  event.count = count_;
  event.taken = taken_;
  event.skipped = skipped_;
  event.failed = failed_;
  event.reason = std::move(reason);
  listeners_.OnTimeLapse(event);
}

void TimeLapse::Tell(TimeLapseEvent::Step step, int32_t picture, int32_t result) {
  TimeLapseEvent event;
  event.step = step;
  event.picture = picture;
  event.count = count_;
  event.result = result;
  event.taken = taken_;
  event.skipped = skipped_;
  event.failed = failed_;
  if (!Last(slot_)) {
    event.next_in = std::max(std::chrono::milliseconds(0),
                             std::chrono::ceil<std::chrono::milliseconds>(DueAt(slot_) - clock_()));
  }
  listeners_.OnTimeLapse(event);
}

}  // namespace veltrop
