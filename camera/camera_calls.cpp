/*
 * Turns each camera operation into a library call and records the answer in the state cache, which
 * others read without calling the library. The rules differ between operations: some return the
 * value, some the status, and some leave the cache alone, so check each before changing a caller.
 * A live preview runs from TakePreview through DeliverPreview and ReadPicture to the preview slot.
 * TakePic adjusts the cached counts by itself and reads them back from the camera only at times.
 */
#include "camera/camera_calls.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace veltrop {
namespace {

// The sum is made in 64 bits, where two 32-bit values cannot overflow, then clamped: 2147483647
// plus 1 stays 2147483647.
int32_t SaturatingAdd(int32_t value, int32_t delta) {
  const int64_t sum = static_cast<int64_t>(value) + delta;
  return static_cast<int32_t>(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

CameraCalls::CameraCalls(CameraLibrary& library, StateCache& cache, PreviewSlot& preview)
    : library_(library), cache_(cache), preview_(preview) {}

// The library accepts a port by answering with that same number, so success is r == port and is
// turned into 0 for the caller. Any other answer is kept as the status and returned. Port 0 is
// replaced by kUsbPort before the call, so the comparison uses the real number.
int32_t CameraCalls::Connect(int32_t port) {
  if (port == 0) port = kUsbPort;
  const int32_t r = library_.Call<camera_api::SetPort>(port);
  cache_.Set(Number::kCameraPort, r);
  if (r == port) {
    cache_.Set(Number::kConnected, 1);
    return 0;
  }
  cache_.Set(Number::kConnected, 0);
  cache_.Set(Number::kStatus, r);
  return r;
}

// Goes on after a failed read and answers 0 whatever happened. kStatus is overwritten on the way
// and ends as GetLightSource left it, since the two reads after it do not touch the status.
int32_t CameraCalls::RefreshAll() {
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

// One answer carries both value and error, told apart by sign: 5 is cached as the value with
// status 0, while -3 is cached as the value and as the status. The raw answer is returned.
template <typename Operation>
int32_t CameraCalls::ReadSetting(Number number) {
  const int32_t r = library_.Call<Operation>();
  cache_.Set(number, r);
  cache_.Set(Number::kStatus, r < 0 ? r : 0);
  return r;
}

// The cached value changes only when the library answers 0, so a refused code leaves the last
// known one in place. kStatus takes the answer either way.
template <typename Operation>
int32_t CameraCalls::WriteSetting(int32_t code, Number number) {
  const int32_t r = library_.Call<Operation>(code);
  if (r == 0) cache_.Set(number, code);
  cache_.Set(Number::kStatus, r);
  return r;
}

// The library gets only a pointer, not the size, so `size` must cover the longest text the
// operation writes, and must be at least 1. At most size - 1 characters are copied in and read
// back, which bounds the text even when no terminator was written. The text is cached whatever the
// answer; the status is left to the caller.
template <typename Operation>
int32_t CameraCalls::GetText(Text text, size_t size) {
  // The buffer starts with the current text, so a call that writes nothing keeps it.
  std::string buffer(size, '\0');
  const std::string current = cache_.GetText(text);
  std::memcpy(buffer.data(), current.data(), std::min(current.size(), size - 1));
  const int32_t r = library_.Call<Operation>(buffer.data());
  cache_.SetText(text, std::string(buffer.data(), ::strnlen(buffer.data(), size - 1)));
  return r;
}

int32_t CameraCalls::Error() {
  const int32_t r = library_.Call<camera_api::Error>();
  cache_.Set(Number::kStatus, r);
  return r;
}

// The status comes from a separate Error call made right after the read, not from the value's
// sign.
int32_t CameraCalls::GetAudio() {
  cache_.Set(Number::kAudio, library_.Call<camera_api::GetAudio>());
  Error();
  return cache_.Get(Number::kAudio);
}

int32_t CameraCalls::GetBatteryStatus() {
  const int32_t r = library_.Call<camera_api::GetBatteryStatus>();
  cache_.Set(Number::kBattery, r);
  return r;
}

int32_t CameraCalls::GetBeepMode() {
  const int32_t r = library_.Call<camera_api::GetBeepMode>();
  cache_.Set(Number::kBeepMode, r);
  // A good read leaves the status of an earlier call standing; only a failure is written.
  if (r < 0) cache_.Set(Number::kStatus, r);
  return r;
}

std::string CameraCalls::GetCamType() {
  cache_.Set(Number::kStatus, GetText<camera_api::GetCamType>(Text::kCamType, kTextBufferSize));
  return cache_.GetText(Text::kCamType);
}

int32_t CameraCalls::GetCgain() { return library_.Call<camera_api::GetCgain>(); }

int32_t CameraCalls::GetColorBal() {
  // The library needs somewhere to write, but the bytes are dropped; callers get the result code
  // alone.
  char scratch[kColorBalanceSize];
  const int32_t r = library_.Call<camera_api::GetColorBal>(scratch);
  cache_.Set(Number::kStatus, r);
  return r;
}

int32_t CameraCalls::GetColorMode() {
  const int32_t r = library_.Call<camera_api::GetColorMode>();
  cache_.Set(Number::kColorMode, r);
  cache_.Set(Number::kStatus, r);
  return r;
}

int32_t CameraCalls::GetCompression() {
  return ReadSetting<camera_api::GetCompression>(Number::kCompression);
}

int32_t CameraCalls::GetDatablockSize() { return library_.Call<camera_api::GetDatablockSize>(); }

int32_t CameraCalls::GetDigitalZoom() { return library_.Call<camera_api::GetDigitalZoom>(); }

int32_t CameraCalls::GetFlashMode() {
  return ReadSetting<camera_api::GetFlashMode>(Number::kFlashMode);
}

int32_t CameraCalls::GetFocalLength() {
  const int32_t r = library_.Call<camera_api::GetFocalLength>(cache_.FocalLength().words);
  cache_.Set(Number::kStatus, r);
  return r;
}

int32_t CameraCalls::GetFocus() { return ReadSetting<camera_api::GetFocus>(Number::kFocus); }

int32_t CameraCalls::GetId() {
  const int32_t r = GetText<camera_api::GetId>(Text::kId, kIdBufferSize);
  // Done after GetText has cached its text, so a failed read never leaves an old id showing.
  // kStatus is not touched.
  if (r != 0) {
    cache_.SetText(Text::kId, "UNKNOWN");
  }
  return r;
}

int32_t CameraCalls::GetIsoSpeedRatings() {
  const int32_t r = library_.Call<camera_api::GetIsoSpeedRatings>();
  cache_.Set(Number::kIsoSpeed, r);
  // The status knows only good or bad here: an answer of -7 is cached and returned as -7, but the
  // status becomes -1.
  cache_.Set(Number::kStatus, r < 0 ? -1 : 0);
  return r;
}

int32_t CameraCalls::GetLightSource() {
  const int32_t r = library_.Call<camera_api::GetLightSource>();
  cache_.Set(Number::kLightSource, r);
  cache_.Set(Number::kStatus, r < 0 ? r : 0);
  // Returns the status, not the light source: for an answer of 4 the caller gets 0 and finds the 4
  // in the cache.
  return cache_.Get(Number::kStatus);
}

int32_t CameraCalls::GetMaker() {
  cache_.Set(Number::kStatus, GetText<camera_api::GetMaker>(Text::kMaker, kTextBufferSize));
  return cache_.Get(Number::kStatus);
}

int32_t CameraCalls::GetMemoryInfo() {
  int32_t record[kMemoryInfoWords] = {};
  const int32_t r = library_.Call<camera_api::GetMemoryInfo>(record);
  // The record is used only after a result of 0; otherwise the memory left is told as 0.
  cache_.Set(Number::kMemoryLeft, r == 0 ? record[kMemoryLeftWord] : 0);
  cache_.Set(Number::kStatus, r);
  return r;
}

int32_t CameraCalls::GetPictureBuffer(int32_t index, void* buffer) {
  return library_.Call<camera_api::GetPictureBuffer>(buffer, index);
}

// Returns 0 or -1, never the count. The cache holds the library's own answer, even a negative one,
// and TakePic relies on that to tell why a read-back failed.
int32_t CameraCalls::GetPictureCount() {
  const int32_t r = library_.Call<camera_api::GetPictureCount>();
  cache_.Set(Number::kPictureCount, r);
  cache_.Set(Number::kStatus, r < 0 ? -1 : 0);
  return cache_.Get(Number::kStatus);
}

int32_t CameraCalls::GetPictureFile(int32_t index, int fd) {
  return library_.Call<camera_api::GetPictureFile>(static_cast<int32_t>(fd), index);
}

int32_t CameraCalls::GetPictureFileName(int32_t index, char* name_buffer) {
  return library_.Call<camera_api::GetPictureFileName>(name_buffer, index);
}

int32_t CameraCalls::GetPictureInfo(int32_t index, void* record) {
  return library_.Call<camera_api::GetPictureInfo>(index, record);
}

int32_t CameraCalls::GetPictureSize(int32_t index) {
  return library_.Call<camera_api::GetPictureSize>(index);
}

// One lock covers both the size and the bytes, so no other call can change the picture between
// them; CallLocked is used because the lock is already held. `buffer_for` runs under that lock, so
// it must be quick and must not call the library. It may return null to refuse the size, and the
// result is then 0.
int32_t CameraCalls::ReadPicture(int32_t index,
                                 const std::function<void*(int32_t size)>& buffer_for) {
  platform::MutexLock lock(library_.library_lock());
  const int32_t size = library_.CallLocked<camera_api::GetPictureSize>(index);
  void* buffer = size > 0 ? buffer_for(size) : nullptr;
  if (buffer == nullptr) return 0;
  library_.CallLocked<camera_api::GetPictureBuffer>(buffer, index);
  return size;
}

int32_t CameraCalls::GetRemainingCount() {
  const int32_t r = library_.Call<camera_api::GetRemainingCount>();
  cache_.Set(Number::kRemainingCount, r);
  cache_.Set(Number::kStatus, r < 0 ? -1 : 0);
  return cache_.Get(Number::kStatus);
}

int32_t CameraCalls::GetResolution() {
  const int32_t r = library_.Call<camera_api::GetResolution>();
  cache_.Set(Number::kResolution, r);
  if (r < 0) cache_.Set(Number::kStatus, r);
  return r < 0 ? r : 0;
}

std::string CameraCalls::GetSerialNo() {
  cache_.Set(Number::kStatus, GetText<camera_api::GetSerialNo>(Text::kSerial, kTextBufferSize));
  return cache_.GetText(Text::kSerial);
}

int32_t CameraCalls::GetSharpness() {
  return ReadSetting<camera_api::GetSharpness>(Number::kSharpness);
}

int32_t CameraCalls::GetSpecialFunction() {
  return ReadSetting<camera_api::GetSpecialFunction>(Number::kSpecialFunction);
}

int32_t CameraCalls::GetVersion() {
  cache_.Set(Number::kStatus, GetText<camera_api::GetVersion>(Text::kVersion, kTextBufferSize));
  return cache_.Get(Number::kStatus);
}

int32_t CameraCalls::EraseAll() {
  const int32_t r = library_.Call<camera_api::EraseAll>();
  if (r == 0) cache_.Set(Number::kPictureCount, 0);
  cache_.Set(Number::kStatus, r);
  return r;
}

int32_t CameraCalls::SetAudio(int32_t code) {
  return WriteSetting<camera_api::SetAudio>(code, Number::kAudio);
}

int32_t CameraCalls::SetBeepMode(int32_t code) {
  return WriteSetting<camera_api::SetBeepMode>(code, Number::kBeepMode);
}

int32_t CameraCalls::SetColorMode(int32_t code) {
  return WriteSetting<camera_api::SetColorMode>(code, Number::kColorMode);
}

int32_t CameraCalls::SetFlashMode(int32_t code) {
  // Only the two low bits are sent: a code of 6 goes out as 2. The status stays that of the set
  // call, whatever the read-back below answers.
  cache_.Set(Number::kStatus,
             library_.Call<camera_api::SetFlashMode>(static_cast<int32_t>(code & 3)));
  // Read back whatever the set call answered; only the flash-mode bits are kept.
  cache_.Set(Number::kFlashMode, library_.Call<camera_api::GetFlashMode>() & 3);
  return cache_.Get(Number::kStatus);
}

int32_t CameraCalls::SetFocalLength(FocalLengthRecord* record) {
  const int32_t r = library_.Call<camera_api::SetFocalLength>(record->words);
  // Copied only once the library has accepted it, so a refused record does not replace the cached
  // one. `record` must not be null.
  if (r == 0) cache_.FocalLength() = *record;
  cache_.Set(Number::kStatus, r);
  return r;
}

// Like SetIsoSpeedRatings and SetResolution, this changes neither the cache nor the status; the
// new value shows only after the matching read.
int32_t CameraCalls::SetFocus(int32_t code) { return library_.Call<camera_api::SetFocus>(code); }

int32_t CameraCalls::SetIsoSpeedRatings(int32_t code) {
  return library_.Call<camera_api::SetIsoSpeedRatings>(code);
}

int32_t CameraCalls::SetLightSource(int32_t code) {
  cache_.Set(Number::kLightSource, code);
  const int32_t r = library_.Call<camera_api::SetLightSource>(code);
  cache_.Set(Number::kStatus, r);
  return r;
}

int32_t CameraCalls::SetResolution(int32_t code) {
  return library_.Call<camera_api::SetResolution>(code);
}

int32_t CameraCalls::TakePreview() {
  const int32_t r = library_.Call<camera_api::TakePreview>();
  cache_.Set(Number::kStatus, r);
  return r;
}

// The result is the size only when bytes were read and the slot delivered them. It is 0 without a
// sink, without a picture, or when the picture is too large or does not fit in memory.
int32_t CameraCalls::DeliverPreview() {
  if (!preview_.HasSink()) return 0;
  // Read without the slot's lock, so that replacing the sink never waits for the library.
  std::vector<uint8_t> bytes;
  const int32_t size = ReadPicture(0, [&bytes](int32_t n) -> void* {
    // The size is checked before anything is allocated, and a failed allocation becomes null, so
    // ReadPicture gives up and answers 0 instead of letting the exception out.
    if (n <= 0 || n > kMaxPreviewBytes) return nullptr;
    try {
      bytes.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    return bytes.data();
  });
  if (size <= 0) bytes.clear();
  // An empty vector is handed on too when nothing was read. The slot's answer matters because the
  // sink may have been removed during the read.
  if (!preview_.Deliver(std::move(bytes))) return 0;
  return size > 0 ? size : 0;
}

// A failed preview keeps the library's own code. One that worked but delivered no bytes gives
// kNoPreviewPicture, which also happens when no sink is set.
int32_t CameraCalls::TakeLivePreview() {
  const int32_t r = TakePreview();
  if (r != 0) return r;
  return DeliverPreview() > 0 ? 0 : kNoPreviewPicture;
}

// The returned status is the capture's only when no read-back follows; otherwise it is the one
// GetRemainingCount left. last_take_ therefore keeps the capture's result and the counts' result
// apart.
int32_t CameraCalls::TakePic() {
  const int32_t r = library_.Call<camera_api::TakePic>();
  ++take_count_;  // tethering saves its picture as soon as the queue is empty
  // Counted whatever the camera answered; the read-back below corrects the counts. Saturating,
  // so that counts near the 32-bit limits cannot overflow.
  const int32_t pictures = SaturatingAdd(cache_.Get(Number::kPictureCount), 1);
  cache_.Set(Number::kPictureCount, pictures);
  cache_.Set(Number::kRemainingCount, SaturatingAdd(cache_.Get(Number::kRemainingCount), -1));
  cache_.Set(Number::kStatus, r);
  last_take_ = {.capture = r, .counts = 0};
  const int64_t sum = static_cast<int64_t>(pictures) + cache_.Get(Number::kRemainingCount);
  // Reads back after each picture while the two counts add up to 100 or less, otherwise at each
  // tenth picture: with 57 taken and 300 left it is skipped, at 60 it is done. The sum is 64-bit
  // so that large counts cannot overflow.
  if (sum <= 100 || pictures % 10 == 0) {
    GetPictureCount();
    GetRemainingCount();
    // The counts keep a failed read's own result.
    const int32_t counted = cache_.Get(Number::kPictureCount);
    const int32_t remaining = cache_.Get(Number::kRemainingCount);
    // When both reads failed, the picture count's error is the one kept.
    if (counted < 0) {
      last_take_.counts = counted;
    } else if (remaining < 0) {
      last_take_.counts = remaining;
    }
  }
  return cache_.Get(Number::kStatus);
}

}  // namespace veltrop
