/*
 * Keeps copies of the camera's own settings and of the time-lapse's progress, which readers take
 * under a mutex without a camera call. Both classes parse each finished command to see whether it
 * concerns them. For the settings it queues a full read that replaces the whole list; for the
 * time-lapse it supplies the interval, and later step events fill in the progress.
 */
#include "app/web_remote_sources.h"

#include <cmath>

#include "app/time_lapse_texts.h"
#include "vocabulary/command_parser.h"

namespace veltrop {

void CCameraSettingsCache::Refresh() {
  camera_.queue().PushFollowUp([this] { ReadAll(); });
}

std::vector<web::SettingView> CCameraSettingsCache::Settings() const {
  platform::MutexLock hold(lock_);
  return settings_;
}

void CCameraSettingsCache::OnCommandDone(const std::string& command,
                                         std::optional<int32_t> /*result*/) {
  const ParsedCommand parsed = ReadCommand(command);
  // Text that names no known command has no entry to look at. The result is ignored, so a failed
  // command also causes a new read.
  if (parsed.entry == nullptr) return;
  const Action action = parsed.entry->action;
  if (action == Action::kSetSetting || action == Action::kStepSetting || action == Action::kCall) {
    Refresh();
  }
}

void CCameraSettingsCache::ReadAll() {
  std::vector<web::SettingView> read;
  std::vector<SettingInfo> listed;
  // When the channel is missing or the listing fails, read stays empty and replaces the earlier
  // list below.
  if (camera_.settings().Available() && camera_.settings().List(&listed) == 0) {
    for (const SettingInfo& info : listed) {
      SettingValue value;
      if (camera_.settings().Get(info.name, &value) != 0) continue;
      web::SettingView view;
      view.name = info.name;
      view.label = info.label.empty() ? info.name : info.label;
      view.group = info.group;
      view.current = value.value;
      view.read_only = info.kind == SettingKind::kReadOnly || value.kind == SettingKind::kReadOnly;
      std::vector<std::string> choices = value.choices;
      if (value.kind == SettingKind::kRange && value.step > 0) {
        // A long range is offered in at most 100 places of its own steps.
        const double places = (value.high - value.low) / value.step;
        // With 250 places the stride is ceil(2.5) = 3 steps, giving 0, 3, 6 and so on; rounding up
        // to whole steps keeps each choice on the setting's own grid.
        const double stride = places > 100 ? value.step * std::ceil(places / 100) : value.step;
        // The margin of a thousandth of a stride still admits the high end when repeated adding
        // of, say, 0.1 has left v just above it.
        for (double v = value.low; v <= value.high + stride / 1000; v += stride) {
          choices.push_back(RangeNumber(v));
        }
      }
      if (choices.empty()) {
        // A text or a read-only value: shown as its one choice.
        choices.push_back(value.value);
        view.read_only = view.read_only || value.kind == SettingKind::kText;
      }
      for (const std::string& choice : choices) {
        view.choices.push_back({choice, "SET " + info.name + " " + choice});
      }
      read.push_back(std::move(view));
    }
  }
  // Locked only for the exchange, so readers never wait for the camera calls above.
  platform::MutexLock hold(lock_);
  settings_ = std::move(read);
}

web::TimeLapseView CTimeLapseWatch::TimeLapse() const {
  platform::MutexLock hold(lock_);
  return view_;
}

void CTimeLapseWatch::OnCommandDone(const std::string& command, std::optional<int32_t> result) {
  const ParsedCommand parsed = ReadCommand(command);
  if (parsed.entry == nullptr || parsed.entry->action != Action::kInterval || !result) return;
  // Started (its first picture tells the rest) or ended: the interval is known only here.
  platform::MutexLock hold(lock_);
  if (parsed.arguments[0].decimal > 0) {
    // Drops the previous run's counts and text, which is why available is set again.
    view_ = {};
    view_.available = true;
    view_.running = true;
    view_.count =
        parsed.arguments[1].kind == ArgumentKind::kInteger ? parsed.arguments[1].number : 0;
    view_.interval_seconds = parsed.arguments[0].decimal;
  }
}

void CTimeLapseWatch::OnTimeLapse(const TimeLapseEvent& event) {
  platform::MutexLock hold(lock_);
  // A refusal changes only the text; a run already under way keeps its counts.
  if (event.step == TimeLapseEvent::Step::kRefused) {
    view_.text = DescribeTimeLapse(event);
    return;
  }
  view_.running = event.step != TimeLapseEvent::Step::kEnded;
  view_.taken = event.taken;
  view_.skipped = event.skipped;
  view_.failed = event.failed;
  view_.count = event.count;
  // Cleared first, so a step without a next time leaves no old countdown. A count of 2500 becomes
  // 2.5 seconds.
  view_.next_in_seconds.reset();
  if (event.next_in && view_.running) {
    view_.next_in_seconds = static_cast<double>(event.next_in->count()) / 1000.0;
  }
  view_.text = DescribeTimeLapse(event);
}

}  // namespace veltrop
