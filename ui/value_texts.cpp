#include "ui/value_texts.h"

#include <cstdio>

namespace veltrop::ui {
namespace {

// One decimal below 10 of the unit, none above: "9.5 GB", "73 GB", "512 MB".
std::string InUnit(int32_t kib, int32_t unit_kib, const char* unit) {
  const double value = static_cast<double>(kib) / unit_kib;
  char text[32];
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
  constexpr int32_t kMiB = 1024;
  constexpr int32_t kGiB = 1024 * 1024;
  if (memory_left >= kGiB) return InUnit(memory_left, kGiB, "GB");
  if (memory_left >= kMiB) return InUnit(memory_left, kMiB, "MB");
  return std::to_string(memory_left) + " KB";
}

}  // namespace veltrop::ui
