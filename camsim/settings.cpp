// The simulated camera's settings channel (Veltrop_list_settings, _get_setting, _set_setting):
// a few settings of its own, and iso, whitebalance and batterylevel over the state the 45
// operations use, so that either way of setting them reads back alike.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "camera/operations.h"
#include "camsim/camsim.h"
#include "camsim/state.h"

namespace camsim {
namespace internal {
namespace {

constexpr int32_t kNoSuchSetting = veltrop::camera_api::kNoSuchSetting;
constexpr int32_t kBadValue = -2;

// One setting of the channel. Its choices are compared letter for letter, and where code is set
// their order is part of the camera's data: a choice put in the middle would shift the meaning of
// the codes after it.
struct Definition {
  const char* name;
  const char* label;
  const char* group;
  const char* kind;  // as the listing names it
  std::vector<std::string> choices;
  // Where a setting of the 45 keeps its value: the code is the choice's position. Empty for a
  // setting of its own.
  const char* code = "";
};

const std::vector<Definition>& Definitions() {
  // Built once and not changed afterwards, so the pointers that Find() returns stay valid while
  // the program runs.
  static const std::vector<Definition> definitions = {
      {"f-number",
       "Aperture",
       "Capture Settings",
       "choice",
       {"f/2.8", "f/3.2", "f/3.5", "f/4", "f/4.5", "f/5", "f/5.6", "f/6.3", "f/7.1", "f/8", "f/9",
        "f/10", "f/11", "f/13", "f/14", "f/16"}},
      {"shutterspeed",
       "Shutter Speed",
       "Capture Settings",
       "choice",
       {"1/4000 s", "1/3200 s", "1/2500 s", "1/2000 s", "1/1600 s", "1/1250 s", "1/1000 s",
        "1/800 s",  "1/640 s",  "1/500 s",  "1/400 s",  "1/320 s",  "1/250 s",  "1/200 s",
        "1/160 s",  "1/125 s",  "1/100 s",  "1/80 s",   "1/60 s",   "1/50 s",   "1/40 s",
        "1/30 s",   "1/25 s",   "1/20 s",   "1/15 s",   "1/13 s",   "1/10 s",   "1/8 s",
        "1/6 s",    "1/5 s",    "1/4 s",    "0.3 s",    "0.4 s",    "0.5 s",    "0.6 s",
        "0.8 s",    "1 s",      "1.3 s",    "1.6 s",    "2 s",      "2.5 s",    "3.2 s",
        "4 s",      "5 s",      "6 s",      "8 s",      "10 s",     "13 s",     "15 s",
        "20 s",     "25 s",     "30 s"}},
      {"exposurecompensation",
       "Exposure Compensation",
       "Capture Settings",
       "choice",
       {"-3", "-2.667", "-2.333", "-2", "-1.667", "-1.333", "-1", "-0.667", "-0.333", "0", "0.333",
        "0.667", "1", "1.333", "1.667", "2", "2.333", "2.667", "3"}},
      {"iso", "ISO Speed", "Capture Settings", "choice", {"Auto", "100", "200", "400"}, "iso"},
      {"whitebalance",
       "WhiteBalance",
       "Capture Settings",
       "choice",
       {"Auto", "Daylight", "Overcast", "Tungsten", "Fluorescent", "Flash", "White preset"},
       "light_source"},
      {"batterylevel", "Battery Level", "Camera Status Information", "read-only", {}, "battery"},
  };
  return definitions;
}

const Definition* Find(std::string_view name) {
  for (const Definition& d : Definitions()) {
    if (d.name == name) return &d;
  }
  return nullptr;
}

bool ReadOnly(const Definition& d) { return std::strcmp(d.kind, "read-only") == 0; }

// Gives the value as the channel shows it: battery 42 reads "42%", light_source 3 reads
// "Tungsten". The caller holds the camera's lock; the state is not const because [] adds a missing
// key.
std::string ValueOf(CameraState& state, const Definition& d) {
  // Comes first because a read-only setting has no choices: further down, battery 42 would show as
  // a bare 42.
  if (ReadOnly(d)) return std::to_string(state.values[d.code]) + "%";
  if (*d.code == '\0') return state.setting_values[d.name];
  const int32_t code = state.values[d.code];
  // A code no choice stands for shows as itself, as the camera holds it.
  if (code < 0 || static_cast<size_t>(code) >= d.choices.size()) return std::to_string(code);
  return d.choices[static_cast<size_t>(code)];
}

// Copies `text` with its NUL when it fits; the text's length either way.
int32_t Hand(const std::string& text, char* buffer, int32_t size) {
  // The NUL needs a byte too: 10 characters fit in a size of 11 but not of 10. The size > 0 test
  // keeps a negative size from turning into a huge unsigned one.
  if (size > 0 && text.size() < static_cast<size_t>(size)) {
    std::memcpy(buffer, text.c_str(), text.size() + 1);
  }
  return static_cast<int32_t>(text.size());
}

}  // namespace

// Shared by scenario lines, the exported operation and the tests. It returns false and leaves the
// state alone for an unknown name, a read-only setting or a value outside the choices. The caller
// holds the camera's lock where other threads can reach the state.
bool SetSettingValue(CameraState& state, std::string_view name, std::string_view value) {
  const Definition* d = Find(name);
  if (d == nullptr || ReadOnly(*d)) return false;
  const auto at = std::find(d->choices.begin(), d->choices.end(), value);
  if (at == d->choices.end()) return false;
  if (*d->code == '\0') {
    state.setting_values[d->name] = std::string(value);
  } else {
    // iso "200" stands third and is stored as code 2, which is what Cam_get_iso_speed_ratings then
    // reads.
    state.values[d->code] = static_cast<int32_t>(at - d->choices.begin());
  }
  return true;
}

void DefaultSettingValues(CameraState& state) {
  // iso, whitebalance and batterylevel are absent because their values live in state.values.
  state.setting_values = {
      {"f-number", "f/4"}, {"shutterspeed", "1/125 s"}, {"exposurecompensation", "0"}};
}

}  // namespace internal

namespace ops {

using internal::CameraState;

int32_t ListSettings(char* buffer, int32_t size) {
  return internal::Perform("list_settings", {internal::kBuf}, [&](CameraState&) {
    std::string text;
    for (const internal::Definition& d : internal::Definitions()) {
      // One line per setting with its fields separated by tabs, so none of these texts may contain
      // a tab or a newline.
      text += std::string(d.name) + '\t' + d.label + '\t' + d.group + '\t' + d.kind + '\n';
    }
    return internal::Hand(text, buffer, size);
  });
}

int32_t GetSetting(const char* name, char* buffer, int32_t size) {
  return internal::Perform(
      "get_setting", {internal::Text(name), internal::kBuf}, [&](CameraState& state) {
        const internal::Definition* d = internal::Find(name);
        if (d == nullptr) return internal::kNoSuchSetting;
        // A fresh camera answers iso with the lines choice, Auto, Auto, 100, 200, 400: the kind,
        // the current value, then the choices. That is 29 characters, so the buffer needs 30.
        std::string text = std::string(d->kind) + '\n' + internal::ValueOf(state, *d) + '\n';
        for (const std::string& choice : d->choices) text += choice + '\n';
        return internal::Hand(text, buffer, size);
      });
}

int32_t SetSetting(const char* name, const char* value) {
  return internal::Perform(
      "set_setting", {internal::Text(name), internal::Text(value)}, [&](CameraState& state) {
        const internal::Definition* d = internal::Find(name);
        // Checked here because SetSettingValue() answers false for every refusal and could not
        // tell a wrong name from a wrong value.
        if (d == nullptr || internal::ReadOnly(*d)) return internal::kNoSuchSetting;
        return internal::SetSettingValue(state, name, value) ? 0 : internal::kBadValue;
      });
}

}  // namespace ops

// Takes the lock itself instead of going through Perform(), so it leaves no log line and meets no
// forced failure or delay.
std::optional<std::string> GetSetting(std::string_view name) {
  internal::Camera& camera = internal::Camera::Instance();
  veltrop::platform::MutexLock lock(camera.mu);
  const internal::Definition* d = internal::Find(name);
  if (d == nullptr) return std::nullopt;
  return internal::ValueOf(camera.state, *d);
}

bool SetSetting(std::string_view name, std::string_view value) {
  internal::Camera& camera = internal::Camera::Instance();
  veltrop::platform::MutexLock lock(camera.mu);
  return internal::SetSettingValue(camera.state, name, value);
}

}  // namespace camsim
