// The simulated camera's state and the one lock that guards it. Internal to libcamsim.
#ifndef VELTROP_CAMSIM_STATE_H_
#define VELTROP_CAMSIM_STATE_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camsim/camsim.h"
#include "platform/mutex.h"

namespace camsim::internal {

struct CameraState {
  std::map<std::string, int32_t, std::less<>> values;  // numeric settings by scenario name
  std::map<std::string, std::string, std::less<>> texts;
  std::optional<int32_t> port_answer;
  int32_t connected_port = 0;
  std::map<std::string, int32_t, std::less<>> failures;
  std::map<std::string, uint32_t, std::less<>> delays;
  // Operations that wait for a file to exist, by name: the file's path.
  std::map<std::string, std::string, std::less<>> holds;
  // The camera's own settings that no operation of the 45 has, by name ("f-number": "f/4").
  std::map<std::string, std::string, std::less<>> setting_values;
  std::vector<Picture> pictures;  // picture i is pictures[i - 1]
  Picture preview;                // picture index 0
  bool moving_preview = false;    // each preview taken is the next frame (SetMovingPreview)
  int32_t preview_frame = 0;      // the frame the last preview taken showed
  int32_t next_picture_number = 1;
  // The call record. Kept whole once a test has asked for it (Reset, ClearCalls); otherwise
  // only the newest kUnaskedCallRecord calls, so that a program on the simulated camera does not
  // grow by every call it makes.
  std::deque<Call> calls;
  bool keep_every_call = false;
  int in_progress = 0;  // operations between their call and their return
  int max_overlap = 0;
};

// The built-in default camera.
CameraState DefaultState();
// The size of the camera's pictures and previews.
inline constexpr int kPictureWidth = 160;
inline constexpr int kPictureHeight = 120;
// A picture the camera would have taken as number `number`.
Picture GeneratedPicture(int32_t number);
// Applies one scenario key; false when the key or the value is not understood.
bool ApplySetting(CameraState& state, std::string_view key, std::string_view value);
// Applies the scenario file at `path` and returns what it has to report, one line each: a file
// that is not a regular file (a FIFO, a device) is refused in one line without being read; at
// most kMaxScenarioBytes are read; a line that is not understood is reported with at most
// kMaxEchoBytes of it, unprintable bytes escaped.
inline constexpr size_t kMaxScenarioBytes = 1 << 20;
inline constexpr size_t kMaxEchoBytes = 80;
std::string ApplyScenarioFile(CameraState& state, const char* path);
// A picture's size and bytes. A generated picture's bytes are made when asked for and kept in a
// small cache of the last few; the reference holds until the next call. Caller holds the
// camera's lock.
int32_t PictureSize(const Picture& picture);
const std::vector<uint8_t>& PictureBytes(const Picture& picture);
// Sets the setting `name` of the settings channel (settings.cpp) to `value`, one of its choices;
// false, changing nothing, for another value, an unknown or a read-only setting.
bool SetSettingValue(CameraState& state, std::string_view name, std::string_view value);
// The settings channel's defaults (f/4, 1/125 s, 0 EV).
void DefaultSettingValues(CameraState& state);
// Sets picture_count: keeps the first n pictures and generates the rest.
void ResizePictures(CameraState& state, int32_t n);

inline constexpr size_t kUnaskedCallRecord = 1024;

class Camera {
 public:
  static Camera& Instance();

  veltrop::platform::Mutex mu;  // guards state and the log's order of lines
  CameraState state GUARDED_BY(mu);

  // True when there is a CAMSIM_LOG file.
  bool Logging() const { return log_fd_ >= 0; }
  // Appends one line to the CAMSIM_LOG file (if any). Caller holds mu, which keeps lines in order.
  void WriteLogLine(const std::string& line) REQUIRES(mu);

 private:
  Camera();
  int log_fd_ = -1;  // set once by the constructor
};

// One argument as it appears in the log: an integer, a buffer shown as "buf", or a text (a
// setting's name or value, written as it is).
struct Arg {
  int32_t value;
  bool buffer;
  const char* text = nullptr;
};
inline Arg Text(const char* text) { return Arg{0, false, text}; }
inline Arg Int(int32_t value) { return Arg{value, false}; }
inline constexpr Arg kBuf{0, true};

// Runs one library operation: waits out a configured delay (unlocked), then under the lock
// either returns the injected failure ("<op>.<picture>" first when the operation concerns a
// picture, then "<op>") or runs `body`, and records the call in the log.
int32_t Perform(std::string_view op, std::initializer_list<Arg> args,
                const std::function<int32_t(CameraState&)>& body,
                std::optional<int32_t> picture = std::nullopt);

}  // namespace camsim::internal

#endif  // VELTROP_CAMSIM_STATE_H_
