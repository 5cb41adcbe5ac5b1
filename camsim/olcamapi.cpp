// libolcamapi.so: the camera library's 45 operations, as plain C functions over the simulated
// camera. 32-bit integer arguments and results; buffers and records by address, owned by the
// caller and never written past their documented sizes (camera/operations.h).
#include <cstdint>

#include "camera/operations.h"
#include "camsim/operations.h"

namespace ops = camsim::ops;

// Inside extern "C", a definition whose signature differs from camera/operations.h does not
// compile.
extern "C" {

int32_t Cam_erase_all() { return ops::EraseAll(); }
// The first name is the operation, as the log and the scenario's fail., delay. and hold. keys use
// it; the second is the entry in the camera's values. Here both are error.
int32_t Cam_error() { return ops::GetValue("error", "error"); }
int32_t Cam_get_audio() { return ops::GetValue("get_audio", "audio"); }
int32_t Cam_get_battery_status() { return ops::GetValue("get_battery_status", "battery"); }
int32_t Cam_get_beep_mode() { return ops::GetValue("get_beep_mode", "beep_mode"); }
// The interface passes no size, so the caller's buffer must hold kTextBufferSize bytes; a longer
// text is cut to fit with its NUL.
int32_t Cam_get_cam_type(char* text) {
  return ops::GetText("get_cam_type", "cam_type", text, ops::kTextBufferSize);
}
int32_t Cam_get_cgain() { return ops::GetValue("get_cgain", "cgain"); }
int32_t Cam_get_color_bal(void* buffer) { return ops::GetColorBal(buffer); }
int32_t Cam_get_color_mode() { return ops::GetValue("get_color_mode", "color_mode"); }
int32_t Cam_get_compression() { return ops::GetValue("get_compression", "compression"); }
int32_t Cam_get_datablock_size() { return ops::GetValue("get_datablock_size", "datablock_size"); }
int32_t Cam_get_digital_zoom() { return ops::GetValue("get_digital_zoom", "digital_zoom"); }
int32_t Cam_get_flash_mode() { return ops::GetValue("get_flash_mode", "flash_mode"); }
int32_t Cam_get_focal_length(int32_t* record) { return ops::GetFocalLength(record); }
int32_t Cam_get_focus() { return ops::GetValue("get_focus", "focus"); }
int32_t Cam_get_id(char* text) { return ops::GetText("get_id", "id", text, ops::kIdBufferSize); }
// Operation and value differ in name: fail.get_iso_speed_ratings=-1 in a scenario forces this
// result, while iso=2 sets the value it reads.
int32_t Cam_get_iso_speed_ratings() { return ops::GetValue("get_iso_speed_ratings", "iso"); }
int32_t Cam_get_light_source() { return ops::GetValue("get_light_source", "light_source"); }
int32_t Cam_get_maker(char* text) {
  return ops::GetText("get_maker", "maker", text, ops::kTextBufferSize);
}
int32_t Cam_get_memory_info(int32_t* record) { return ops::GetMemoryInfo(record); }
// The caller finds the length with Cam_get_picture_size first, because the buffer must have room
// for the whole picture. The buffer comes before the index here, unlike in Cam_get_picture_info.
int32_t Cam_get_picture_buffer(void* buffer, int32_t index) {
  return ops::GetPictureBuffer(buffer, index);
}
int32_t Cam_get_picture_count() { return ops::GetPictureCount(); }
int32_t Cam_get_picture_file(int32_t fd, int32_t index) { return ops::GetPictureFile(fd, index); }
// The caller's buffer must have room for 15 bytes; a name like PICT0012.BMP uses 13 of them with
// its NUL.
int32_t Cam_get_picture_file_name(char* name, int32_t index) {
  return ops::GetPictureFileName(name, index);
}
int32_t Cam_get_picture_info(int32_t index, void* record) {
  return ops::GetPictureInfo(index, record);
}
int32_t Cam_get_picture_size(int32_t index) { return ops::GetPictureSize(index); }
int32_t Cam_get_remaining_count() {
  return ops::GetValue("get_remaining_count", "remaining_count");
}
int32_t Cam_get_resolution() { return ops::GetValue("get_resolution", "resolution"); }
int32_t Cam_get_serial_no(char* text) {
  return ops::GetText("get_serial_no", "serial", text, ops::kTextBufferSize);
}
int32_t Cam_get_sharpness() { return ops::GetValue("get_sharpness", "sharpness"); }
int32_t Cam_get_special_function() {
  return ops::GetValue("get_special_function", "special_function");
}
int32_t Cam_get_version(char* text) {
  return ops::GetText("get_version", "version", text, ops::kTextBufferSize);
}
int32_t Cam_reset_dll() { return ops::ResetDll(); }
int32_t Cam_set_audio(int32_t code) { return ops::SetValue("set_audio", "audio", code); }
int32_t Cam_set_beep_mode(int32_t code) {
  return ops::SetValue("set_beep_mode", "beep_mode", code);
}
int32_t Cam_set_color_mode(int32_t code) {
  return ops::SetValue("set_color_mode", "color_mode", code);
}
int32_t Cam_set_flash_mode(int32_t mode) { return ops::SetFlashMode(mode); }
// The record is two words and is just read, although the interface's pointer is not const.
int32_t Cam_set_focal_length(int32_t* record) { return ops::SetFocalLength(record); }
int32_t Cam_set_focus(int32_t code) { return ops::SetValue("set_focus", "focus", code); }
int32_t Cam_set_iso_speed_ratings(int32_t code) {
  return ops::SetValue("set_iso_speed_ratings", "iso", code);
}
// The code is the position in the whitebalance choices of the settings channel, so 3 stored here
// reads back there as Tungsten.
int32_t Cam_set_light_source(int32_t code) {
  return ops::SetValue("set_light_source", "light_source", code);
}
int32_t Cam_set_port(int32_t port) { return ops::SetPort(port); }
int32_t Cam_set_resolution(int32_t code) {
  return ops::SetValue("set_resolution", "resolution", code);
}
int32_t Cam_take_pic() { return ops::TakePic(); }
int32_t Cam_take_preview() { return ops::TakePreview(); }

// The settings channel beside the 45 (camsim/README.md lists its settings).
int32_t Veltrop_list_settings(char* buffer, int32_t size) {
  // The result is the length of the list without its NUL, copied or not. A caller can ask with
  // size 0 and then come back with a buffer one byte larger than the answer.
  return ops::ListSettings(buffer, size);
}
int32_t Veltrop_get_setting(const char* name, char* buffer, int32_t size) {
  // A result of size or more means the buffer was left untouched; an unknown name gives
  // kNoSuchSetting.
  return ops::GetSetting(name, buffer, size);
}
int32_t Veltrop_set_setting(const char* name, const char* value) {
  // Gives 0 when stored, kNoSuchSetting for an unknown or read-only setting, and -2 for a value
  // that is not among the choices.
  return ops::SetSetting(name, value);
}

}  // extern "C"
