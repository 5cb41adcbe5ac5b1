// When a picture was taken, as its EXIF data says: DateTimeOriginal, else DateTime, from a JPEG's
// APP1 segment or a TIFF-based RAW's first directory. Reads only the bytes it is given and trusts
// none of their offsets.
//
// Pure function: any thread.
#ifndef VELTROP_CAMERA_EXIF_DATE_H_
#define VELTROP_CAMERA_EXIF_DATE_H_

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>

namespace veltrop {

// The date and time in the picture's own clock (EXIF has no time zone: it is the camera's local
// time); nullopt when the bytes hold none that reads as a date.
std::optional<std::tm> ExifDate(std::span<const uint8_t> bytes);

}  // namespace veltrop

#endif  // VELTROP_CAMERA_EXIF_DATE_H_
