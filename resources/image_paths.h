// Where the program's pictures live in the Qt resource system. The pictures are linked into
// every program that links veltrop::resources and are registered before main() runs.
#ifndef VELTROP_RESOURCES_IMAGE_PATHS_H_
#define VELTROP_RESOURCES_IMAGE_PATHS_H_

namespace veltrop::resources {

// Icon 128: one picture per size.
inline constexpr const char* const kAppIconPaths[] = {":/resources/icon128/32.png",
                                                      ":/resources/icon128/16.png"};
inline constexpr const char kTreeStatesPath[] = ":/resources/bitmap129.png";  // bitmap 129
inline constexpr const char kLedSheetPath[] = ":/resources/bitmap133.png";    // bitmap 133

}  // namespace veltrop::resources

#endif  // VELTROP_RESOURCES_IMAGE_PATHS_H_
