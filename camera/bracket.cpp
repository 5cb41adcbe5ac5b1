// Bracket: the plan is made once, from the value the camera holds at the command, so every
// picture's exposure is relative to the same starting point and the same value is put back.
#include "camera/bracket.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace veltrop {
namespace {

// Inclusive limit, in EV: Command accepts a step of exactly 5.
constexpr double kMaxStep = 5;

// "-0.333", "+1", "1/3", "-1 1/3" is not one: a number, or a plain fraction.
std::optional<double> Number(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  // strtod stops at the first character it cannot use, so for "1/3" it reads 1 and leaves end on
  // the slash; the divisor is then read from the character after it.
  const double value = std::strtod(begin, &end);
  if (end == begin || !std::isfinite(value)) return std::nullopt;
  if (*end == '/') {
    char* rest = nullptr;
    const double below = std::strtod(end + 1, &rest);
    if (rest == end + 1 || below == 0 || !std::isfinite(below)) return std::nullopt;
    return value / below;
  }
  return value;
}

// A shutter speed's time in seconds: "1/125 s", "0.0080s", "30 s"; nullopt for "Bulb" and the
// like.
std::optional<double> Seconds(std::string text) {
  while (!text.empty() && (text.back() == 's' || text.back() == ' ')) text.pop_back();
  const std::optional<double> seconds = Number(text);
  // Plan takes the logarithm of this time, which needs a value above zero.
  if (!seconds || *seconds <= 0) return std::nullopt;
  return seconds;
}

}  // namespace

Bracket::Bracket(CameraCalls& calls, CameraSettings& settings, CameraListeners& listeners)
    : calls_(calls), settings_(settings), listeners_(listeners) {}

// Builds the values from the lowest exposure to the highest, the current one in the middle. With
// count 3 and step 1, k runs -1, 0, 1; from "1/125" the targets are log2(0.008) = -6.97 less one,
// itself and plus one, which pick 1/250, 1/125 and 1/60 where the camera lists them. An empty plan
// means that the current value or every choice was unreadable.
std::vector<std::string> Bracket::Plan(const SettingValue& setting, bool shutter, int32_t count,
                                       double step) {
  const auto read = [shutter](const std::string& text) {
    const std::optional<double> v = shutter ? Seconds(text) : Number(text);
    // Times compare as stops: the logarithm of the time.
    return v && shutter ? std::optional<double>(std::log2(*v)) : v;
  };
  const std::optional<double> current = read(setting.value);
  if (!current) return {};
  std::vector<std::string> plan;
  for (int32_t k = -(count / 2); k <= count / 2; ++k) {
    const double target = *current + k * step;
    // A range has no list to search, so the target is clamped and then snapped to the grid that
    // starts at low: with low -2 and step 0.5, a target of 0.7 gives round(5.4) = 5 steps, which
    // is 0.5. Targets past a limit repeat it, so the plan keeps its length.
    if (setting.kind == SettingKind::kRange && !shutter) {
      double value = std::min(std::max(target, setting.low), setting.high);
      if (setting.step > 0) {
        value = setting.low + std::round((value - setting.low) / setting.step) * setting.step;
      }
      plan.push_back(RangeNumber(value));
      continue;
    }
    const std::string* nearest = nullptr;
    double distance = std::numeric_limits<double>::infinity();
    for (const std::string& choice : setting.choices) {
      const std::optional<double> v = read(choice);
      // Choices that do not read, such as "Bulb", are passed over. The strict comparison keeps the
      // earlier of two equally near choices.
      if (v && std::fabs(*v - target) < distance) {
        distance = std::fabs(*v - target);
        nearest = &choice;
      }
    }
    if (nearest == nullptr) return {};
    plan.push_back(*nearest);
  }
  return plan;
}

// Only checks and plans; the pictures are taken by later calls to Run. Each refusal is reported to
// the listeners before nullopt is returned.
std::optional<int32_t> Bracket::Command(int32_t count, double step) {
  // Must come first: the steps below overwrite setting_ and plan_, which a running bracket still
  // uses.
  if (running_) {
    Refuse("a bracket is running already");
    return std::nullopt;
  }
  if (count < 1 || count % 2 == 0 || count > kMaxCount) {
    Refuse("the count must be an odd number from 1 to 15");
    return std::nullopt;
  }
  if (!std::isfinite(step) || step <= 0 || step > kMaxStep) {
    Refuse("the step must be above 0 and at most 5 EV");
    return std::nullopt;
  }
  if (!settings_.Available()) {
    Refuse("this camera offers no exposure settings to bracket with");
    return std::nullopt;
  }
  SettingValue program;
  // A failed read of the program counts as not manual, so exposure compensation is used.
  const bool manual = settings_.Get("expprogram", &program) == 0 && program.value == "M";
  setting_ = manual ? "shutterspeed" : "exposurecompensation";
  SettingValue current;
  if (settings_.Get(setting_, &current) != 0) {
    Refuse("the camera offers no " + setting_ + " setting");
    return std::nullopt;
  }
  plan_ = Plan(current, manual, count, step);
  if (plan_.empty()) {
    Refuse("the camera's " + setting_ + " \"" + current.value + "\" does not read as a number");
    return std::nullopt;
  }
  // The camera's own text is kept, not the parsed number, so End sends back exactly what was read.
  original_ = current.value;
  running_ = true;
  next_ = 0;
  taken_ = failed_ = 0;
  return 0;
}

std::optional<SchedulerClock::duration> Bracket::DueIn(SchedulerClock::time_point /*now*/) {
  if (!running_) return std::nullopt;
  // Due at once for as long as pictures remain.
  return SchedulerClock::duration::zero();
}

// Takes one picture per call and needs a running bracket, since next_ must index into plan_.
void Bracket::Run(SchedulerClock::time_point /*now*/) {
  BracketEvent event;
  event.picture = static_cast<int32_t>(next_ + 1);
  event.count = static_cast<int32_t>(plan_.size());
  event.setting = setting_;
  event.value = plan_[next_];
  const SettingOutcome set = settings_.Set(setting_, plan_[next_]);
  // A value the camera does not take costs only its own picture: nothing is shot at the wrong
  // exposure, and the bracket moves on to the next value.
  if (set.kind != SettingOutcome::Kind::kSet) {
    ++failed_;
    event.step = BracketEvent::Step::kFailed;
    event.reason = "the camera did not take " + setting_ + " " + plan_[next_];
  } else {
    calls_.TakePic();
    const int32_t capture = calls_.LastTake().capture;
    if (capture == 0) {
      ++taken_;
      event.step = BracketEvent::Step::kTaken;
    } else {
      ++failed_;
      event.step = BracketEvent::Step::kFailed;
      event.reason = "the camera refused the picture (result " + std::to_string(capture) + ")";
    }
  }
  event.taken = taken_;
  event.failed = failed_;
  listeners_.OnBracket(event);
  // The last picture's event has gone out by now, so listeners hear of it before the end.
  if (++next_ == plan_.size()) End();
}

void Bracket::Refuse(std::string reason) {
  BracketEvent event;
  event.step = BracketEvent::Step::kRefused;
  event.reason = std::move(reason);
  listeners_.OnBracket(event);
}

void Bracket::End() {
  // Cleared before the listeners are told, so a Command given from their callback is not refused
  // as already running.
  running_ = false;
  BracketEvent event;
  event.step = BracketEvent::Step::kEnded;
  event.count = static_cast<int32_t>(plan_.size());
  event.picture = static_cast<int32_t>(next_);
  event.taken = taken_;
  event.failed = failed_;
  event.setting = setting_;
  // Put back whatever happened to the pictures.
  const SettingOutcome back = settings_.Set(setting_, original_);
  event.value = back.kind == SettingOutcome::Kind::kSet ? back.value : original_;
  if (back.kind != SettingOutcome::Kind::kSet) {
    event.reason = "it could not be put back to " + original_;
  }
  listeners_.OnBracket(event);
}

}  // namespace veltrop
