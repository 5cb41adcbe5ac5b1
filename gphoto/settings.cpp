// GphotoCamera: the settings, battery and zoom, through the camera's configuration widgets.
#include <gphoto2/gphoto2.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "gphoto/camera_thread.h"
#include "gphoto/gphoto_camera.h"
#include "gphoto/session.h"
#include "gphoto/setting_choices.h"

namespace veltrop::gphoto {

namespace {

// Ends of the zoom scale callers use. ZoomFromWidget and ZoomToWidget map the widget's own range
// onto it, so both must change together.
constexpr int32_t kZoomLow = 65, kZoomHigh = 195;

// Tries the names in order and stops at the first one the camera answers for. On success the
// caller owns `widget` and must free it, and `found` is the name that Write needs to send the
// widget back.
int FindWidget(Session& s, const std::vector<const char*>& names, CameraWidget** widget,
               const char** found) {
  int r = GP_ERROR_NOT_SUPPORTED;
  for (const char* name : names) {
    r = gp_camera_get_single_config(s.camera, name, widget, s.context);
    if (r >= GP_OK) {
      *found = name;
      return r;
    }
    // An I/O error ends the search at once; after other errors the next name gets its turn.
    if (IsIoError(r)) return r;
  }
  // Only the last name's error gets here. Bad parameters is taken to mean that the camera has no
  // such widget.
  return r == GP_ERROR_BAD_PARAMETERS ? GP_ERROR_NOT_SUPPORTED : r;
}

// Copies what the widget holds, text and choices included, so that the result stays valid after
// the widget is freed.
WidgetValue ReadWidget(CameraWidget* widget) {
  WidgetValue v;
  gp_widget_get_type(widget, &v.type);
  int read_only = 0;
  gp_widget_get_readonly(widget, &read_only);
  v.read_only = read_only != 0;
  switch (v.type) {
    case GP_WIDGET_TEXT:
    case GP_WIDGET_RADIO:
    case GP_WIDGET_MENU: {
      const char* text = nullptr;
      if (gp_widget_get_value(widget, &text) >= GP_OK && text != nullptr) v.text = text;
      // A text widget has no choices: libgphoto2 answers a negative count, the loop does not run
      // and the list stays empty.
      const int n = gp_widget_count_choices(widget);
      for (int i = 0; i < n; ++i) {
        const char* choice = nullptr;
        gp_widget_get_choice(widget, i, &choice);
        // A missing choice still takes its place as an empty string, so that an index here stays
        // the widget's own index.
        v.choices.emplace_back(choice != nullptr ? choice : "");
      }
      break;
    }
    case GP_WIDGET_RANGE:
      gp_widget_get_value(widget, &v.value);
      gp_widget_get_range(widget, &v.low, &v.high, &v.step);
      break;
    case GP_WIDGET_TOGGLE: {
      int on = 0;
      gp_widget_get_value(widget, &on);
      v.value = static_cast<float>(on);
      // A toggle is given two choices in this order so that a choice's index is also the toggle's
      // value, which SetChoice relies on.
      v.choices = {"Off", "On"};
      v.text = on ? "On" : "Off";
      break;
    }
    default:
      break;
  }
  return v;
}

// "87%", "87", "Full": the battery level in percent.
std::optional<int32_t> ParseBattery(const WidgetValue& v) {
  if (v.type == GP_WIDGET_RANGE) return static_cast<int32_t>(std::lround(v.value));
  const char* text = v.text.c_str();
  while (*text == ' ') ++text;
  char* end = nullptr;
  const long level = std::strtol(text, &end, 10);
  // strtol stops at the first character that is no digit, so "87%" gives 87. Without digits, or
  // with a number such as 150, the text goes on to the "full" test and then gives nothing.
  if (end != text && level >= 0 && level <= 100) return static_cast<int32_t>(level);
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "full") return 100;
  return std::nullopt;
}

// Linear from the widget's range to the zoom scale: 50 in a range of 0 to 100 gives 65 + 0.5 * 130
// = 130.
int32_t ZoomFromWidget(const WidgetValue& v) {
  // An empty range would divide by zero below.
  if (v.high <= v.low) return kZoomLow;
  const double t = (v.value - v.low) / (v.high - v.low);
  return static_cast<int32_t>(std::lround(kZoomLow + t * (kZoomHigh - kZoomLow)));
}

// The inverse of ZoomFromWidget; a zoom outside the scale is first moved to its nearer end.
float ZoomToWidget(const WidgetValue& v, int32_t zoom) {
  const double t = static_cast<double>(std::clamp(zoom, kZoomLow, kZoomHigh) - kZoomLow) /
                   (kZoomHigh - kZoomLow);
  double value = v.low + t * (v.high - v.low);
  // Steps are counted from the low end, not from zero.
  if (v.step > 0) value = v.low + std::round((value - v.low) / v.step) * v.step;
  // Rounding to a step can pass the high end: in a range of 0 to 10 with step 4, zoom 195 gives
  // 10, rounds to 12 and is brought back to 10.
  return static_cast<float>(std::clamp(value, double(v.low), double(v.high)));
}

// Reading and writing share this list and its order, so both reach the same widget.
const std::vector<const char*> kZoomWidgets = {"zoom", "focallength"};
}  // namespace

// Reads the first of `names` that the camera has.
int Read(Session& s, const std::vector<const char*>& names, WidgetValue* out) {
  BusyLogWatch watch(s);
  CameraWidget* widget = nullptr;
  const char* found = nullptr;
  const int r = FindWidget(s, names, &widget, &found);
  if (r < GP_OK) return r;
  *out = ReadWidget(widget);
  gp_widget_free(widget);
  return GP_OK;
}

// Changes the first of `names` that the camera has; `change` sets the widget's new value.
int Write(Session& s, const std::vector<const char*>& names,
          const std::function<int(CameraWidget*, const WidgetValue&)>& change) {
  BusyLogWatch watch(s);
  CameraWidget* widget = nullptr;
  const char* found = nullptr;
  int r = FindWidget(s, names, &widget, &found);
  if (r < GP_OK) return r;
  const WidgetValue current = ReadWidget(widget);
  // A read-only widget is refused before `change` is called.
  r = current.read_only ? GP_ERROR_NOT_SUPPORTED : change(widget, current);
  // Until here the new value is only in the local widget; this sends it to the camera. When
  // `change` fails, nothing is sent.
  if (r >= GP_OK) r = gp_camera_set_single_config(s.camera, found, widget, s.context);
  gp_widget_free(widget);
  return r;
}

// The position of the current text among the choices, the first one if it is there twice. Nothing
// for ranges and plain texts, whose list is empty.
std::optional<int> ChoiceIndex(const WidgetValue& v) {
  auto it = std::find(v.choices.begin(), v.choices.end(), v.text);
  if (it == v.choices.end()) return std::nullopt;
  return static_cast<int>(it - v.choices.begin());
}

// `choice` must be a valid index into `v.choices`; it is not checked here. libgphoto2 takes a
// toggle's value through a pointer to int, but a radio's or menu's as the string itself.
int SetChoice(CameraWidget* widget, const WidgetValue& v, int choice) {
  if (v.type == GP_WIDGET_TOGGLE) {
    int on = choice;
    return gp_widget_set_value(widget, &on);
  }
  if (v.type != GP_WIDGET_RADIO && v.type != GP_WIDGET_MENU) return GP_ERROR_NOT_SUPPORTED;
  return gp_widget_set_value(widget, v.choices[static_cast<size_t>(choice)].c_str());
}

int32_t GphotoCamera::GetBatteryStatus() {
  platform::MutexLock lock(mutex_);
  // Shared with the job, which may outlive a time-out and still write its result after this method
  // has returned.
  auto level = std::make_shared<int32_t>(0);
  const int32_t r = Call([level, spool = SpoolFolder()](Session& s) {
    TakeInEvents(s, spool);
    WidgetValue v;
    int rc = Read(s, {"batterylevel"}, &v);
    if (rc < GP_OK) return rc;
    auto parsed = ParseBattery(v);
    if (!parsed) return GP_ERROR_NOT_SUPPORTED;
    *level = *parsed;
    return GP_OK;
  });
  return r == 0 ? *level : r;
}

namespace {
const std::vector<const char*> kFlash = {"flashmode"};
}  // namespace

// Goes from the widget's current text to its index among the camera's choices, and from there to
// the code in the setting's rows. A text that is not among the choices counts as not supported.
int32_t GphotoCamera::GetSetting(const Setting& setting) {
  platform::MutexLock lock(mutex_);
  auto code = std::make_shared<int32_t>(0);
  // The setting is copied into the job because callers pass a temporary.
  const int32_t r = Call([setting, code](Session& s) {
    WidgetValue v;
    int rc = Read(s, setting.widgets, &v);
    if (rc < GP_OK) return rc;
    const std::optional<int> choice = ChoiceIndex(v);
    const std::optional<int32_t> found =
        choice ? CodeForChoice(setting.rows, v.choices, *choice, setting.unnamed) : std::nullopt;
    if (!found) return GP_ERROR_NOT_SUPPORTED;
    *code = *found;
    // Here the answer is the row's position instead of its code: a code found in the third row
    // gives 2.
    if (setting.reads_position) {
      const auto row =
          std::find_if(setting.rows.begin(), setting.rows.end(),
                       [&](const SettingsRow& row_of) { return row_of.value == *found; });
      *code = static_cast<int32_t>(row - setting.rows.begin());
    }
    return GP_OK;
  });
  return r == 0 ? *code : r;
}

// The way back from GetSetting: the code picks one of the choices this camera offers. A code
// without a choice fails inside Write, before anything is sent.
int32_t GphotoCamera::SetSetting(const Setting& setting, int32_t code) {
  platform::MutexLock lock(mutex_);
  return Call([setting, code](Session& s) {
    return Write(s, setting.widgets, [&](CameraWidget* w, const WidgetValue& v) {
      const std::optional<int> choice =
          ChoiceForCode(setting.rows, v.choices, code, setting.unnamed);
      return choice ? SetChoice(w, v, *choice) : GP_ERROR_NOT_SUPPORTED;
    });
  });
}

int32_t GphotoCamera::GetFlashMode() { return GetSetting({kFlash, TableRows(kFlashTable)}); }
int32_t GphotoCamera::SetFlashMode(int32_t mode) {
  // Only the two lowest bits count: 6 is taken as 2.
  return SetSetting({kFlash, TableRows(kFlashTable)}, mode & 3);
}
int32_t GphotoCamera::GetFocus() {
  // Answers a row's position, whereas SetFocus takes a row's code; the two agree only where a
  // row's code equals its position.
  return GetSetting({{"focusmode"}, TableRows(kFocusTable), /*reads_position=*/true});
}
int32_t GphotoCamera::SetFocus(int32_t code) {
  return SetSetting({{"focusmode"}, TableRows(kFocusTable)}, code);
}
int32_t GphotoCamera::GetLightSource() {
  return GetSetting({{"whitebalance"}, TableRows(kLightSourceTable)});
}
int32_t GphotoCamera::SetLightSource(int32_t code) {
  return SetSetting({{"whitebalance"}, TableRows(kLightSourceTable)}, code);
}
// A size is taken by its name only: a camera's 4000x3000 is no row's, whatever its position.
int32_t GphotoCamera::GetResolution() {
  return GetSetting({{"imagesize"}, TableRows(kResolutionTable), false, Unnamed::kNone});
}
int32_t GphotoCamera::SetResolution(int32_t code) {
  return SetSetting({{"imagesize"}, TableRows(kResolutionTable), false, Unnamed::kNone}, code);
}
int32_t GphotoCamera::GetIsoSpeedRatings() { return GetSetting({{"iso"}, TableRows(kIsoTable)}); }
int32_t GphotoCamera::SetIsoSpeedRatings(int32_t code) {
  return SetSetting({{"iso"}, TableRows(kIsoTable)}, code);
}
int32_t GphotoCamera::GetBeepMode() { return GetSetting({{"beep"}, TableRows(kBeeperTable)}); }
int32_t GphotoCamera::SetBeepMode(int32_t code) {
  return SetSetting({{"beep"}, TableRows(kBeeperTable)}, code);
}
int32_t GphotoCamera::GetAudio() { return Unsupported(); }
int32_t GphotoCamera::SetAudio(int32_t) { return Unsupported(); }
int32_t GphotoCamera::GetColorMode() {
  return GetSetting({{"colormode"}, TableRows(kColourTable)});
}
int32_t GphotoCamera::SetColorMode(int32_t code) {
  return SetSetting({{"colormode"}, TableRows(kColourTable)}, code);
}
int32_t GphotoCamera::GetSharpness() {
  return GetSetting({{"sharpness"}, TableRows(kSharpnessTable)});
}

// No table is involved: the answer is the choice's index in the camera's own list, so the same
// number can mean different qualities on different cameras.
int32_t GphotoCamera::GetCompression() {
  platform::MutexLock lock(mutex_);
  auto code = std::make_shared<int32_t>(0);
  const int32_t r = Call([code](Session& s) {
    WidgetValue v;
    int rc = Read(s, {"imagequality", "imageformat"}, &v);
    if (rc < GP_OK) return rc;
    const std::optional<int> choice = ChoiceIndex(v);
    if (!choice) return GP_ERROR_NOT_SUPPORTED;
    *code = *choice;
    return GP_OK;
  });
  return r == 0 ? *code : r;
}

// A range gives its rounded value and a toggle 0 or 1; for other kinds it is the index of the
// current choice.
int32_t GphotoCamera::GetDigitalZoom() {
  platform::MutexLock lock(mutex_);
  auto value = std::make_shared<int32_t>(0);
  const int32_t r = Call([value](Session& s) {
    WidgetValue v;
    int rc = Read(s, {"digitalzoom"}, &v);
    if (rc < GP_OK) return rc;
    if (v.type == GP_WIDGET_RANGE || v.type == GP_WIDGET_TOGGLE) {
      *value = static_cast<int32_t>(std::lround(v.value));
    } else {
      const std::optional<int> choice = ChoiceIndex(v);
      if (!choice) return GP_ERROR_NOT_SUPPORTED;
      *value = *choice;
    }
    return GP_OK;
  });
  return r == 0 ? *value : r;
}

// `record` needs room for two numbers: the zoom on the 65 to 195 scale, then the widget's own
// value, rounded. On failure it is left untouched.
int32_t GphotoCamera::GetFocalLength(int32_t* record) {
  platform::MutexLock lock(mutex_);
  auto value = std::make_shared<WidgetValue>();
  const int32_t r = Call([value](Session& s) {
    const int rc = Read(s, kZoomWidgets, value.get());
    // Only a range has the bounds that the conversion needs.
    return rc < GP_OK ? rc : value->type == GP_WIDGET_RANGE ? GP_OK : GP_ERROR_NOT_SUPPORTED;
  });
  if (r != 0) return r;
  record[0] = ZoomFromWidget(*value);
  record[1] = static_cast<int32_t>(std::lround(value->value));
  return 0;
}

int32_t GphotoCamera::SetFocalLength(const int32_t* record) {
  platform::MutexLock lock(mutex_);
  // Taken out before the job starts, which then never touches the caller's record. The record's
  // second number is not used.
  const int32_t zoom = record[0];
  return Call([zoom](Session& s) {
    return Write(s, kZoomWidgets, [zoom](CameraWidget* w, const WidgetValue& v) {
      if (v.type != GP_WIDGET_RANGE) return GP_ERROR_NOT_SUPPORTED;
      const float value = ZoomToWidget(v, zoom);
      return gp_widget_set_value(w, &value);
    });
  });
}

}  // namespace veltrop::gphoto
