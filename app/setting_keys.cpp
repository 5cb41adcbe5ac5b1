/*
 * Works in two passes: key bindings are first grouped by setting name, then each name is looked up
 * once with Get and judged against the camera's answer. Several keys on one setting therefore cost
 * one lookup and give at most one line.
 */
#include "app/setting_keys.h"

#include <map>
#include <set>

#include "app/outcome_texts.h"
#include "camera/operations.h"
#include "vocabulary/command_parser.h"

namespace veltrop {

std::string DescribeSettingKeys(const KeyMap& keys, CameraSettings& settings) {
  // Each setting a key names, with the values SET bindings give it, in the file's key order.
  std::map<std::string, std::vector<std::string>> named;
  for (const auto& [code, command] : keys) {
    const ParsedCommand parsed = ReadCommand(command);
    if (parsed.entry == nullptr) continue;
    const Action action = parsed.entry->action;
    if (action != Action::kSetSetting && action != Action::kStepSetting) continue;
    // The lookup creates the entry even for STEP, which adds no value, so a setting that is only
    // stepped is still checked for being unknown or read-only.
    std::vector<std::string>& values = named[parsed.arguments[0].text];
    if (action == Action::kSetSetting) values.push_back(parsed.arguments[1].text);
  }
  if (named.empty()) return {};
  // One line covers all the settings here, and Get is not called.
  if (!settings.Available()) {
    SettingOutcome outcome;
    outcome.kind = SettingOutcome::Kind::kNoChannel;
    outcome.setting = "SET, STEP";
    return "Keys bound to " + DescribeSetting(outcome) + ".\n";
  }
  std::string text;
  for (const auto& [name, values] : named) {
    SettingOutcome outcome;
    outcome.setting = name;
    SettingValue current;
    const int32_t r = settings.Get(name, &current);
    if (r == camera_api::kNoSuchSetting) {
      outcome.kind = SettingOutcome::Kind::kUnknown;
    } else if (r < 0) {
      continue;  // not known now: nothing to tell
    } else if (current.kind == SettingKind::kReadOnly) {
      outcome.kind = SettingOutcome::Kind::kReadOnly;
      outcome.value = current.value;
    } else {
      // Stops at the first value not offered: with keys for 200, 999 and 888 on a camera offering
      // only 200, the line names 999. An empty list passes.
      for (const std::string& value : values) {
        if (Offers(current, value)) continue;
        outcome.kind = SettingOutcome::Kind::kNotOffered;
        outcome.asked = value;
        outcome.offered = current;
        break;
      }
      if (outcome.kind != SettingOutcome::Kind::kNotOffered) continue;
    }
    text += "A key bound to SET or STEP " + name + " changes nothing: " + DescribeSetting(outcome) +
            ".\n";
  }
  return text;
}

}  // namespace veltrop
