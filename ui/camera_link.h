// CameraLink: what the main window reads of the camera and asks of it, and nothing more: the
// cached state, the one refresh at start-up (made by the camera worker), and where the
// preview's bytes go.
//
// The application implements it over the camera layer (app/camera_link_adapter.h); widget tests
// feed the window states through a fake (ui/test_links.h), so the window never needs a camera
// library to be shown.
#ifndef VELTROP_UI_CAMERA_LINK_H_
#define VELTROP_UI_CAMERA_LINK_H_

#include <cstdint>
#include <functional>
#include <vector>

#include "camera/camera_state.h"
#include "vocabulary/camera_settings.h"

namespace veltrop::ui {

// The camera's own settings as read on the camera's side (--edit-settings: the settings panel and
// the command tree's "Settings" branch).
struct SettingsSnapshot {
  bool available = false;  // the camera library has the settings channel at all
  int32_t result = 0;      // the listing's result; negative: it failed
  std::vector<SettingInfo> settings;
  // One per setting, in the same order; a setting that could not be read is read-only with no
  // value.
  std::vector<SettingValue> values;
};

class CameraLink {
 public:
  // Receives a preview picture's bytes on the camera worker after each "TAKEP" and each
  // live-view frame (empty: no picture could be read). It may decode them, then must hand them
  // on to its own thread, never wait.
  using PreviewSink = std::function<void(std::vector<uint8_t> bytes)>;

  virtual ~CameraLink() = default;

  // The camera's cached state as it is now, the connected flag included: a copy, made without a
  // library call and without waiting. Any thread.
  virtual CameraState State() const = 0;
  // Reads the camera's whole state into the cache on the camera worker, before any command
  // queued after this call; each answer, a failure's too, is cached as the camera's rules say.
  // Then calls `done` on the camera worker, which must hand it on to its own thread, never wait.
  // Returns at once. The window thread, once, while the window initialises (only when
  // State().connected): the window itself never waits for the library.
  virtual void RefreshAll(std::function<void()> done) = 0;
  // Where the camera worker delivers the preview's bytes from now on; null: nowhere (a "TAKEP"
  // then reads no picture). Any thread: once it returns, the previous sink is not running and
  // will not be called again.
  virtual void SetPreviewSink(PreviewSink sink) = 0;

  // Reads every setting of the camera's settings channel on the camera's side, after the
  // commands before it, and hands them to `done` there (on the camera worker); `done` must hand
  // them on to its own thread, never wait. Without the channel `done` gets a snapshot that is not
  // available. Any thread; never waits. (A camera link without settings calls `done` at once.)
  virtual void ReadSettings(std::function<void(SettingsSnapshot)> done) {
    done(SettingsSnapshot{});
  }
  // Whom to tell, on the camera worker, the outcome of each SET and STEP from now on (the value
  // the camera read back after it); null: nobody. Once it returns the previous one is not
  // running and is not called again. Any thread.
  using SettingWatch = std::function<void(const SettingOutcome&)>;
  virtual void WatchSettings(SettingWatch /*watch*/) {}
};

}  // namespace veltrop::ui

#endif  // VELTROP_UI_CAMERA_LINK_H_
