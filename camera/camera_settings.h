// CameraSettings: the camera's own settings by name, through the camera library's optional
// settings channel (CameraLibrary::HasSettings): list them, read one, and SET or STEP one the way
// the commands do. A value is never guessed: SET sends only a value the camera lists (a choice
// by its text, a range's number within it, "0" or "1" for a toggle, any text for a text), STEP
// moves along the camera's own list and stops at either end. What the camera does not offer, a
// setting it lacks, a read-only one: nothing is sent, and the outcome says why.
//
// This is the interface for camera code that changes settings (the SET and STEP commands,
// bracketing, the window's settings panel by way of commands): call it on the camera worker.
//
// Threads: List, Get, Set and Step from any thread (each library call is serialised by the
// binding); LastOutcome only on the thread that calls Set and Step (the camera worker).
#ifndef VELTROP_CAMERA_CAMERA_SETTINGS_H_
#define VELTROP_CAMERA_CAMERA_SETTINGS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "camera/library_binding.h"
#include "vocabulary/camera_settings.h"

namespace veltrop {

class CameraSettings {
 public:
  // `library` must outlive this.
  explicit CameraSettings(CameraLibrary& library) : library_(library) {}
  CameraSettings(const CameraSettings&) = delete;
  CameraSettings& operator=(const CameraSettings&) = delete;

  // Whether the library has the settings channel at all.
  bool Available() const { return library_.HasSettings(); }

  // Every setting the camera lists, in its order; 0, or the library's failure (`out` untouched;
  // camera_api::kNoSuchSetting without the channel).
  int32_t List(std::vector<SettingInfo>* out);
  // One setting's value with its choices or range; 0, or the failure (kNoSuchSetting: the camera
  // has no setting `name`), `out` untouched.
  int32_t Get(const std::string& name, SettingValue* out);

  // Sets `name` to `value` (compared byte for byte with the choices) when the camera offers it,
  // then reads it back.
  SettingOutcome Set(const std::string& name, const std::string& value);
  // Moves `name` `steps` places along its choices (or `steps` steps of its range), stopping at
  // either end, then reads it back.
  SettingOutcome Step(const std::string& name, int32_t steps);
  // The outcome of the last Set or Step (kNoChannel before the first).
  const SettingOutcome& LastOutcome() const { return last_; }

 private:
  // Reads `name` for a change; fills `outcome` and returns false when nothing may be sent.
  bool ReadForChange(const std::string& name, SettingValue* current, SettingOutcome* outcome);
  // Sends `value` (outcome.asked) and reads the setting back into the outcome.
  void Send(const std::string& name, SettingOutcome* outcome);

  CameraLibrary& library_;
  SettingOutcome last_;
};

// Whether `value` is one the camera offers for `setting` (as Set takes it); for a range the
// number it stands for is put in `number` when given.
bool Offers(const SettingValue& setting, const std::string& value, double* number = nullptr);

}  // namespace veltrop

#endif  // VELTROP_CAMERA_CAMERA_SETTINGS_H_
