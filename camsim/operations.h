// The library operations of the simulated camera, as libolcamapi.so forwards them. Each one
// runs atomically against the camera's state and appears once in the call log. Buffers are the
// caller's and are never written past the sizes given here. Internal to camsim.
#ifndef VELTROP_CAMSIM_OPERATIONS_H_
#define VELTROP_CAMSIM_OPERATIONS_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "camera/operations.h"

namespace camsim::ops {

// The sizes of the callers' buffers, as the camera library's interface gives them.
using veltrop::camera_api::kColorBalanceSize;
using veltrop::camera_api::kFileNameSize;
using veltrop::camera_api::kIdBufferSize;
using veltrop::camera_api::kMemoryInfoWords;
using veltrop::camera_api::kMemoryLeftWord;
using veltrop::camera_api::kPictureInfoSize;
using veltrop::camera_api::kTextBufferSize;

// Returns the named setting (see camsim::SetValue), e.g. op "get_battery_status", key "battery".
int32_t GetValue(std::string_view op, std::string_view key);
// Stores `code` in the named setting and returns 0.
int32_t SetValue(std::string_view op, std::string_view key, int32_t code);
// Copies the named text with its NUL into `buffer` of `size` bytes (cut to fit); returns 0.
int32_t GetText(std::string_view op, std::string_view key, char* buffer, size_t size);

int32_t EraseAll();
int32_t GetColorBal(void* buffer);                      // 1024 bytes
int32_t GetFocalLength(int32_t* record);                // 2 words
int32_t GetMemoryInfo(int32_t* record);                 // 23 words
int32_t GetPictureBuffer(void* buffer, int32_t index);  // exactly the picture's size
int32_t GetPictureCount();
int32_t GetPictureFile(int32_t fd, int32_t index);
int32_t GetPictureFileName(char* buffer, int32_t index);  // 15 bytes
int32_t GetPictureInfo(int32_t index, void* record);      // 32 bytes
int32_t GetPictureSize(int32_t index);
int32_t ResetDll();
int32_t SetFlashMode(int32_t mode);
int32_t SetFocalLength(const int32_t* record);  // 2 words, read only
int32_t SetPort(int32_t port);
int32_t TakePic();
int32_t TakePreview();

// The settings channel (settings.cpp).
int32_t ListSettings(char* buffer, int32_t size);
int32_t GetSetting(const char* name, char* buffer, int32_t size);
int32_t SetSetting(const char* name, const char* value);

}  // namespace camsim::ops

#endif  // VELTROP_CAMSIM_OPERATIONS_H_
