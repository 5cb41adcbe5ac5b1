/*
 * Formats plain numbers by default and, in the readable style, puts "n/a" for negatives; memory
 * counted in KiB then goes through SizeText, which picks the unit.
 */
#include "ui/value_texts.h"

#include <cstdio>

namespace veltrop::ui {
namespace {

// One decimal below 10 of the unit, none above: "9.5 GB", "73 GB", "512 MB".
std::string InUnit(int64_t bytes, int64_t unit_bytes, const char* unit) {
  const double value = static_cast<double>(bytes) / static_cast<double>(unit_bytes);
  char text[32];
  // The limit is 9.95 because one decimal would round 9.96 up to "10.0"; it prints as "10"
  // instead.
  std::snprintf(text, sizeof text, value < 9.95 ? "%.1f %s" : "%.0f %s", value, unit);
  return text;
}

}  // namespace

std::string BatteryText(int32_t battery, const ValueStyle& style) {
  if (style.readable && battery < 0) return kNotAvailableValue;
  return std::to_string(battery) + "%";
}

std::string CountText(int32_t count, const ValueStyle& style) {
  if (style.readable && count < 0) return kNotAvailableValue;
  return std::to_string(count);
}

std::string MemoryText(int32_t memory_left, const ValueStyle& style) {
  if (!style.readable) return std::to_string(memory_left);
  if (memory_left < 0) return kNotAvailableValue;
  if (!style.memory_in_kib) return std::to_string(memory_left);
  // Widened before multiplying: 2097152 KiB times 1024 is 2^31, too large for int32_t.
  return SizeText(int64_t{memory_left} * 1024);
}

std::string SizeText(int64_t bytes) {
  constexpr int64_t kKiB = 1024;
  if (bytes >= kKiB * kKiB * kKiB) return InUnit(bytes, kKiB * kKiB * kKiB, "GB");
  if (bytes >= kKiB * kKiB) return InUnit(bytes, kKiB * kKiB, "MB");
  // Rounds up, so 1 byte reads "1 KB" and only 0 reads "0 KB".
  return std::to_string((bytes + kKiB - 1) / kKiB) + " KB";
}

}  // namespace veltrop::ui
