// The state cache: the wrappers of the library operations, each of which calls its operation and
// updates the cache and the status by its own rule, and the copy of the cache that others read.
#include <algorithm>
#include <cstring>
#include <limits>

#include "camera/camera.h"

namespace veltrop {
namespace {

// The sum is formed in 64 bits, where two 32-bit values cannot overflow, and then clamped:
// 2147483647 plus 1 becomes 2147483648 and comes back as 2147483647.
int32_t SaturatingAdd(int32_t value, int32_t delta) {
  const int64_t sum = static_cast<int64_t>(value) + delta;
  return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

// Port 0 stands for kUsbPort. The library answers with the port it set, so success is an answer
// equal to the port asked for, not zero; success returns 0 and leaves status as it was.
int32_t CCamera::Connect(int32_t port) {
  if (port == 0) port = kUsbPort;
  const int32_t r = CallLibrary<camera_api::SetPort>(port);
  // Stored before the check, so after a failed connect camera_port holds the library's answer
  // rather than the port asked for.
  camera_port = r;
  if (r == port) {
    connected = 1;
    return 0;
  }
  connected = 0;
  status = r;
  return r;
}

// Each getter updates the cache by its own rule and its result is ignored here, so one failed read
// does not stop the rest. The last getter in this order that writes status is GetLightSource, so
// status afterwards tells of that read alone.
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

// The member takes the raw answer, an error included, while status keeps only errors: an answer of
// 2 gives member 2 and status 0, an answer of -5 puts -5 in both.
template <typename Operation>
int32_t CCamera::ReadSetting(std::atomic<int32_t>& member) {
  const int32_t r = CallLibrary<Operation>();
  member = r;
  status = r < 0 ? r : 0;
  return r;
}

// The cache follows the camera only when the library answers exactly 0; after any other answer the
// member keeps its old value and status holds that answer.
template <typename Operation>
int32_t CCamera::WriteSetting(int32_t code, std::atomic<int32_t>& member) {
  const int32_t r = CallLibrary<Operation>(code);
  if (r == 0) member = code;
  status = r;
  return r;
}

// Hands out a reference to the member itself, so the caller must hold texts_lock_ for as long as
// it uses the reference.
std::string& CCamera::TextOf(TextField field) {
  switch (field) {
    case TextField::kId:
      return id_text;
    case TextField::kVersion:
      return version_text;
    case TextField::kCamType:
      return cam_type_text;
    case TextField::kMaker:
      return maker_text;
    case TextField::kSerial:
      break;
  }
  return serial_text;
}

// texts_lock_ is held only around the two copies, not during the library call, so State() and
// CopyText() need not wait for the camera. The text is stored whatever the call answered; size
// must be at least 1.
template <typename Operation>
int32_t CCamera::GetText(TextField field, size_t size) {
  // The buffer starts with the current text, so a call that writes nothing keeps it.
  std::string buffer(size, '\0');
  {
    platform::MutexLock lock(texts_lock_);
    const std::string& text = TextOf(field);
    // At most size - 1 bytes are copied, so the last byte stays zero and the library receives a
    // terminated string.
    std::memcpy(buffer.data(), text.data(), std::min(text.size(), size - 1));
  }
  const int32_t r = CallLibrary<Operation>(buffer.data());
  platform::MutexLock lock(texts_lock_);
  // The bounded length keeps this inside the buffer even if the library wrote no terminator.
  TextOf(field).assign(buffer.data(), ::strnlen(buffer.data(), size - 1));
  return r;
}

// Returns a copy made under the lock, so the caller may keep it while the cache changes. The cast
// is needed only because TextOf is not const; nothing is modified.
std::string CCamera::CopyText(TextField field) const {
  platform::MutexLock lock(texts_lock_);
  return const_cast<CCamera*>(this)->TextOf(field);
}

// The five texts are copied under one lock and so belong together. The numbers are read one after
// another outside it, so a copy taken during a command can mix values from before and after an
// update.
CameraState CCamera::State() const {
  CameraState state;
  {
    platform::MutexLock lock(texts_lock_);
    state.id_text = id_text;
    state.version_text = version_text;
    state.cam_type_text = cam_type_text;
    state.maker_text = maker_text;
    state.serial_text = serial_text;
  }
  state.focus = focus;
  state.connected = connected;
  state.iso_speed = iso_speed;
  state.picture_count = picture_count;
  state.remaining_count = remaining_count;
  state.status = status;
  state.special_function = special_function;
  state.sharpness = sharpness;
  state.resolution = resolution;
  state.memory_left = memory_left;
  state.light_source = light_source;
  state.zoom_step = zoom_step;
  state.flash_mode = flash_mode;
  state.compression = compression;
  state.color_mode = color_mode;
  state.beep_mode = beep_mode;
  state.battery = battery;
  state.audio = audio;
  state.camera_port = camera_port;
  return state;
}

void CCamera::SetStateForTesting(const CameraState& state) {
  {
    platform::MutexLock lock(texts_lock_);
    id_text = state.id_text;
    version_text = state.version_text;
    cam_type_text = state.cam_type_text;
    maker_text = state.maker_text;
    serial_text = state.serial_text;
  }
  focus = state.focus;
  connected = state.connected;
  iso_speed = state.iso_speed;
  picture_count = state.picture_count;
  remaining_count = state.remaining_count;
  status = state.status;
  special_function = state.special_function;
  sharpness = state.sharpness;
  resolution = state.resolution;
  memory_left = state.memory_left;
  light_source = state.light_source;
  flash_mode = state.flash_mode;
  compression = state.compression;
  color_mode = state.color_mode;
  beep_mode = state.beep_mode;
  battery = state.battery;
  audio = state.audio;
  camera_port = state.camera_port;
}

int32_t CCamera::Error() {
  const int32_t r = CallLibrary<camera_api::Error>();
  status = r;
  return r;
}

// The answer goes into audio only; status comes from the separate Error() call that must follow
// it.
int32_t CCamera::GetAudio() {
  audio = CallLibrary<camera_api::GetAudio>();
  Error();
  return audio;
}

// Leaves status alone, so a failed read shows only as the value in battery.
int32_t CCamera::GetBatteryStatus() {
  const int32_t r = CallLibrary<camera_api::GetBatteryStatus>();
  battery = r;
  return r;
}

// Only a failure touches status; a good read leaves an earlier error standing.
int32_t CCamera::GetBeepMode() {
  const int32_t r = CallLibrary<camera_api::GetBeepMode>();
  beep_mode = r;
  if (r < 0) status = r;
  return r;
}

std::string CCamera::GetCamType() {
  status = GetText<camera_api::GetCamType>(TextField::kCamType, kTextBufferSize);
  return CopyText(TextField::kCamType);
}

int32_t CCamera::GetCgain() { return CallLibrary<camera_api::GetCgain>(); }

int32_t CCamera::GetColorBal() {
  char scratch[kColorBalanceSize];
  const int32_t r = CallLibrary<camera_api::GetColorBal>(scratch);
  status = r;
  return r;
}

// Here status takes the raw answer, so a mode of 2 also gives status 2, where ReadSetting would
// give 0.
int32_t CCamera::GetColorMode() {
  const int32_t r = CallLibrary<camera_api::GetColorMode>();
  color_mode = r;
  status = r;
  return r;
}

int32_t CCamera::GetCompression() { return ReadSetting<camera_api::GetCompression>(compression); }

int32_t CCamera::GetDatablockSize() { return CallLibrary<camera_api::GetDatablockSize>(); }

int32_t CCamera::GetDigitalZoom() { return CallLibrary<camera_api::GetDigitalZoom>(); }

int32_t CCamera::GetFlashMode() { return ReadSetting<camera_api::GetFlashMode>(flash_mode); }

// The library is handed the cached record itself, with no local copy between, unlike the checked
// copy in SetFocalLength.
int32_t CCamera::GetFocalLength() {
  const int32_t r = CallLibrary<camera_api::GetFocalLength>(focal_length.words);
  status = r;
  return r;
}

int32_t CCamera::GetFocus() { return ReadSetting<camera_api::GetFocus>(focus); }

int32_t CCamera::GetId() {
  const int32_t r = GetText<camera_api::GetId>(TextField::kId, kIdBufferSize);
  if (r != 0) {
    // GetText has released the lock by now, so it is taken again to replace whatever text the
    // failed call left.
    platform::MutexLock lock(texts_lock_);
    id_text = "UNKNOWN";
  }
  return r;
}

// A failure is flattened to -1 in status, while iso_speed keeps the library's own code.
int32_t CCamera::GetIsoSpeedRatings() {
  const int32_t r = CallLibrary<camera_api::GetIsoSpeedRatings>();
  iso_speed = r;
  status = r < 0 ? -1 : 0;
  return r;
}

// Returns the status, not the setting; the caller finds the setting in light_source.
int32_t CCamera::GetLightSource() {
  const int32_t r = CallLibrary<camera_api::GetLightSource>();
  light_source = r;
  status = r < 0 ? r : 0;
  return status;
}

int32_t CCamera::GetMaker() {
  status = GetText<camera_api::GetMaker>(TextField::kMaker, kTextBufferSize);
  return status;
}

int32_t CCamera::GetMemoryInfo() {
  int32_t record[kMemoryInfoWords] = {};
  const int32_t r = CallLibrary<camera_api::GetMemoryInfo>(record);
  // A failed read reports no memory left instead of keeping the previous figure.
  memory_left = r == 0 ? record[kMemoryLeftWord] : 0;
  status = r;
  return r;
}

int32_t CCamera::GetPictureBuffer(int32_t index, void* buffer) {
  return CallLibrary<camera_api::GetPictureBuffer>(buffer, index);
}

// Returns 0 or -1, never the count. TetherStep depends on this: it checks for 0 and then takes the
// number from picture_count.
int32_t CCamera::GetPictureCount() {
  const int32_t r = CallLibrary<camera_api::GetPictureCount>();
  picture_count = r;
  status = r < 0 ? -1 : 0;
  return status;
}

int32_t CCamera::GetPictureFile(int32_t index, int fd) {
  return CallLibrary<camera_api::GetPictureFile>(static_cast<int32_t>(fd), index);
}

int32_t CCamera::GetPictureFileName(int32_t index, char* name_buffer) {
  return CallLibrary<camera_api::GetPictureFileName>(name_buffer, index);
}

// This operation takes the index first; the buffer, file and name operations above take it last.
int32_t CCamera::GetPictureInfo(int32_t index, void* record) {
  return CallLibrary<camera_api::GetPictureInfo>(index, record);
}

int32_t CCamera::GetPictureSize(int32_t index) {
  return CallLibrary<camera_api::GetPictureSize>(index);
}

// One hold of library_lock_ covers both calls, so the size still belongs to the picture when its
// bytes are read. The callback buffer_for runs under that lock too.
int32_t CCamera::ReadPicture(int32_t index, const std::function<void*(int32_t size)>& buffer_for) {
  platform::MutexLock lock(library_lock_);
  const int32_t size = CallLibraryLocked<camera_api::GetPictureSize>(index);
  // The callback is not asked for a size of 0 or less, and may itself return null to decline; both
  // cases return 0 without a transfer.
  void* buffer = size > 0 ? buffer_for(size) : nullptr;
  if (buffer == nullptr) return 0;
  CallLibraryLocked<camera_api::GetPictureBuffer>(buffer, index);
  return size;
}

int32_t CCamera::GetRemainingCount() {
  const int32_t r = CallLibrary<camera_api::GetRemainingCount>();
  remaining_count = r;
  status = r < 0 ? -1 : 0;
  return status;
}

// A good read returns 0, not the code, and leaves status untouched.
int32_t CCamera::GetResolution() {
  const int32_t r = CallLibrary<camera_api::GetResolution>();
  resolution = r;
  if (r < 0) status = r;
  return r < 0 ? r : 0;
}

std::string CCamera::GetSerialNo() {
  status = GetText<camera_api::GetSerialNo>(TextField::kSerial, kTextBufferSize);
  return CopyText(TextField::kSerial);
}

int32_t CCamera::GetSharpness() { return ReadSetting<camera_api::GetSharpness>(sharpness); }

int32_t CCamera::GetSpecialFunction() {
  return ReadSetting<camera_api::GetSpecialFunction>(special_function);
}

int32_t CCamera::GetVersion() {
  status = GetText<camera_api::GetVersion>(TextField::kVersion, kTextBufferSize);
  return status;
}

int32_t CCamera::EraseAll() {
  const int32_t r = CallLibrary<camera_api::EraseAll>();
  // The count is set without asking the camera; remaining_count stays as it was until it is next
  // read.
  if (r == 0) picture_count = 0;
  status = r;
  return r;
}

int32_t CCamera::SetAudio(int32_t code) { return WriteSetting<camera_api::SetAudio>(code, audio); }

int32_t CCamera::SetBeepMode(int32_t code) {
  return WriteSetting<camera_api::SetBeepMode>(code, beep_mode);
}

int32_t CCamera::SetColorMode(int32_t code) {
  return WriteSetting<camera_api::SetColorMode>(code, color_mode);
}

int32_t CCamera::SetFlashMode(int32_t code) {
  // Only the low two bits are sent: a code of 6 goes out as 2.
  status = CallLibrary<camera_api::SetFlashMode>(static_cast<int32_t>(code & 3));
  // Read back whatever the set call answered; only the flash-mode bits are kept.
  flash_mode = CallLibrary<camera_api::GetFlashMode>() & 3;
  return status;
}

// The record must not be null. It is copied into the cache after the call, and only when the
// library accepted it.
int32_t CCamera::SetFocalLength(FocalLengthRecord* record) {
  const int32_t r = CallLibrary<camera_api::SetFocalLength>(record->words);
  if (r == 0) focal_length = *record;
  status = r;
  return r;
}

// Changes neither focus nor status; the cache shows the new setting only after GetFocus.
int32_t CCamera::SetFocus(int32_t code) { return CallLibrary<camera_api::SetFocus>(code); }

int32_t CCamera::SetIsoSpeedRatings(int32_t code) {
  return CallLibrary<camera_api::SetIsoSpeedRatings>(code);
}

int32_t CCamera::SetLightSource(int32_t code) {
  // Cached before the call and kept even if the library refuses, unlike WriteSetting;
  // GetLightSource brings back the camera's own value.
  light_source = code;
  const int32_t r = CallLibrary<camera_api::SetLightSource>(code);
  status = r;
  return r;
}

int32_t CCamera::SetResolution(int32_t code) {
  return CallLibrary<camera_api::SetResolution>(code);
}

int32_t CCamera::TakePreview() {
  const int32_t r = CallLibrary<camera_api::TakePreview>();
  status = r;
  return r;
}

int32_t CCamera::TakePic() {
  const int32_t r = CallLibrary<camera_api::TakePic>();
  tether_.due = true;  // its picture is saved as soon as the queue is empty, not a period later
  // Counted whatever the camera answered; the read-back below corrects the counts. Saturating,
  // so that counts near the 32-bit limits cannot overflow.
  const int32_t pictures = SaturatingAdd(picture_count, 1);
  picture_count = pictures;
  remaining_count = SaturatingAdd(remaining_count, -1);
  status = r;
  // The capture's result is kept apart because the count reads below overwrite status.
  last_take_ = {.capture = r, .counts = 0};
  // Summed in 64 bits, since two saturated counts could overflow 32.
  const int64_t sum = static_cast<int64_t>(pictures) + remaining_count;
  // The counts are read back on every take while the sum is at most 100, otherwise at each tenth
  // picture: 41 taken and 59 left is read, 141 and 500 is not, 150 and 491 is.
  if (sum <= 100 || pictures % 10 == 0) {
    GetPictureCount();
    GetRemainingCount();
    // The counts keep a failed read's own result.
    if (picture_count < 0) {
      last_take_.counts = picture_count;
    } else if (remaining_count < 0) {
      last_take_.counts = remaining_count;
    }
  }
  // After a read-back this is the result of GetRemainingCount, otherwise the capture's own answer.
  return status;
}

}  // namespace veltrop
