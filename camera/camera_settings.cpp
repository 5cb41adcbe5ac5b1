/*
 * Reads a setting from the camera library, checks a requested change against what the camera
 * offers, sends it and reads the result back. Set and Step share one path: ReadForChange fetches
 * the current value or records why nothing may be sent, the caller works out the value to ask for,
 * and Send passes it on and refreshes the outcome. Both leave a copy of their outcome in last_,
 * whether or not anything was sent. The text answers of the library are parsed here, and one that
 * does not parse counts as failure -1.
 */
#include "camera/camera_settings.h"

#include <algorithm>
#include <cmath>

#include "camera/operations.h"
#include "vocabulary/command_parser.h"

namespace veltrop {
namespace {

// How far off a range's step grid a number may lie (the steps are floats in the library).
constexpr double kGridSlack = 1e-4;

// Measures the distance from the bottom in steps and accepts a number close to a whole count. With
// low -3000 and step 500, 1000 is 8 steps up and passes, while 250 is 6.5 and does not. A range
// without a positive step has no grid.
bool OnGrid(const SettingValue& s, double number) {
  if (s.step <= 0) return true;
  const double places = (number - s.low) / s.step;
  return std::fabs(places - std::round(places)) < kGridSlack;
}

}  // namespace

bool Offers(const SettingValue& setting, const std::string& value, double* number) {
  switch (setting.kind) {
    case SettingKind::kChoice:
    case SettingKind::kToggle:
      return std::find(setting.choices.begin(), setting.choices.end(), value) !=
             setting.choices.end();
    case SettingKind::kRange: {
      const std::optional<double> n = ParseDecimal(value);
      // The tolerance at the ends grows with the step but is never below 1e-4: a step of 0.5 gives
      // 0.0001, a step of 500 gives 0.05.
      const double slack = std::max(std::fabs(setting.step), 1.0) * kGridSlack;
      if (!n || *n < setting.low - slack || *n > setting.high + slack || !OnGrid(setting, *n)) {
        return false;
      }
      // A number let through by the slack just outside the range becomes the bound itself.
      if (number != nullptr) *number = std::clamp(*n, setting.low, setting.high);
      return true;
    }
    case SettingKind::kText:
      return true;
    case SettingKind::kReadOnly:
      break;
  }
  return false;
}

int32_t CameraSettings::List(std::vector<SettingInfo>* out) {
  std::string text;
  const int32_t r = library_.ListSettings(&text);
  if (r < 0) return r;
  std::optional<std::vector<SettingInfo>> settings = ParseSettingList(text);
  if (!settings) return -1;
  *out = std::move(*settings);
  return 0;
}

int32_t CameraSettings::Get(const std::string& name, SettingValue* out) {
  std::string text;
  const int32_t r = library_.GetSetting(name, &text);
  if (r < 0) return r;
  std::optional<SettingValue> value = ParseSettingValue(text);
  if (!value) return -1;
  // A toggle's choices are its two values, whatever the library listed.
  if (value->kind == SettingKind::kToggle) value->choices = {"0", "1"};
  *out = std::move(*value);
  return 0;
}

// Checks in order: channel, existence, read failure, read-only. On false, outcome already holds
// the final kind, so the caller must not send.
bool CameraSettings::ReadForChange(const std::string& name, SettingValue* current,
                                   SettingOutcome* outcome) {
  outcome->setting = name;
  if (!Available()) {
    outcome->kind = SettingOutcome::Kind::kNoChannel;
    return false;
  }
  const int32_t r = Get(name, current);
  // Tested before the general failure, so a missing setting is told as kUnknown and not as
  // kReadFailed.
  if (r == camera_api::kNoSuchSetting) {
    outcome->kind = SettingOutcome::Kind::kUnknown;
    return false;
  }
  if (r < 0) {
    outcome->kind = SettingOutcome::Kind::kReadFailed;
    outcome->result = r;
    return false;
  }
  // Filled in before any later refusal, so outcomes such as kNotOffered and kAtEnd also show the
  // current value and the choices.
  outcome->offered = *current;
  outcome->value = current->value;
  if (current->kind == SettingKind::kReadOnly) {
    outcome->kind = SettingOutcome::Kind::kReadOnly;
    return false;
  }
  return true;
}

void CameraSettings::Send(const std::string& name, SettingOutcome* outcome) {
  const int32_t r = library_.SetSetting(name, outcome->asked);
  outcome->result = r;
  // Only 0 counts as accepted; a positive answer is a refusal too.
  outcome->kind = r == 0 ? SettingOutcome::Kind::kSet : SettingOutcome::Kind::kRefused;
  // Shown as the camera took it, which may differ from what was asked (a range rounds).
  SettingValue after;
  // Read back after a refusal as well. If this read fails, an accepted change is shown as the
  // value asked for, and a refused one keeps the value read before.
  if (Get(name, &after) == 0) {
    outcome->value = after.value;
    outcome->offered = std::move(after);
  } else if (r == 0) {
    outcome->value = outcome->asked;
  }
}

SettingOutcome CameraSettings::Set(const std::string& name, const std::string& value) {
  SettingOutcome outcome;
  outcome.asked = value;
  SettingValue current;
  if (ReadForChange(name, &current, &outcome)) {
    double number = 0;
    if (!Offers(current, value, &number)) {
      outcome.kind = SettingOutcome::Kind::kNotOffered;
    } else {
      // A range's number goes as the library reads numbers ("+1" and "1.0" as "1").
      if (current.kind == SettingKind::kRange) outcome.asked = RangeNumber(number);
      Send(name, &outcome);
    }
  }
  last_ = outcome;
  return outcome;
}

SettingOutcome CameraSettings::Step(const std::string& name, int32_t steps) {
  SettingOutcome outcome;
  SettingValue current;
  if (!ReadForChange(name, &current, &outcome)) {
    last_ = outcome;
    return outcome;
  }
  if (current.kind == SettingKind::kChoice || current.kind == SettingKind::kToggle) {
    const auto at = std::find(current.choices.begin(), current.choices.end(), current.value);
    if (at == current.choices.end()) {
      outcome.kind = SettingOutcome::Kind::kNotListed;
    } else {
      // 64-bit and signed, so a negative or very large step count neither wraps nor overflows
      // before the clamp: from index 2 of 10 choices, +100 gives 9 and -100 gives 0.
      const int64_t from = at - current.choices.begin();
      const int64_t to =
          std::clamp<int64_t>(from + steps, 0, static_cast<int64_t>(current.choices.size()) - 1);
      if (to == from) {
        outcome.kind = SettingOutcome::Kind::kAtEnd;
      } else {
        outcome.asked = current.choices[static_cast<size_t>(to)];
        Send(name, &outcome);
      }
    }
  } else if (current.kind == SettingKind::kRange && current.step > 0) {
    const std::optional<double> value = ParseDecimal(current.value);
    if (!value) {
      outcome.kind = SettingOutcome::Kind::kNotListed;
    } else {
      // Whole steps from the bottom, so that the result lies on the grid.
      const double from = std::round((*value - current.low) / current.step);
      // The slack keeps the top step when float error makes the quotient fall just short, such as
      // 11.99999 for 12.
      const double last = std::floor((current.high - current.low) / current.step + kGridSlack);
      const double to = std::clamp(from + steps, 0.0, last);
      // At an end only if the value already sits on the target grid point. With low -3, high 3 and
      // step 0.5, a value of 3.2 stepped by +1 has from and to both at 12, yet 3 is still sent to
      // bring it back into the range.
      if (to == std::clamp(from, 0.0, last) &&
          std::fabs(*value - (current.low + to * current.step)) < current.step * kGridSlack) {
        outcome.kind = SettingOutcome::Kind::kAtEnd;
      } else {
        outcome.asked = RangeNumber(current.low + to * current.step);
        Send(name, &outcome);
      }
    }
  } else {
    // Text settings and ranges without a positive step end here; read-only ones were turned away
    // by ReadForChange.
    outcome.kind = SettingOutcome::Kind::kNotSteppable;
  }
  last_ = outcome;
  return outcome;
}

}  // namespace veltrop
