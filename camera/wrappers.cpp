// The wrappers of the library operations: each calls its operation and updates the cache and
// the status by its own rule.
#include <algorithm>
#include <cstring>
#include <limits>

#include "camera/camera.h"

namespace veltrop {
namespace {

int32_t SaturatingAdd(int32_t value, int32_t delta) {
  const int64_t sum = static_cast<int64_t>(value) + delta;
  return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

int32_t CCamera::Connect(int32_t port) {
  if (port == 0) port = kUsbPort;
  const int32_t r = CallLibrary(ExportIndex("_Cam_set_port@4"), port);
  camera_port = r;
  if (r == port) {
    connected = 1;
    return 0;
  }
  connected = 0;
  status = r;
  return r;
}

int32_t CCamera::RefreshAll() {
  GetAudio();
  GetBatteryStatus();
  GetBeepMode();
  GetFocus();
  GetFocalLength();
  GetId();
  GetCamType();
  GetVersion();
  GetMaker();
  GetSerialNo();
  GetMemoryInfo();
  GetPictureCount();
  GetRemainingCount();
  GetIsoSpeedRatings();
  GetCompression();
  GetSharpness();
  GetResolution();
  GetFlashMode();
  GetCgain();
  GetSpecialFunction();
  GetColorMode();
  GetLightSource();
  GetDatablockSize();
  GetDigitalZoom();
  return 0;
}

int32_t CCamera::ReadSetting(size_t entry, std::atomic<int32_t>& member) {
  const int32_t r = CallLibrary(entry);
  member = r;
  status = r < 0 ? r : 0;
  return r;
}

int32_t CCamera::WriteSetting(size_t entry, int32_t code, std::atomic<int32_t>& member) {
  const int32_t r = CallLibrary(entry, code);
  if (r == 0) member = code;
  status = r;
  return r;
}

int32_t CCamera::GetText(size_t entry, std::string& text, size_t size) {
  // The buffer starts with the current text, so a call that writes nothing keeps it.
  std::string buffer(size, '\0');
  std::memcpy(buffer.data(), text.data(), std::min(text.size(), size - 1));
  const int32_t r = CallLibrary(entry, buffer.data());
  text.assign(buffer.data(), ::strnlen(buffer.data(), size - 1));
  return r;
}

int32_t CCamera::Error() {
  const int32_t r = CallLibrary(ExportIndex("_Cam_error@0"));
  status = r;
  return r;
}

int32_t CCamera::GetAudio() {
  audio = CallLibrary(ExportIndex("_Cam_get_audio@0"));
  Error();
  return audio;
}

int32_t CCamera::GetBatteryStatus() {
  const int32_t r = CallLibrary(ExportIndex("_Cam_get_battery_status@0"));
  battery = r;
  return r;
}

int32_t CCamera::GetBeepMode() {
  const int32_t r = CallLibrary(ExportIndex("_Cam_get_beep_mode@0"));
  beep_mode = r;
  if (r < 0) status = r;
  return r;
}

std::string CCamera::GetCamType() {
  status = GetText(ExportIndex("_Cam_get_cam_type@4"), cam_type_text, kTextBufferSize);
  return cam_type_text;
}

int32_t CCamera::GetCgain() { return CallLibrary(ExportIndex("_Cam_get_cgain@0")); }

int32_t CCamera::GetColorBal() {
  char scratch[kColorBalanceSize];
  const int32_t r = CallLibrary(ExportIndex("_Cam_get_color_bal@4"), static_cast<void*>(scratch));
  status = r;
  return r;
}

int32_t CCamera::GetColorMode() {
  const int32_t r = CallLibrary(ExportIndex("_Cam_get_color_mode@0"));
  color_mode = r;
  status = r;
  return r;
}

int32_t CCamera::GetCompression() {
  return ReadSetting(ExportIndex("_Cam_get_compression@0"), compression);
}

int32_t CCamera::GetDatablockSize() {
  return CallLibrary(ExportIndex("_Cam_get_datablock_size@0"));
}

int32_t CCamera::GetDigitalZoom() { return CallLibrary(ExportIndex("_Cam_get_digital_zoom@0")); }

int32_t CCamera::GetFlashMode() {
  return ReadSetting(ExportIndex("_Cam_get_flash_mode@0"), flash_mode);
}

int32_t CCamera::GetFocalLength() {
  const int32_t r = CallLibrary(ExportIndex("_Cam_get_focal_length@4"), focal_length.words);
  status = r;
  return r;
}

int32_t CCamera::GetFocus() { return ReadSetting(ExportIndex("_Cam_get_focus@0"), focus); }

int32_t CCamera::GetId() {
  const int32_t r = GetText(ExportIndex("_Cam_get_id@4"), id_text, kIdBufferSize);
  if (r != 0) id_text = "UNKNOWN";
  return r;
}

int32_t CCamera::GetIsoSpeedRatings() {
  const int32_t r = CallLibrary(ExportIndex("_Cam_get_iso_speed_ratings@0"));
  iso_speed = r;
  status = r < 0 ? -1 : 0;
  return r;
}

int32_t CCamera::GetLightSource() {
  const int32_t r = CallLibrary(ExportIndex("_Cam_get_light_source@0"));
  light_source = r;
  status = r < 0 ? r : 0;
  return status;
}

int32_t CCamera::GetMaker() {
  status = GetText(ExportIndex("_Cam_get_maker@4"), maker_text, kTextBufferSize);
  return status;
}

int32_t CCamera::GetMemoryInfo() {
  int32_t record[kMemoryInfoWords] = {};
  const int32_t r = CallLibrary(ExportIndex("_Cam_get_memory_info@4"), record);
  memory_left = r == 0 ? record[kMemoryLeftWord] : 0;
  status = r;
  return r;
}

int32_t CCamera::GetPictureBuffer(int32_t index, void* buffer) {
  return CallLibrary(ExportIndex("_Cam_get_picture_buffer@8"), buffer, index);
}

int32_t CCamera::GetPictureCount() {
  const int32_t r = CallLibrary(ExportIndex("_Cam_get_picture_count@0"));
  picture_count = r;
  status = r < 0 ? -1 : 0;
  return status;
}

int32_t CCamera::GetPictureFile(int32_t index, int fd) {
  return CallLibrary(ExportIndex("_Cam_get_picture_file@8"), static_cast<int32_t>(fd), index);
}

int32_t CCamera::GetPictureFileName(int32_t index, char* name_buffer) {
  return CallLibrary(ExportIndex("_Cam_get_picture_file_name@8"), name_buffer, index);
}

int32_t CCamera::GetPictureInfo(int32_t index, void* record) {
  return CallLibrary(ExportIndex("_Cam_get_picture_info@8"), index, record);
}

int32_t CCamera::GetPictureSize(int32_t index) {
  return CallLibrary(ExportIndex("_Cam_get_picture_size@4"), index);
}

int32_t CCamera::ReadPicture(int32_t index, const std::function<void*(int32_t size)>& buffer_for) {
  std::lock_guard<std::mutex> lock(library_lock_);
  const int32_t size = CallLibraryLocked(ExportIndex("_Cam_get_picture_size@4"), index);
  void* buffer = size > 0 ? buffer_for(size) : nullptr;
  if (buffer == nullptr) return 0;
  CallLibraryLocked(ExportIndex("_Cam_get_picture_buffer@8"), buffer, index);
  return size;
}

int32_t CCamera::GetRemainingCount() {
  const int32_t r = CallLibrary(ExportIndex("_Cam_get_remaining_count@0"));
  remaining_count = r;
  status = r < 0 ? -1 : 0;
  return status;
}

int32_t CCamera::GetResolution() {
  const int32_t r = CallLibrary(ExportIndex("_Cam_get_resolution@0"));
  resolution = r;
  if (r < 0) status = r;
  return r < 0 ? r : 0;
}

std::string CCamera::GetSerialNo() {
  status = GetText(ExportIndex("_Cam_get_serial_no@4"), serial_text, kTextBufferSize);
  return serial_text;
}

int32_t CCamera::GetSharpness() {
  return ReadSetting(ExportIndex("_Cam_get_sharpness@0"), sharpness);
}

int32_t CCamera::GetSpecialFunction() {
  return ReadSetting(ExportIndex("_Cam_get_special_function@0"), special_function);
}

int32_t CCamera::GetVersion() {
  status = GetText(ExportIndex("_Cam_get_version@4"), version_text, kTextBufferSize);
  return status;
}

int32_t CCamera::EraseAll() {
  const int32_t r = CallLibrary(ExportIndex("_Cam_erase_all@0"));
  if (r == 0) picture_count = 0;
  status = r;
  return r;
}

int32_t CCamera::SetAudio(int32_t code) {
  return WriteSetting(ExportIndex("_Cam_set_audio@4"), code, audio);
}

int32_t CCamera::SetBeepMode(int32_t code) {
  return WriteSetting(ExportIndex("_Cam_set_beep_mode@4"), code, beep_mode);
}

int32_t CCamera::SetColorMode(int32_t code) {
  return WriteSetting(ExportIndex("_Cam_set_color_mode@4"), code, color_mode);
}

int32_t CCamera::SetFlashMode(int32_t code) {
  status = CallLibrary(ExportIndex("_Cam_set_flash_mode@4"), static_cast<int32_t>(code & 3));
  // Read back whatever the set call answered; only the flash-mode bits are kept.
  flash_mode = CallLibrary(ExportIndex("_Cam_get_flash_mode@0")) & 3;
  return status;
}

int32_t CCamera::SetFocalLength(FocalLengthRecord* record) {
  const int32_t r = CallLibrary(ExportIndex("_Cam_set_focal_length@4"), record->words);
  if (r == 0) focal_length = *record;
  status = r;
  return r;
}

int32_t CCamera::SetFocus(int32_t code) {
  return CallLibrary(ExportIndex("_Cam_set_focus@4"), code);
}

int32_t CCamera::SetIsoSpeedRatings(int32_t code) {
  return CallLibrary(ExportIndex("_Cam_set_iso_speed_ratings@4"), code);
}

int32_t CCamera::SetLightSource(int32_t code) {
  light_source = code;
  const int32_t r = CallLibrary(ExportIndex("_Cam_set_light_source@4"), code);
  status = r;
  return r;
}

int32_t CCamera::SetResolution(int32_t code) {
  return CallLibrary(ExportIndex("_Cam_set_resolution@4"), code);
}

int32_t CCamera::TakePreview() {
  const int32_t r = CallLibrary(ExportIndex("_Cam_take_preview@0"));
  status = r;
  return r;
}

int32_t CCamera::TakePic() {
  const int32_t r = CallLibrary(ExportIndex("_Cam_take_pic@0"));
  // Counted whatever the camera answered; the read-back below corrects the counts. Saturating,
  // so that counts near the 32-bit limits cannot overflow.
  const int32_t pictures = SaturatingAdd(picture_count, 1);
  picture_count = pictures;
  remaining_count = SaturatingAdd(remaining_count, -1);
  status = r;
  const int64_t sum = static_cast<int64_t>(pictures) + remaining_count;
  if (sum <= 100 || pictures % 10 == 0) {
    GetPictureCount();
    GetRemainingCount();
  }
  return status;
}

}  // namespace veltrop
