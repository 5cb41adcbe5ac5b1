// The camera's own settings beyond the 45 operations (aperture, shutter speed, exposure
// compensation, ... as the camera library lists them), as plain data, and the text in which a
// camera library hands them over (Veltrop_list_settings and Veltrop_get_setting,
// camera/operations.h).
//
// A setting is known by its name (libgphoto2's widget name, "f-number") and takes a value as
// text ("f/5.6"), compared byte for byte.
//
// The text: lines ending in '\n', fields separated by '\t'. A listing has one line per setting,
// "name\tlabel\tgroup\tkind". A setting's reading is the kind on the first line, the current value
// on the second, then for a choice (and a toggle) one choice a line in the camera's order, for a
// range one line "low\thigh\tstep". A tab or line end inside a text becomes a space.
//
// Plain data and pure functions: any thread.
#ifndef VELTROP_VOCABULARY_CAMERA_SETTINGS_H_
#define VELTROP_VOCABULARY_CAMERA_SETTINGS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

enum class SettingKind : uint8_t {
  kChoice,    // one of a list of texts
  kRange,     // a number from low to high in steps
  kToggle,    // "0" or "1"
  kText,      // any text
  kReadOnly,  // shown, never set
};
// "choice", "range", "toggle", "text", "read-only", and back (nullopt for another word).
std::string_view KindName(SettingKind kind);
std::optional<SettingKind> KindFromName(std::string_view name);

struct SettingInfo {
  std::string name;   // "f-number"
  std::string label;  // "Aperture"
  std::string group;  // the camera's group of it, "Capture Settings"
  SettingKind kind = SettingKind::kText;
  friend bool operator==(const SettingInfo&, const SettingInfo&) = default;
};

struct SettingValue {
  SettingKind kind = SettingKind::kText;
  std::string value;                   // the current value, as the camera lists its choices
  std::vector<std::string> choices;    // kChoice: in the camera's order; kToggle: "0", "1"
  double low = 0, high = 0, step = 0;  // kRange
  friend bool operator==(const SettingValue&, const SettingValue&) = default;
};

// A range's number as text, rounded to six decimals, without an exponent: the shortest that
// reads back as that number ("5", "-0.333").
std::string RangeNumber(double value);

std::string FormatSettingList(const std::vector<SettingInfo>& settings);
// nullopt when a line is not four fields with a known kind.
std::optional<std::vector<SettingInfo>> ParseSettingList(std::string_view text);
std::string FormatSettingValue(const SettingValue& setting);
// nullopt when the kind is unknown or a range's line does not read.
std::optional<SettingValue> ParseSettingValue(std::string_view text);

// What a SET or STEP did.
struct SettingOutcome {
  enum class Kind : uint8_t {
    kSet,           // the camera took it; `value` is what it holds now
    kAtEnd,         // STEP at the end of the list already: nothing sent; `value` the current one
    kNoChannel,     // the camera library lists no settings: nothing sent
    kUnknown,       // the camera has no setting of that name: nothing sent
    kNotOffered,    // SET: a value the camera does not offer (`offered` tells which): nothing sent
    kReadOnly,      // nothing sent
    kNotListed,     // STEP: the current value `value` is none of the choices: nothing sent
    kNotSteppable,  // STEP on a text: nothing sent
    kReadFailed,    // the setting could not be read (`result`): nothing sent
    kRefused,       // the camera refused `asked` (`result`); `value` what it holds now, if read
  };
  Kind kind = Kind::kNoChannel;
  std::string setting;  // the name as given
  std::string asked;    // SET: the value as given; STEP: the value stepped to
  std::string value;
  SettingValue offered;
  int32_t result = 0;
  bool sent() const { return kind == Kind::kSet || kind == Kind::kRefused; }
};

}  // namespace veltrop

#endif  // VELTROP_VOCABULARY_CAMERA_SETTINGS_H_
