// GphotoCamera: the settings channel over libgphoto2's configuration tree. A setting is a widget
// of the tree by its name ("f-number"), its value the text libgphoto2 gives it ("f/5.6"): a
// user's notes for the gphoto2 client carry over.
#include <gphoto2/gphoto2.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "gphoto/gphoto_camera.h"
#include "gphoto/session.h"
#include "vocabulary/camera_settings.h"
#include "vocabulary/command_parser.h"

namespace veltrop::gphoto {
namespace {

// A value or choice that the camera could not give.
constexpr int kBadValue = GP_ERROR_BAD_PARAMETERS;

std::string TextOf(const char* text) { return text != nullptr ? text : ""; }

std::optional<SettingKind> KindOf(CameraWidget* widget) {
  CameraWidgetType type = GP_WIDGET_TEXT;
  gp_widget_get_type(widget, &type);
  int read_only = 0;
  gp_widget_get_readonly(widget, &read_only);
  std::optional<SettingKind> kind;
  switch (type) {
    case GP_WIDGET_RADIO:
    case GP_WIDGET_MENU:
      kind = SettingKind::kChoice;
      break;
    case GP_WIDGET_RANGE:
      kind = SettingKind::kRange;
      break;
    case GP_WIDGET_TOGGLE:
      kind = SettingKind::kToggle;
      break;
    case GP_WIDGET_TEXT:
      kind = SettingKind::kText;
      break;
    case GP_WIDGET_DATE:
      // Shown as libgphoto2 gives it (seconds since 1970); setting one is left to the camera.
      return SettingKind::kReadOnly;
    default:  // the tree's window and sections, and buttons, which are actions, not settings
      return std::nullopt;
  }
  return read_only != 0 ? SettingKind::kReadOnly : *kind;
}

// The widget's reading, as the settings channel hands it over.
SettingValue ValueOf(CameraWidget* widget) {
  SettingValue v;
  v.kind = KindOf(widget).value_or(SettingKind::kReadOnly);
  CameraWidgetType type = GP_WIDGET_TEXT;
  gp_widget_get_type(widget, &type);
  switch (type) {
    case GP_WIDGET_TEXT:
    case GP_WIDGET_RADIO:
    case GP_WIDGET_MENU: {
      const char* text = nullptr;
      if (gp_widget_get_value(widget, &text) >= GP_OK) v.value = TextOf(text);
      if (type == GP_WIDGET_TEXT) break;
      const int n = gp_widget_count_choices(widget);
      for (int i = 0; i < n; ++i) {
        const char* choice = nullptr;
        gp_widget_get_choice(widget, i, &choice);
        v.choices.push_back(TextOf(choice));
      }
      break;
    }
    case GP_WIDGET_RANGE: {
      float value = 0, low = 0, high = 0, step = 0;
      gp_widget_get_value(widget, &value);
      gp_widget_get_range(widget, &low, &high, &step);
      v.value = RangeNumber(value);
      v.low = low;
      v.high = high;
      v.step = step;
      break;
    }
    case GP_WIDGET_TOGGLE:
    case GP_WIDGET_DATE: {
      int value = 0;
      gp_widget_get_value(widget, &value);
      v.value = std::to_string(value);
      if (type == GP_WIDGET_TOGGLE) v.choices = {"0", "1"};
      break;
    }
    default:
      break;
  }
  return v;
}

// Every setting under `widget`, depth first in the tree's order; `group` is the label of the
// section below the window that holds it. A name seen before is left out: libgphoto2 finds a
// widget by name, so only the first of that name can be read or set.
void Collect(CameraWidget* widget, const std::string& group, std::set<std::string>& seen,
             std::vector<SettingInfo>& out) {
  const int n = gp_widget_count_children(widget);
  for (int i = 0; i < n; ++i) {
    CameraWidget* child = nullptr;
    if (gp_widget_get_child(widget, i, &child) < GP_OK || child == nullptr) continue;
    const char* name = nullptr;
    const char* label = nullptr;
    gp_widget_get_name(child, &name);
    gp_widget_get_label(child, &label);
    CameraWidgetType type = GP_WIDGET_TEXT;
    gp_widget_get_type(child, &type);
    if (type == GP_WIDGET_SECTION || type == GP_WIDGET_WINDOW) {
      Collect(child, group.empty() ? TextOf(label) : group, seen, out);
      continue;
    }
    const std::optional<SettingKind> kind = KindOf(child);
    if (!kind || TextOf(name).empty() || !seen.insert(TextOf(name)).second) continue;
    out.push_back({TextOf(name), TextOf(label), group, *kind});
  }
}

// Gives `widget` the value `text`, when it is one the widget takes as it stands.
int Change(CameraWidget* widget, const std::string& text) {
  const SettingValue v = ValueOf(widget);
  CameraWidgetType type = GP_WIDGET_TEXT;
  gp_widget_get_type(widget, &type);
  if (v.kind == SettingKind::kReadOnly) return kBadValue;
  switch (type) {
    case GP_WIDGET_TEXT:
      return gp_widget_set_value(widget, text.c_str());
    case GP_WIDGET_RADIO:
    case GP_WIDGET_MENU:
      for (const std::string& choice : v.choices) {
        if (choice == text) return gp_widget_set_value(widget, text.c_str());
      }
      return kBadValue;
    case GP_WIDGET_RANGE: {
      const std::optional<double> number = ParseDecimal(text);
      if (!number || *number < v.low - 1e-4 || *number > v.high + 1e-4) return kBadValue;
      const float value = static_cast<float>(*number);
      return gp_widget_set_value(widget, &value);
    }
    case GP_WIDGET_TOGGLE: {
      if (text != "0" && text != "1") return kBadValue;
      const int value = text == "1" ? 1 : 0;
      return gp_widget_set_value(widget, &value);
    }
    default:
      return kBadValue;
  }
}

}  // namespace

int32_t GphotoCamera::ListSettings(std::string* text) {
  platform::MutexLock lock(mutex_);
  auto listing = std::make_shared<std::string>();
  const int32_t r = Call([listing](Session& s) {
    CameraWidget* root = nullptr;
    const int rc = gp_camera_get_config(s.camera, &root, s.context);
    if (rc < GP_OK) return rc;
    std::vector<SettingInfo> settings;
    std::set<std::string> seen;
    Collect(root, "", seen, settings);
    gp_widget_free(root);
    *listing = FormatSettingList(settings);
    return GP_OK;
  });
  if (r < 0) return r;
  *text = std::move(*listing);
  return 0;
}

int32_t GphotoCamera::GetSettingText(const std::string& name, std::string* text) {
  platform::MutexLock lock(mutex_);
  auto reading = std::make_shared<std::string>();
  const int32_t r = Call([name, reading](Session& s) {
    CameraWidget* widget = nullptr;
    const int rc = gp_camera_get_single_config(s.camera, name.c_str(), &widget, s.context);
    if (rc == GP_ERROR_BAD_PARAMETERS) return GP_ERROR_NOT_SUPPORTED;  // no widget of the name
    if (rc < GP_OK) return rc;
    const bool setting = KindOf(widget).has_value();
    if (setting) *reading = FormatSettingValue(ValueOf(widget));
    gp_widget_free(widget);
    return setting ? GP_OK : GP_ERROR_NOT_SUPPORTED;
  });
  if (r < 0) return r;
  *text = std::move(*reading);
  return 0;
}

int32_t GphotoCamera::SetSettingText(const std::string& name, const std::string& value) {
  platform::MutexLock lock(mutex_);
  return Call([name, value](Session& s) {
    CameraWidget* widget = nullptr;
    int rc = gp_camera_get_single_config(s.camera, name.c_str(), &widget, s.context);
    if (rc == GP_ERROR_BAD_PARAMETERS) return GP_ERROR_NOT_SUPPORTED;
    if (rc < GP_OK) return rc;
    rc = KindOf(widget) ? Change(widget, value) : GP_ERROR_NOT_SUPPORTED;
    if (rc >= GP_OK) rc = gp_camera_set_single_config(s.camera, name.c_str(), widget, s.context);
    gp_widget_free(widget);
    return rc;
  });
}

}  // namespace veltrop::gphoto
