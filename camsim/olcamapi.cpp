// libolcamapi.so: the camera library's 45 operations, as plain C functions over the simulated
// camera. 32-bit integer arguments and results; buffers and records by address, owned by the
// caller and never written past their documented sizes (camsim/operations.h).
#include <cstdint>

#include "camsim/operations.h"

#define CAM_EXPORT extern "C" __attribute__((visibility("default")))

namespace ops = camsim::ops;

CAM_EXPORT int32_t Cam_erase_all() { return ops::EraseAll(); }
CAM_EXPORT int32_t Cam_error() { return ops::GetValue("error", "error"); }
CAM_EXPORT int32_t Cam_get_audio() { return ops::GetValue("get_audio", "audio"); }
CAM_EXPORT int32_t Cam_get_battery_status() {
  return ops::GetValue("get_battery_status", "battery");
}
CAM_EXPORT int32_t Cam_get_beep_mode() { return ops::GetValue("get_beep_mode", "beep_mode"); }
CAM_EXPORT int32_t Cam_get_cam_type(char* text) {
  return ops::GetText("get_cam_type", "cam_type", text, ops::kTextBufferSize);
}
CAM_EXPORT int32_t Cam_get_cgain() { return ops::GetValue("get_cgain", "cgain"); }
CAM_EXPORT int32_t Cam_get_color_bal(void* buffer) { return ops::GetColorBal(buffer); }
CAM_EXPORT int32_t Cam_get_color_mode() { return ops::GetValue("get_color_mode", "color_mode"); }
CAM_EXPORT int32_t Cam_get_compression() { return ops::GetValue("get_compression", "compression"); }
CAM_EXPORT int32_t Cam_get_datablock_size() {
  return ops::GetValue("get_datablock_size", "datablock_size");
}
CAM_EXPORT int32_t Cam_get_digital_zoom() {
  return ops::GetValue("get_digital_zoom", "digital_zoom");
}
CAM_EXPORT int32_t Cam_get_flash_mode() { return ops::GetValue("get_flash_mode", "flash_mode"); }
CAM_EXPORT int32_t Cam_get_focal_length(int32_t* record) { return ops::GetFocalLength(record); }
CAM_EXPORT int32_t Cam_get_focus() { return ops::GetValue("get_focus", "focus"); }
CAM_EXPORT int32_t Cam_get_id(char* text) {
  return ops::GetText("get_id", "id", text, ops::kIdBufferSize);
}
CAM_EXPORT int32_t Cam_get_iso_speed_ratings() {
  return ops::GetValue("get_iso_speed_ratings", "iso");
}
CAM_EXPORT int32_t Cam_get_light_source() {
  return ops::GetValue("get_light_source", "light_source");
}
CAM_EXPORT int32_t Cam_get_maker(char* text) {
  return ops::GetText("get_maker", "maker", text, ops::kTextBufferSize);
}
CAM_EXPORT int32_t Cam_get_memory_info(int32_t* record) { return ops::GetMemoryInfo(record); }
CAM_EXPORT int32_t Cam_get_picture_buffer(void* buffer, int32_t index) {
  return ops::GetPictureBuffer(buffer, index);
}
CAM_EXPORT int32_t Cam_get_picture_count() { return ops::GetPictureCount(); }
CAM_EXPORT int32_t Cam_get_picture_file(int32_t fd, int32_t index) {
  return ops::GetPictureFile(fd, index);
}
CAM_EXPORT int32_t Cam_get_picture_file_name(char* name, int32_t index) {
  return ops::GetPictureFileName(name, index);
}
CAM_EXPORT int32_t Cam_get_picture_info(int32_t index, void* record) {
  return ops::GetPictureInfo(index, record);
}
CAM_EXPORT int32_t Cam_get_picture_size(int32_t index) { return ops::GetPictureSize(index); }
CAM_EXPORT int32_t Cam_get_remaining_count() {
  return ops::GetValue("get_remaining_count", "remaining_count");
}
CAM_EXPORT int32_t Cam_get_resolution() { return ops::GetValue("get_resolution", "resolution"); }
CAM_EXPORT int32_t Cam_get_serial_no(char* text) {
  return ops::GetText("get_serial_no", "serial", text, ops::kTextBufferSize);
}
CAM_EXPORT int32_t Cam_get_sharpness() { return ops::GetValue("get_sharpness", "sharpness"); }
CAM_EXPORT int32_t Cam_get_special_function() {
  return ops::GetValue("get_special_function", "special_function");
}
CAM_EXPORT int32_t Cam_get_version(char* text) {
  return ops::GetText("get_version", "version", text, ops::kTextBufferSize);
}
CAM_EXPORT int32_t Cam_reset_dll() { return ops::ResetDll(); }
CAM_EXPORT int32_t Cam_set_audio(int32_t code) { return ops::SetValue("set_audio", "audio", code); }
CAM_EXPORT int32_t Cam_set_beep_mode(int32_t code) {
  return ops::SetValue("set_beep_mode", "beep_mode", code);
}
CAM_EXPORT int32_t Cam_set_color_mode(int32_t code) {
  return ops::SetValue("set_color_mode", "color_mode", code);
}
CAM_EXPORT int32_t Cam_set_flash_mode(int32_t mode) { return ops::SetFlashMode(mode); }
CAM_EXPORT int32_t Cam_set_focal_length(int32_t* record) { return ops::SetFocalLength(record); }
CAM_EXPORT int32_t Cam_set_focus(int32_t code) { return ops::SetValue("set_focus", "focus", code); }
CAM_EXPORT int32_t Cam_set_iso_speed_ratings(int32_t code) {
  return ops::SetValue("set_iso_speed_ratings", "iso", code);
}
CAM_EXPORT int32_t Cam_set_light_source(int32_t code) {
  return ops::SetValue("set_light_source", "light_source", code);
}
CAM_EXPORT int32_t Cam_set_port(int32_t port) { return ops::SetPort(port); }
CAM_EXPORT int32_t Cam_set_resolution(int32_t code) {
  return ops::SetValue("set_resolution", "resolution", code);
}
CAM_EXPORT int32_t Cam_take_pic() { return ops::TakePic(); }
CAM_EXPORT int32_t Cam_take_preview() { return ops::TakePreview(); }
