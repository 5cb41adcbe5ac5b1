// Where the program's pictures live in the Qt resource system. The pictures are linked into
// every program that links veltrop::resources and are registered before main() runs.
#ifndef VELTROP_RESOURCES_IMAGE_PATHS_H_
#define VELTROP_RESOURCES_IMAGE_PATHS_H_

namespace veltrop::resources {

inline constexpr const char kAppIconPath[] = ":/resources/icon128.ico";       // icon 128
inline constexpr const char kTreeStatesPath[] = ":/resources/bitmap129.bmp";  // bitmap 129
inline constexpr const char kLedSheetPath[] = ":/resources/bitmap133.bmp";    // bitmap 133

}  // namespace veltrop::resources

#endif  // VELTROP_RESOURCES_IMAGE_PATHS_H_
