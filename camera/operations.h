// The camera library's 45 operations, written once: the C prototype each camera library defines
// and exports, and for each a type in veltrop::camera_api with its plain name, its decorated
// name (the name the program looks up) and its signature.
//
// The program calls an operation only through its type (CameraLibrary::Call<GetId>(...)), so
// arguments of the wrong type or in the wrong order do not compile; a camera library that
// includes this header and defines an operation with another signature does not compile either
// ("conflicting declaration" of the C function). Header only: a camera library includes it
// without linking the camera layer (CMake target veltrop::camera_api).
//
// All arguments and results are 32-bit integers or addresses. Buffers and records belong to the
// caller, hold the sizes given below and are never written past them. A result's meaning is
// the operation's own (a code, a count, a size); where only 0 means success it says so.
#ifndef VELTROP_CAMERA_OPERATIONS_H_
#define VELTROP_CAMERA_OPERATIONS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#define VELTROP_CAMERA_API __attribute__((visibility("default")))

extern "C" {
VELTROP_CAMERA_API int32_t Cam_erase_all();  // 0 = every picture erased
VELTROP_CAMERA_API int32_t Cam_error();      // the last error code
VELTROP_CAMERA_API int32_t Cam_get_audio();
VELTROP_CAMERA_API int32_t Cam_get_battery_status();      // percent
VELTROP_CAMERA_API int32_t Cam_get_beep_mode();           // negative = failure
VELTROP_CAMERA_API int32_t Cam_get_cam_type(char* text);  // kTextBufferSize bytes
VELTROP_CAMERA_API int32_t Cam_get_cgain();
VELTROP_CAMERA_API int32_t Cam_get_color_bal(void* buffer);  // kColorBalanceSize bytes
VELTROP_CAMERA_API int32_t Cam_get_color_mode();
VELTROP_CAMERA_API int32_t Cam_get_compression();  // negative = failure
VELTROP_CAMERA_API int32_t Cam_get_datablock_size();
VELTROP_CAMERA_API int32_t Cam_get_digital_zoom();
VELTROP_CAMERA_API int32_t Cam_get_flash_mode();  // bits 0-1 flash, 2-3 slow synchro; < 0 failure
VELTROP_CAMERA_API int32_t Cam_get_focal_length(int32_t* record);  // kFocalLengthWords words
VELTROP_CAMERA_API int32_t Cam_get_focus();                        // negative = failure
VELTROP_CAMERA_API int32_t Cam_get_id(char* text);       // kIdBufferSize bytes; 0 = success
VELTROP_CAMERA_API int32_t Cam_get_iso_speed_ratings();  // negative = failure
VELTROP_CAMERA_API int32_t Cam_get_light_source();       // negative = failure
VELTROP_CAMERA_API int32_t Cam_get_maker(char* text);    // kTextBufferSize bytes
// kMemoryInfoWords words, memory left in word kMemoryLeftWord; 0 = success.
VELTROP_CAMERA_API int32_t Cam_get_memory_info(int32_t* record);
// Exactly Cam_get_picture_size(index) bytes. Index 0 is the preview, 1..count the pictures.
VELTROP_CAMERA_API int32_t Cam_get_picture_buffer(void* buffer, int32_t index);
VELTROP_CAMERA_API int32_t Cam_get_picture_count();  // negative = failure
// Writes the picture into the open file descriptor `fd`.
VELTROP_CAMERA_API int32_t Cam_get_picture_file(int32_t fd, int32_t index);
VELTROP_CAMERA_API int32_t Cam_get_picture_file_name(char* name, int32_t index);  // kFileNameSize
// The index comes first here, unlike the other picture calls.
VELTROP_CAMERA_API int32_t Cam_get_picture_info(int32_t index, void* record);  // kPictureInfoSize
VELTROP_CAMERA_API int32_t Cam_get_picture_size(int32_t index);                // bytes
VELTROP_CAMERA_API int32_t Cam_get_remaining_count();                          // negative = failure
VELTROP_CAMERA_API int32_t Cam_get_resolution();                               // negative = failure
VELTROP_CAMERA_API int32_t Cam_get_serial_no(char* text);  // kTextBufferSize bytes
VELTROP_CAMERA_API int32_t Cam_get_sharpness();            // negative = failure
VELTROP_CAMERA_API int32_t Cam_get_special_function();     // negative = failure
VELTROP_CAMERA_API int32_t Cam_get_version(char* text);    // kTextBufferSize bytes
VELTROP_CAMERA_API int32_t Cam_reset_dll();
VELTROP_CAMERA_API int32_t Cam_set_audio(int32_t code);       // 0 = accepted
VELTROP_CAMERA_API int32_t Cam_set_beep_mode(int32_t code);   // 0 = accepted
VELTROP_CAMERA_API int32_t Cam_set_color_mode(int32_t code);  // 0 = accepted
VELTROP_CAMERA_API int32_t Cam_set_flash_mode(int32_t mode);  // mode 0 to 3
// Reads kFocalLengthWords words; 0 = accepted.
VELTROP_CAMERA_API int32_t Cam_set_focal_length(int32_t* record);
VELTROP_CAMERA_API int32_t Cam_set_focus(int32_t code);
VELTROP_CAMERA_API int32_t Cam_set_iso_speed_ratings(int32_t code);
VELTROP_CAMERA_API int32_t Cam_set_light_source(int32_t code);
// Returns the port connected to; equal to the request = connected. 160 = USB, 1-4 = COM1-COM4.
VELTROP_CAMERA_API int32_t Cam_set_port(int32_t port);
VELTROP_CAMERA_API int32_t Cam_set_resolution(int32_t code);
VELTROP_CAMERA_API int32_t Cam_take_pic();
VELTROP_CAMERA_API int32_t Cam_take_preview();  // afterwards picture 0 is the new preview

// Not one of the 45, and no vendor's library has it: a camera library of this program that
// serialises its own calls (the one over libgphoto2) exports it, answering 1, and the download
// then leaves out the pauses that pace a vendor's library between its calls.
VELTROP_CAMERA_API int32_t Veltrop_needs_no_pauses();
// Not one of the 45 either: cancels the library call in progress on another thread, if any (a
// transfer then fails at its next block, and nothing on the camera changes; a
// Veltrop_wait_event only ends, answering what it had); returns 0. Any thread. The library over
// libgphoto2 exports it, so that closing the program never waits for a whole file.
VELTROP_CAMERA_API int32_t Veltrop_cancel_call();
// Not one of the 45 either: the bytes per unit of the memory-left figure of
// Cam_get_memory_info. The library over libgphoto2 exports it, answering 1024 (it tells KiB);
// without it the figure counts bytes.
VELTROP_CAMERA_API int32_t Veltrop_memory_left_unit();
// Not one of the 45 either: waits up to `timeout_ms` milliseconds (0 to 1000) for the camera's
// events and takes them in as Cam_get_picture_count does, so that the next count lists a picture
// the camera announced (one taken with its own button). Returns as soon as the camera tells of
// new files: how many (1 or more); 0 when it told of none within the time; a negative result on
// failure (-6: this camera tells of no new files; count it instead). The library over
// libgphoto2 exports it, so that tethering saves a picture as soon as the camera announces it.
VELTROP_CAMERA_API int32_t Veltrop_wait_event(int32_t timeout_ms);
// Not of the 45 either, and optional as a group: the camera's own settings by name
// (vocabulary/camera_settings.h gives the text of the listing and of a reading). Each writes its
// text and a NUL into `buffer` of `size` bytes only when the whole fits, and returns the text's
// length without the NUL (a caller whose buffer was too small asks again with a larger one), or a
// negative result on failure (-6: no such setting), leaving the buffer untouched.
VELTROP_CAMERA_API int32_t Veltrop_list_settings(char* buffer, int32_t size);
VELTROP_CAMERA_API int32_t Veltrop_get_setting(const char* name, char* buffer, int32_t size);
// Sets the setting `name` to `value` (NUL-terminated UTF-8, one of its choices as listed, a range's
// number, "0" or "1" for a toggle); 0 = accepted, negative = refused and nothing changed.
VELTROP_CAMERA_API int32_t Veltrop_set_setting(const char* name, const char* value);
}

// The 45 operations as (type, C name, bytes of arguments in the decorated name).
#define VELTROP_CAMERA_OPERATIONS(X)                  \
  X(EraseAll, Cam_erase_all, 0)                       \
  X(Error, Cam_error, 0)                              \
  X(GetAudio, Cam_get_audio, 0)                       \
  X(GetBatteryStatus, Cam_get_battery_status, 0)      \
  X(GetBeepMode, Cam_get_beep_mode, 0)                \
  X(GetCamType, Cam_get_cam_type, 4)                  \
  X(GetCgain, Cam_get_cgain, 0)                       \
  X(GetColorBal, Cam_get_color_bal, 4)                \
  X(GetColorMode, Cam_get_color_mode, 0)              \
  X(GetCompression, Cam_get_compression, 0)           \
  X(GetDatablockSize, Cam_get_datablock_size, 0)      \
  X(GetDigitalZoom, Cam_get_digital_zoom, 0)          \
  X(GetFlashMode, Cam_get_flash_mode, 0)              \
  X(GetFocalLength, Cam_get_focal_length, 4)          \
  X(GetFocus, Cam_get_focus, 0)                       \
  X(GetId, Cam_get_id, 4)                             \
  X(GetIsoSpeedRatings, Cam_get_iso_speed_ratings, 0) \
  X(GetLightSource, Cam_get_light_source, 0)          \
  X(GetMaker, Cam_get_maker, 4)                       \
  X(GetMemoryInfo, Cam_get_memory_info, 4)            \
  X(GetPictureBuffer, Cam_get_picture_buffer, 8)      \
  X(GetPictureCount, Cam_get_picture_count, 0)        \
  X(GetPictureFile, Cam_get_picture_file, 8)          \
  X(GetPictureFileName, Cam_get_picture_file_name, 8) \
  X(GetPictureInfo, Cam_get_picture_info, 8)          \
  X(GetPictureSize, Cam_get_picture_size, 4)          \
  X(GetRemainingCount, Cam_get_remaining_count, 0)    \
  X(GetResolution, Cam_get_resolution, 0)             \
  X(GetSerialNo, Cam_get_serial_no, 4)                \
  X(GetSharpness, Cam_get_sharpness, 0)               \
  X(GetSpecialFunction, Cam_get_special_function, 0)  \
  X(GetVersion, Cam_get_version, 4)                   \
  X(ResetDll, Cam_reset_dll, 0)                       \
  X(SetAudio, Cam_set_audio, 4)                       \
  X(SetBeepMode, Cam_set_beep_mode, 4)                \
  X(SetColorMode, Cam_set_color_mode, 4)              \
  X(SetFlashMode, Cam_set_flash_mode, 4)              \
  X(SetFocalLength, Cam_set_focal_length, 4)          \
  X(SetFocus, Cam_set_focus, 4)                       \
  X(SetIsoSpeedRatings, Cam_set_iso_speed_ratings, 4) \
  X(SetLightSource, Cam_set_light_source, 4)          \
  X(SetPort, Cam_set_port, 4)                         \
  X(SetResolution, Cam_set_resolution, 4)             \
  X(TakePic, Cam_take_pic, 0)                         \
  X(TakePreview, Cam_take_preview, 0)

namespace veltrop::camera_api {

// Sizes of the buffers and records the operations fill.
inline constexpr size_t kIdBufferSize = 128;
inline constexpr size_t kTextBufferSize = 256;
inline constexpr size_t kColorBalanceSize = 1024;
inline constexpr size_t kFocalLengthWords = 2;
inline constexpr size_t kMemoryInfoWords = 23;
inline constexpr size_t kMemoryLeftWord = 18;
inline constexpr size_t kPictureInfoSize = 32;
inline constexpr size_t kFileNameSize = 15;  // a name of 15 bytes has no room for its NUL

// Cam_erase_all's results beyond 0 (every picture erased), for a library that can tell more:
// a positive N, every listed picture erased but N files the listing leaves out (too large for
// the 32-bit sizes) stayed on the card; kEraseStayedBase - N (N >= 1), N listed pictures stayed
// on the card (the camera refused to delete them). Any other negative result is a failure.
inline constexpr int32_t kEraseStayedBase = -1000000;
constexpr int32_t ErasePicturesStayed(int32_t result) {
  return result < kEraseStayedBase ? kEraseStayedBase - result : 0;
}

namespace internal {
template <typename Signature>
struct ArgumentCount;
template <typename... Args>
struct ArgumentCount<int32_t(Args...)> {
  static constexpr size_t value = sizeof...(Args);
};
}  // namespace internal

// Each operation's type: Signature is the C function type, kName the exported symbol,
// kDecoratedName the name the program looks up. The decorated name's byte count must match the
// arguments (four bytes each).
#define VELTROP_CAMERA_OPERATION_TYPE(Type, symbol, bytes)                           \
  struct Type {                                                                      \
    using Signature = decltype(::symbol);                                            \
    static constexpr std::string_view kName = #symbol;                               \
    static constexpr std::string_view kDecoratedName = "_" #symbol "@" #bytes;       \
    static_assert(bytes == 4 * internal::ArgumentCount<Signature>::value,            \
                  "the decorated name of " #symbol " does not match its arguments"); \
  };
VELTROP_CAMERA_OPERATIONS(VELTROP_CAMERA_OPERATION_TYPE)

// The exported names of all 45, in the table's order.
#define VELTROP_CAMERA_OPERATION_NAME(Type, symbol, bytes) Type::kName,
inline constexpr std::array kOperationNames = {
    VELTROP_CAMERA_OPERATIONS(VELTROP_CAMERA_OPERATION_NAME)};
#undef VELTROP_CAMERA_OPERATION_NAME
static_assert(kOperationNames.size() == 45);

// This program's own exports, looked up beside the 45 (they have no slot in the binding's
// table): the pacing, the cancel, the memory unit, the event wait and the settings channel.
VELTROP_CAMERA_OPERATION_TYPE(NeedsNoPauses, Veltrop_needs_no_pauses, 0)
VELTROP_CAMERA_OPERATION_TYPE(CancelCall, Veltrop_cancel_call, 0)
VELTROP_CAMERA_OPERATION_TYPE(MemoryLeftUnit, Veltrop_memory_left_unit, 0)
VELTROP_CAMERA_OPERATION_TYPE(WaitEvent, Veltrop_wait_event, 4)
VELTROP_CAMERA_OPERATION_TYPE(ListSettings, Veltrop_list_settings, 8)
VELTROP_CAMERA_OPERATION_TYPE(GetSetting, Veltrop_get_setting, 12)
VELTROP_CAMERA_OPERATION_TYPE(SetSetting, Veltrop_set_setting, 8)
#undef VELTROP_CAMERA_OPERATION_TYPE

// A camera library's result for a setting it does not have (libgphoto2's "not supported").
inline constexpr int32_t kNoSuchSetting = -6;

}  // namespace veltrop::camera_api

#endif  // VELTROP_CAMERA_OPERATIONS_H_
