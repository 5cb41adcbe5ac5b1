// libolcamapi_gphoto.so: the camera library's 45 operations over libgphoto2, as the C functions
// of camera/operations.h (gphoto_camera.h says what each does on a real camera).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "camera/operations.h"
#include "gphoto/gphoto_camera.h"

namespace {

// Built at the first call, closed when the library is unloaded (and by Cam_reset_dll before).
veltrop::gphoto::GphotoCamera& Camera() {
  static veltrop::gphoto::GphotoCamera camera;
  return camera;
}

}  // namespace

// Inside extern "C", a definition whose signature differs from camera/operations.h does not
// compile.
extern "C" {

int32_t Cam_erase_all() { return Camera().EraseAll(); }
int32_t Cam_error() { return Camera().Error(); }
int32_t Cam_get_audio() { return Camera().GetAudio(); }
int32_t Cam_get_battery_status() { return Camera().GetBatteryStatus(); }
int32_t Cam_get_beep_mode() { return Camera().GetBeepMode(); }
int32_t Cam_get_cam_type(char* text) { return Camera().GetCamType(text); }
int32_t Cam_get_cgain() { return Camera().Unsupported(); }
int32_t Cam_get_color_bal(void*) { return Camera().Unsupported(); }
int32_t Cam_get_color_mode() { return Camera().GetColorMode(); }
int32_t Cam_get_compression() { return Camera().GetCompression(); }
int32_t Cam_get_datablock_size() { return Camera().Unsupported(); }
int32_t Cam_get_digital_zoom() { return Camera().GetDigitalZoom(); }
int32_t Cam_get_flash_mode() { return Camera().GetFlashMode(); }
int32_t Cam_get_focal_length(int32_t* record) { return Camera().GetFocalLength(record); }
int32_t Cam_get_focus() { return Camera().GetFocus(); }
int32_t Cam_get_id(char* text) { return Camera().GetId(text); }
int32_t Cam_get_iso_speed_ratings() { return Camera().GetIsoSpeedRatings(); }
int32_t Cam_get_light_source() { return Camera().GetLightSource(); }
int32_t Cam_get_maker(char* text) { return Camera().GetMaker(text); }
int32_t Cam_get_memory_info(int32_t* record) { return Camera().GetMemoryInfo(record); }
int32_t Cam_get_picture_buffer(void* buffer, int32_t index) {
  return Camera().GetPictureBuffer(buffer, index);
}
int32_t Cam_get_picture_count() { return Camera().GetPictureCount(); }
int32_t Cam_get_picture_file(int32_t fd, int32_t index) {
  return Camera().GetPictureFile(fd, index);
}
int32_t Cam_get_picture_file_name(char* name, int32_t index) {
  return Camera().GetPictureFileName(name, index);
}
int32_t Cam_get_picture_info(int32_t index, void* record) {
  return Camera().GetPictureInfo(index, record);
}
int32_t Cam_get_picture_size(int32_t index) { return Camera().GetPictureSize(index); }
int32_t Cam_get_remaining_count() { return Camera().GetRemainingCount(); }
int32_t Cam_get_resolution() { return Camera().GetResolution(); }
int32_t Cam_get_serial_no(char* text) { return Camera().GetSerialNo(text); }
int32_t Cam_get_sharpness() { return Camera().GetSharpness(); }
int32_t Cam_get_special_function() { return Camera().Unsupported(); }
int32_t Cam_get_version(char* text) { return Camera().GetVersion(text); }
int32_t Cam_reset_dll() { return Camera().Reset(); }
int32_t Cam_set_audio(int32_t code) { return Camera().SetAudio(code); }
int32_t Cam_set_beep_mode(int32_t code) { return Camera().SetBeepMode(code); }
int32_t Cam_set_color_mode(int32_t code) { return Camera().SetColorMode(code); }
int32_t Cam_set_flash_mode(int32_t mode) { return Camera().SetFlashMode(mode); }
int32_t Cam_set_focal_length(int32_t* record) { return Camera().SetFocalLength(record); }
int32_t Cam_set_focus(int32_t code) { return Camera().SetFocus(code); }
int32_t Cam_set_iso_speed_ratings(int32_t code) { return Camera().SetIsoSpeedRatings(code); }
int32_t Cam_set_light_source(int32_t code) { return Camera().SetLightSource(code); }
int32_t Cam_set_port(int32_t port) { return Camera().SetPort(port); }
int32_t Cam_set_resolution(int32_t code) { return Camera().SetResolution(code); }
int32_t Cam_take_pic() { return Camera().TakePic(); }
int32_t Cam_take_preview() { return Camera().TakePreview(); }

// Every call goes through the library's own camera thread one at a time: the download needs
// no pauses between them.
int32_t Veltrop_needs_no_pauses() { return 1; }

// Closing the program cancels a transfer in progress instead of waiting for the whole file.
int32_t Veltrop_cancel_call() { return Camera().CancelCall(); }

// Tethering learns of a new picture from the camera's own announcement.
int32_t Veltrop_wait_event(int32_t timeout_ms) { return Camera().WaitEvent(timeout_ms); }

// Cam_get_memory_info's free space is in KiB (a card's bytes pass the 32-bit range).
int32_t Veltrop_memory_left_unit() { return 1024; }

// Every setting of the camera's configuration tree, by its widget's name.
namespace {
int32_t Hand(int32_t r, const std::string& text, char* buffer, int32_t size) {
  if (r < 0) return r;
  if (size > 0 && text.size() < static_cast<size_t>(size)) {
    std::memcpy(buffer, text.c_str(), text.size() + 1);
  }
  return static_cast<int32_t>(std::min<size_t>(text.size(), INT32_MAX));
}
}  // namespace
int32_t Veltrop_list_settings(char* buffer, int32_t size) {
  std::string text;
  const int32_t r = Camera().ListSettings(&text);
  return Hand(r, text, buffer, size);
}
int32_t Veltrop_get_setting(const char* name, char* buffer, int32_t size) {
  std::string text;
  const int32_t r = Camera().GetSettingText(name, &text);
  return Hand(r, text, buffer, size);
}
int32_t Veltrop_set_setting(const char* name, const char* value) {
  return Camera().SetSettingText(name, value);
}

}  // extern "C"
