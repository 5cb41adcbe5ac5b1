// The camera settings vocabulary: each row pairs a value the camera library understands with the
// label the user sees. The settings boxes and the command tree are filled from these tables, and
// the camera library for real cameras maps its choices through them. No dependency: any layer
// may include it.
//
// Each table is a constant array ending at its first row without a label (the end row, value 0),
// which is not part of the table; TableRows() gives the rows before it. Any thread may read them.
#ifndef VELTROP_VOCABULARY_SETTINGS_TABLES_H_
#define VELTROP_VOCABULARY_SETTINGS_TABLES_H_

#include <cstddef>
#include <cstdint>
#include <span>

namespace veltrop {

struct SettingsRow {
  int32_t value;
  const char* label;  // nullptr in the end row
};

inline constexpr SettingsRow kAudioTable[] = {{1, "On"}, {2, "Off"}, {0, nullptr}};
inline constexpr SettingsRow kBeeperTable[] = {{0, "Off"}, {1, "Low"}, {2, "High"}, {0, nullptr}};
inline constexpr SettingsRow kColourTable[] = {
    {0, "Normal"}, {1, "Black&White"}, {2, "Sepia"}, {0, nullptr}};
inline constexpr SettingsRow kFlashTable[] = {
    {0, "Auto"}, {1, "On"}, {2, "Off"}, {3, "Red eye reduct"}, {0, nullptr}};
inline constexpr SettingsRow kSlowTable[] = {
    {0, "Off"}, {4, "Slow 1"}, {8, "Slow 2"}, {0, nullptr}};
inline constexpr SettingsRow kIsoTable[] = {
    {0, "AUTO"}, {1, "100"}, {2, "200"}, {3, "400"}, {0, nullptr}};
inline constexpr SettingsRow kFocusTable[] = {
    {1, "Macro"}, {2, "Normal"}, {3, "Infinity"}, {0, nullptr}};
inline constexpr SettingsRow kSharpnessTable[] = {
    {1, "Norm"}, {2, "Soft"}, {3, "Hard"}, {0, nullptr}};
inline constexpr SettingsRow kLightSourceTable[] = {
    {0, "Auto"},        {1, "Daylight"}, {2, "Overcast"},     {3, "Tungsten"},
    {4, "Fluorescent"}, {5, "Flash"},    {6, "White preset"}, {0, nullptr}};

// The picture size is padded on the left to nine characters. The values do not follow the rows:
// 2 and 3 are the 2048x1536 rows, the TIFF rows are 33 to 37.
inline constexpr SettingsRow kResolutionTable[] = {
    {1, "  640x480 Norm"},  {4, "  640x480 High"},  {5, " 1024x768 Norm"},  {6, " 1024x768 High"},
    {7, " 1280x960 Norm"},  {8, " 1280x960 High"},  {9, "1600x1200 Norm"},  {10, "1600x1200 High"},
    {2, "2048x1536 Norm"},  {3, "2048x1536 High"},  {33, "  640x480 TIFF"}, {34, " 1024x768 TIFF"},
    {35, " 1280x960 TIFF"}, {36, "1600x1200 TIFF"}, {37, "2048x1536 TIFF"}, {0, nullptr}};

// The rows of `table` before its end row.
constexpr std::span<const SettingsRow> TableRows(const SettingsRow* table) {
  std::size_t n = 0;
  while (table[n].label != nullptr) ++n;
  return {table, n};
}

}  // namespace veltrop

#endif  // VELTROP_VOCABULARY_SETTINGS_TABLES_H_
