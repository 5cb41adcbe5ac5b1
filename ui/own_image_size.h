// The image size the camera itself holds, in the resolution box (--readable-values or
// --edit-settings): the box's rows are the program's fixed sizes, and a camera set to a size none
// of them has ("4000x3000") would read as a failure, so that the box showed its last row or
// nothing. The camera's own value (its "imagesize" setting, read through the camera library's
// settings channel, and only when the resolution read failed) is shown instead, as a row of its
// own at the end of the box.
//
// Window thread only.
#ifndef VELTROP_UI_OWN_IMAGE_SIZE_H_
#define VELTROP_UI_OWN_IMAGE_SIZE_H_

#include <cstdint>

#include "ui/camera_link.h"

class QWidget;

namespace veltrop::ui {

// The name of the camera's image size among its own settings.
inline constexpr char kImageSizeSetting[] = "imagesize";

// Shows the camera's own image size from `snapshot` in the resolution box of `dialog`: nothing
// changes when the snapshot has no such setting or the row selected already shows that size
// ("1600x1200 Norm" for "1600x1200"); otherwise a row labelled with the camera's value is
// added at the end (replacing one added before) and selected, with `cached_code` (what the
// camera's resolution read gave) as its item data, so that choosing it asks for what the camera
// holds and changes nothing.
void ShowOwnImageSize(QWidget& dialog, const SettingsSnapshot& snapshot, int32_t cached_code);

}  // namespace veltrop::ui

#endif  // VELTROP_UI_OWN_IMAGE_SIZE_H_
