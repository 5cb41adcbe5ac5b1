#include "ui/window_mailbox.h"

#include <algorithm>
#include <utility>

namespace veltrop::ui {
namespace {

// A report that a newer one of its kind makes moot: the line shows only the newest anyway.
bool Superseded(const StatusReport& pending, const StatusReport& newer) {
  using Kind = StatusReport::Kind;
  if (pending.kind != newer.kind) return false;
  return pending.kind == Kind::kProgress || pending.kind == Kind::kBrief ||
         pending.text == newer.text;
}

}  // namespace

bool WindowMailbox::Schedule() {
  const bool first = !scheduled_;
  scheduled_ = true;
  return first;
}

bool WindowMailbox::PostBlink(int led_id, uint32_t ms) {
  platform::MutexLock lock(mu_);
  uint32_t& pending = mail_.blinks[led_id];
  pending = std::max(pending, ms);
  return Schedule();
}

bool WindowMailbox::PostStatus(const StatusReport& report) {
  platform::MutexLock lock(mu_);
  std::vector<StatusReport>& reports = mail_.reports;
  std::erase_if(reports, [&](const StatusReport& pending) { return Superseded(pending, report); });
  if (reports.size() >= kMaxPendingReports) reports.erase(reports.begin());
  reports.push_back(report);
  return Schedule();
}

bool WindowMailbox::PostLearnEnd(LearnDialogHandle dialog, int result) {
  platform::MutexLock lock(mu_);
  // One per dialog, so that a request for a stale dialog never displaces the open one's.
  std::vector<LearnEnd>& ends = mail_.learn_ends;
  std::erase_if(ends, [&](const LearnEnd& pending) { return pending.dialog == dialog; });
  if (ends.size() >= kMaxPendingLearnEnds) ends.erase(ends.begin());
  ends.push_back(LearnEnd{dialog, result});
  return Schedule();
}

bool WindowMailbox::PostSettingsRefill() {
  platform::MutexLock lock(mu_);
  mail_.refill_settings = true;
  return Schedule();
}

bool WindowMailbox::PostCountsRefresh() {
  platform::MutexLock lock(mu_);
  mail_.refresh_counts = true;
  return Schedule();
}

WindowMailbox::Mail WindowMailbox::Take() {
  platform::MutexLock lock(mu_);
  scheduled_ = false;
  return std::exchange(mail_, Mail{});
}

}  // namespace veltrop::ui
