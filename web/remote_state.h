// What the web remote shows of the program, as plain data, and the parts that fill it.
//
// The settings and the time-lapse each come from a source of their own (SettingsSource,
// TimeLapseSource), so that the remote shows whatever settings mechanism and shooting tools the
// program has without knowing them; the page sends back the command texts given here.
#ifndef VELTROP_WEB_REMOTE_STATE_H_
#define VELTROP_WEB_REMOTE_STATE_H_

#include <optional>
#include <string>
#include <vector>

#include <QJsonObject>

namespace veltrop::web {

// A command the page offers as a button.
struct CommandButton {
  std::string label;    // "Take picture"
  std::string command;  // "TAKE"
};

struct SettingChoice {
  std::string label;    // "f/5.6", "On"
  std::string command;  // what choosing it sends: "SET f-number f/5.6", "FLASH 1"
};

struct SettingView {
  std::string name;                    // unique among the settings: "f-number", "FLASH"
  std::string label;                   // "Aperture", "Flash mode"
  std::string group;                   // "" for none
  std::optional<std::string> current;  // the label of the current choice; nullopt: unknown
  bool read_only = false;
  std::vector<SettingChoice> choices;  // in the camera's order
};

struct TimeLapseView {
  bool available = false;  // false: this program has no time-lapse
  bool running = false;
  int taken = 0;
  int count = 0;  // 0: until stopped
  int skipped = 0;
  int failed = 0;
  double interval_seconds = 0;
  std::optional<double> next_in_seconds;
  std::string text;  // the program's own line about it, "" for none
};

struct RemoteState {
  bool connected = false;
  // Numbers, nullopt where the camera does not tell.
  std::optional<int> frames_taken;
  std::optional<int> frames_left;
  std::optional<int> battery;
  std::string camera_id, maker, model, version, serial;
  std::vector<CommandButton> buttons;
  std::vector<SettingView> settings;
  TimeLapseView time_lapse;
  std::string last_picture;  // its name; "" for none yet
  bool has_thumbnail = false;
  bool live_view = false;  // frames come (GET /api/live)
};

class SettingsSource {
 public:
  virtual ~SettingsSource() = default;
  // The settings as they are now, without waiting for the camera. The server's thread.
  virtual std::vector<SettingView> Settings() const = 0;
};

class TimeLapseSource {
 public:
  virtual ~TimeLapseSource() = default;
  // The time-lapse as it is now, without waiting. The server's thread.
  virtual TimeLapseView TimeLapse() const = 0;
};

// What the server needs of the program.
class RemoteBackend {
 public:
  virtual ~RemoteBackend() = default;
  // The state as it is now: a copy, made without waiting for the camera. The server's thread.
  virtual RemoteState State() const = 0;
  // Queues `command` (accepted by the one parser) exactly as a key's command is queued; it
  // returns at once. The server's thread.
  virtual void Post(const std::string& command) = 0;
};

QJsonObject ToJson(const RemoteState& state);

}  // namespace veltrop::web

#endif  // VELTROP_WEB_REMOTE_STATE_H_
