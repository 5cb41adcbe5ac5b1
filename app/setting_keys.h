// What the key file's SET and STEP bindings come to on the camera that is connected: such a
// binding always loads (the camera may offer its setting later, or another camera may), and is
// told about here, once per setting, when the camera's settings are known.
//
// Start-up thread, before the camera worker starts.
#ifndef VELTROP_APP_SETTING_KEYS_H_
#define VELTROP_APP_SETTING_KEYS_H_

#include <string>

#include "camera/camera_settings.h"
#include "receiver/key_store.h"

namespace veltrop {

// "" when every SET and STEP of `keys` names a setting the camera has and a value it offers
// (or `keys` has none: the camera is then not asked); otherwise one line per setting that a
// key cannot change as bound.
std::string DescribeSettingKeys(const KeyMap& keys, CameraSettings& settings);

}  // namespace veltrop

#endif  // VELTROP_APP_SETTING_KEYS_H_
