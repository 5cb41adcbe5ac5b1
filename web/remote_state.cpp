/*
 * Turns one snapshot of the program's state into the JSON the web page reads, both for the answer
 * to GET /api/state and for the state events on the WebSocket. Texts go from UTF-8 to QString on
 * the way, and optional values that are unset become null instead of a made-up number. It keeps
 * nothing between calls.
 */
#include "web/remote_state.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>

namespace veltrop::web {
namespace {

// Null keeps "unknown" apart from zero: an empty battery gives 0, a camera that does not tell
// gives null.
QJsonValue Number(const std::optional<int>& value) {
  return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// Each key is present whatever the state, so a reader need only test for null. QJsonObject keeps
// its keys sorted, so equal states give equal compact text, which PollState relies on to spot a
// change.
QJsonObject ToJson(const RemoteState& state) {
  QJsonArray buttons;
  for (const CommandButton& button : state.buttons) {
    buttons.append(QJsonObject{{"label", Text(button.label)}, {"command", Text(button.command)}});
  }
  QJsonArray settings;
  for (const SettingView& setting : state.settings) {
    QJsonArray choices;
    for (const SettingChoice& choice : setting.choices) {
      choices.append(QJsonObject{{"label", Text(choice.label)}, {"command", Text(choice.command)}});
    }
    settings.append(QJsonObject{
        {"name", Text(setting.name)},
        {"label", Text(setting.label)},
        {"group", Text(setting.group)},
        {"current", setting.current ? QJsonValue(Text(*setting.current)) : QJsonValue()},
        {"read_only", setting.read_only},
        {"choices", choices}});
  }
  const TimeLapseView& lapse = state.time_lapse;
  // A default QJsonValue is null, so next_in keeps its place in the object when next_in_seconds is
  // unset.
  const QJsonObject time_lapse{
      {"available", lapse.available},
      {"running", lapse.running},
      {"taken", lapse.taken},
      {"count", lapse.count},
      {"skipped", lapse.skipped},
      {"failed", lapse.failed},
      {"interval", lapse.interval_seconds},
      {"next_in", lapse.next_in_seconds ? QJsonValue(*lapse.next_in_seconds) : QJsonValue()},
      {"text", Text(lapse.text)}};
  return QJsonObject{
      {"connected", state.connected},
      {"frames_taken", Number(state.frames_taken)},
      {"frames_left", Number(state.frames_left)},
      {"battery", Number(state.battery)},
      {"camera", QJsonObject{{"id", Text(state.camera_id)},
                             {"maker", Text(state.maker)},
                             {"model", Text(state.model)},
                             {"version", Text(state.version)},
                             {"serial", Text(state.serial)}}},
      {"buttons", buttons},
      {"settings", settings},
      {"time_lapse", time_lapse},
      {"last_picture",
       state.last_picture.empty() ? QJsonValue() : QJsonValue(Text(state.last_picture))},
      {"has_thumbnail", state.has_thumbnail},
      {"live_view", state.live_view}};
}

}  // namespace veltrop::web
