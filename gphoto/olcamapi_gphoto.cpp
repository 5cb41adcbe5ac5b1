// libolcamapi_gphoto.so: the camera library's 45 operations over libgphoto2, as plain C
// functions. 32-bit integer arguments and results; buffers and records by address, owned by the
// caller (gphoto_camera.h says what each does).
#include <cstdint>

#include "gphoto/gphoto_camera.h"

#define CAM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Built at the first call, closed when the library is unloaded (and by Cam_reset_dll before).
veltrop::gphoto::GphotoCamera& Camera() {
  static veltrop::gphoto::GphotoCamera camera;
  return camera;
}

}  // namespace

CAM_EXPORT int32_t Cam_erase_all() { return Camera().EraseAll(); }
CAM_EXPORT int32_t Cam_error() { return Camera().Error(); }
CAM_EXPORT int32_t Cam_get_audio() { return Camera().GetAudio(); }
CAM_EXPORT int32_t Cam_get_battery_status() { return Camera().GetBatteryStatus(); }
CAM_EXPORT int32_t Cam_get_beep_mode() { return Camera().GetBeepMode(); }
CAM_EXPORT int32_t Cam_get_cam_type(char* text) { return Camera().GetCamType(text); }
CAM_EXPORT int32_t Cam_get_cgain() { return Camera().Unsupported(); }
CAM_EXPORT int32_t Cam_get_color_bal(void*) { return Camera().Unsupported(); }
CAM_EXPORT int32_t Cam_get_color_mode() { return Camera().GetColorMode(); }
CAM_EXPORT int32_t Cam_get_compression() { return Camera().GetCompression(); }
CAM_EXPORT int32_t Cam_get_datablock_size() { return Camera().Unsupported(); }
CAM_EXPORT int32_t Cam_get_digital_zoom() { return Camera().GetDigitalZoom(); }
CAM_EXPORT int32_t Cam_get_flash_mode() { return Camera().GetFlashMode(); }
CAM_EXPORT int32_t Cam_get_focal_length(int32_t* record) { return Camera().GetFocalLength(record); }
CAM_EXPORT int32_t Cam_get_focus() { return Camera().GetFocus(); }
CAM_EXPORT int32_t Cam_get_id(char* text) { return Camera().GetId(text); }
CAM_EXPORT int32_t Cam_get_iso_speed_ratings() { return Camera().GetIsoSpeedRatings(); }
CAM_EXPORT int32_t Cam_get_light_source() { return Camera().GetLightSource(); }
CAM_EXPORT int32_t Cam_get_maker(char* text) { return Camera().GetMaker(text); }
CAM_EXPORT int32_t Cam_get_memory_info(int32_t* record) { return Camera().GetMemoryInfo(record); }
CAM_EXPORT int32_t Cam_get_picture_buffer(void* buffer, int32_t index) {
  return Camera().GetPictureBuffer(buffer, index);
}
CAM_EXPORT int32_t Cam_get_picture_count() { return Camera().GetPictureCount(); }
CAM_EXPORT int32_t Cam_get_picture_file(int32_t fd, int32_t index) {
  return Camera().GetPictureFile(fd, index);
}
CAM_EXPORT int32_t Cam_get_picture_file_name(char* name, int32_t index) {
  return Camera().GetPictureFileName(name, index);
}
CAM_EXPORT int32_t Cam_get_picture_info(int32_t index, void* record) {
  return Camera().GetPictureInfo(index, record);
}
CAM_EXPORT int32_t Cam_get_picture_size(int32_t index) { return Camera().GetPictureSize(index); }
CAM_EXPORT int32_t Cam_get_remaining_count() { return Camera().GetRemainingCount(); }
CAM_EXPORT int32_t Cam_get_resolution() { return Camera().GetResolution(); }
CAM_EXPORT int32_t Cam_get_serial_no(char* text) { return Camera().GetSerialNo(text); }
CAM_EXPORT int32_t Cam_get_sharpness() { return Camera().GetSharpness(); }
CAM_EXPORT int32_t Cam_get_special_function() { return Camera().Unsupported(); }
CAM_EXPORT int32_t Cam_get_version(char* text) { return Camera().GetVersion(text); }
CAM_EXPORT int32_t Cam_reset_dll() { return Camera().Reset(); }
CAM_EXPORT int32_t Cam_set_audio(int32_t code) { return Camera().SetAudio(code); }
CAM_EXPORT int32_t Cam_set_beep_mode(int32_t code) { return Camera().SetBeepMode(code); }
CAM_EXPORT int32_t Cam_set_color_mode(int32_t code) { return Camera().SetColorMode(code); }
CAM_EXPORT int32_t Cam_set_flash_mode(int32_t mode) { return Camera().SetFlashMode(mode); }
CAM_EXPORT int32_t Cam_set_focal_length(int32_t* record) { return Camera().SetFocalLength(record); }
CAM_EXPORT int32_t Cam_set_focus(int32_t code) { return Camera().SetFocus(code); }
CAM_EXPORT int32_t Cam_set_iso_speed_ratings(int32_t code) {
  return Camera().SetIsoSpeedRatings(code);
}
CAM_EXPORT int32_t Cam_set_light_source(int32_t code) { return Camera().SetLightSource(code); }
CAM_EXPORT int32_t Cam_set_port(int32_t port) { return Camera().SetPort(port); }
CAM_EXPORT int32_t Cam_set_resolution(int32_t code) { return Camera().SetResolution(code); }
CAM_EXPORT int32_t Cam_take_pic() { return Camera().TakePic(); }
CAM_EXPORT int32_t Cam_take_preview() { return Camera().TakePreview(); }
