/*
 * Turns lists of settings and single readings into lines of tab-separated text, and such text back
 * into data. Writing passes free text through Field, so that a separator inside it cannot shift
 * the lines and columns the reading splits on. Reading goes through Lines and Split, then checks
 * counts, kind words and bounds. The first thing that does not fit gives nullopt for the whole
 * text, not a partial result.
 */
#include "vocabulary/camera_settings.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace veltrop {
namespace {

// Indexed by the value of SettingKind, so the order must follow the enum: kRange is 1 and reads
// "range". KindFromName casts the index back.
constexpr std::string_view kKindNames[] = {"choice", "range", "toggle", "text", "read-only"};

// A field as it may stand in a line: tabs and line ends become spaces.
std::string Field(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

// Empty parts are kept: two separators in a row give an empty part between them, and an empty text
// gives one empty part. The parts are views into `text` and must not outlive its buffer.
std::vector<std::string_view> Split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  for (;;) {
    const size_t end = text.find(at);
    parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

// The lines of `text`, the last line end dropped.
std::vector<std::string_view> Lines(std::string_view text) {
  // Only one line end goes, so that an empty last value survives: "text\n\n" becomes "text\n",
  // which splits into "text" and "".
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (text.empty()) return {};
  return Split(text, '\n');
}

std::optional<double> Number(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole text: "1x" stops early and is refused, and so is an empty text.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string_view KindName(SettingKind kind) { return kKindNames[static_cast<size_t>(kind)]; }

std::optional<SettingKind> KindFromName(std::string_view name) {
  for (size_t i = 0; i < std::size(kKindNames); ++i) {
    if (kKindNames[i] == name) return static_cast<SettingKind>(i);
  }
  return std::nullopt;
}

std::string RangeNumber(double value) {
  // Six decimals at most, so that the sums of float steps read as their numbers.
  value = std::round(value * 1e6) / 1e6;
  if (value == 0) return "0";  // never "-0"
  char text[64];
  const auto [end, error] =
      std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  if (error != std::errc()) return "0";
  return std::string(text, end);
}

std::string FormatSettingList(const std::vector<SettingInfo>& settings) {
  std::string text;
  for (const SettingInfo& s : settings) {
    text += Field(s.name) + '\t' + Field(s.label) + '\t' + Field(s.group) + '\t' +
            std::string(KindName(s.kind)) + '\n';
  }
  return text;
}

std::optional<std::vector<SettingInfo>> ParseSettingList(std::string_view text) {
  std::vector<SettingInfo> settings;
  for (std::string_view line : Lines(text)) {
    const std::vector<std::string_view> fields = Split(line, '\t');
    // The name is what a setting is known by, so it may not be empty; label and group may.
    if (fields.size() != 4 || fields[0].empty()) return std::nullopt;
    const std::optional<SettingKind> kind = KindFromName(fields[3]);
    if (!kind) return std::nullopt;
    settings.push_back(
        {std::string(fields[0]), std::string(fields[1]), std::string(fields[2]), *kind});
  }
  return settings;
}

std::string FormatSettingValue(const SettingValue& setting) {
  std::string text = std::string(KindName(setting.kind)) + '\n' + Field(setting.value) + '\n';
  if (setting.kind == SettingKind::kRange) {
    text += RangeNumber(setting.low) + '\t' + RangeNumber(setting.high) + '\t' +
            RangeNumber(setting.step) + '\n';
  } else {
    for (const std::string& choice : setting.choices) text += Field(choice) + '\n';
  }
  return text;
}

std::optional<SettingValue> ParseSettingValue(std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  // "choice\n" has no value line and is refused, while "choice\n\n" has an empty one and passes.
  if (lines.size() < 2) return std::nullopt;
  const std::optional<SettingKind> kind = KindFromName(lines[0]);
  if (!kind) return std::nullopt;
  SettingValue setting;
  setting.kind = *kind;
  setting.value = std::string(lines[1]);
  if (*kind == SettingKind::kRange) {
    if (lines.size() != 3) return std::nullopt;
    const std::vector<std::string_view> bounds = Split(lines[2], '\t');
    if (bounds.size() != 3) return std::nullopt;
    const auto low = Number(bounds[0]), high = Number(bounds[1]), step = Number(bounds[2]);
    // Equal ends and a step of 0 pass; low 1 with high 0 does not.
    if (!low || !high || !step || *low > *high || *step < 0) return std::nullopt;
    setting.low = *low;
    setting.high = *high;
    setting.step = *step;
    return setting;
  }
  for (size_t i = 2; i < lines.size(); ++i) setting.choices.emplace_back(lines[i]);
  return setting;
}

}  // namespace veltrop
