/*
 * Checks and applies camera settings asked for by name and value, and writes the camera's own list
 * of them as text. Applying takes two passes over the wanted pairs: the first only reads and
 * gathers a line for each problem, the second writes and is reached only when the first found
 * nothing. Both functions work through the caller's CameraSettings, ask whether its channel is
 * there before they read, and report by string, where empty means success.
 */
#include "app/start_settings.h"

#include "app/outcome_texts.h"
#include "camera/operations.h"

namespace veltrop {
namespace {

std::string NoChannel() {
  SettingOutcome outcome;
  outcome.kind = SettingOutcome::Kind::kNoChannel;
  outcome.setting = "--list-settings";
  return DescribeSetting(outcome);
}

// The kind's name, followed by what may be chosen: choices "On" and "Off" add ": On | Off", a
// range adds its limits and step. Text and read-only settings have nothing to add and fall through
// to the bare name.
std::string Offered(const SettingValue& v) {
  switch (v.kind) {
    case SettingKind::kChoice:
    case SettingKind::kToggle: {
      std::string text = std::string(KindName(v.kind)) + ":";
      for (size_t i = 0; i < v.choices.size(); ++i) text += (i == 0 ? " " : " | ") + v.choices[i];
      return text;
    }
    case SettingKind::kRange:
      return "range: " + RangeNumber(v.low) + " ... " + RangeNumber(v.high) + ", step " +
             RangeNumber(v.step);
    case SettingKind::kText:
    case SettingKind::kReadOnly:
      break;
  }
  return std::string(KindName(v.kind));
}

}  // namespace

std::string ApplyStartSettings(CameraSettings& settings,
                               const std::vector<std::pair<std::string, std::string>>& wanted) {
  // First every one is checked, so that a mistake in the last leaves the camera as it was.
  std::string problems;
  for (const auto& [name, value] : wanted) {
    SettingOutcome outcome;
    outcome.setting = name;
    outcome.asked = value;
    SettingValue current;
    // Without a channel r is only a filler 0, so the channel has to be tested before r is looked
    // at.
    const int32_t r = settings.Available() ? settings.Get(name, &current) : 0;
    if (!settings.Available()) {
      outcome.kind = SettingOutcome::Kind::kNoChannel;
    } else if (r == camera_api::kNoSuchSetting) {
      outcome.kind = SettingOutcome::Kind::kUnknown;
    } else if (r < 0) {
      outcome.kind = SettingOutcome::Kind::kReadFailed;
      outcome.result = r;
    } else if (current.kind == SettingKind::kReadOnly) {
      outcome.kind = SettingOutcome::Kind::kReadOnly;
      outcome.value = current.value;
    } else if (!Offers(current, value)) {
      outcome.kind = SettingOutcome::Kind::kNotOffered;
      outcome.offered = current;
    } else {
      continue;
    }
    problems += DescribeSetting(outcome) + "\n";
  }
  if (!problems.empty()) return problems;
  // Stops at the first value that does not end as kSet, so the pairs after it are not tried.
  for (const auto& [name, value] : wanted) {
    const SettingOutcome outcome = settings.Set(name, value);
    if (outcome.kind != SettingOutcome::Kind::kSet) return DescribeSetting(outcome) + "\n";
  }
  return {};
}

std::string ListStartSettings(CameraSettings& settings, std::string* text) {
  if (!settings.Available()) return NoChannel() + "\n";
  std::vector<SettingInfo> list;
  if (const int32_t r = settings.List(&list); r < 0) {
    return "the camera did not list its settings (result " + std::to_string(r) + ")\n";
  }
  std::string lines;
  for (const SettingInfo& info : list) {
    SettingValue value;
    // A setting that cannot be read gets a line with its result code, and the listing goes on.
    if (const int32_t r = settings.Get(info.name, &value); r < 0) {
      lines += info.name + "=  [not read: result " + std::to_string(r) + "]\n";
      continue;
    }
    lines += info.name + "=" + value.value + "  [" + Offered(value) + "]\n";
  }
  *text = std::move(lines);
  return {};
}

}  // namespace veltrop
