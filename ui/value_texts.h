// How the main window writes the camera's numbers into its fields.
//
// Faithful by default: every number as it is cached ("%d", the battery with "%"), a failure code
// included. With --readable-values a negative battery level, count or memory value (a failed
// read leaves its result there) shows as "n/a", and memory in KiB (what the real-camera library
// reports) shows in KB, MB or GB so that it fits its field.
//
// Pure functions; any thread.
#ifndef VELTROP_UI_VALUE_TEXTS_H_
#define VELTROP_UI_VALUE_TEXTS_H_

#include <cstdint>
#include <string>

namespace veltrop::ui {

struct ValueStyle {
  bool readable = false;       // --readable-values
  bool memory_in_kib = false;  // the camera library reports memory left in KiB
};

// What a field shows for a value that could not be read, with --readable-values.
inline constexpr char kNotAvailableValue[] = "n/a";

std::string BatteryText(int32_t battery, const ValueStyle& style);
std::string CountText(int32_t count, const ValueStyle& style);
std::string MemoryText(int32_t memory_left, const ValueStyle& style);
// A size in bytes as a person reads it: "180 KB" (whole KiB, rounded up), "3.1 MB", "25 MB",
// "2.1 GB" (binary units; one decimal below 10 of the unit). The memory left is shown so too.
std::string SizeText(int64_t bytes);

}  // namespace veltrop::ui

#endif  // VELTROP_UI_VALUE_TEXTS_H_
