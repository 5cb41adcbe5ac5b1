/*
 * Carries out the camera operations on the shared state that the control functions prepare. Each
 * operation hands Perform its name, its arguments for the record and a lambda that does the work,
 * and picture operations add the index so that one picture can fail alone. A forced failure
 * replaces the work, so the lambdas deal only with the camera's own errors. Taking a picture or
 * preview changes the state, and the picture operations then read it by index. Output buffers are
 * written without a null check, so callers must pass valid ones of the documented size.
 */
#include "camsim/operations.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "camsim/state.h"

namespace camsim::ops {
namespace {

using internal::CameraState;
using internal::Int;
using internal::kBuf;
using internal::Perform;
using internal::PictureBytes;
using internal::PictureSize;

// The camera's own failure, for a missing picture, a failed write or a full card. Its type is
// int32_t so that a lambda can return it beside a plain 0.
constexpr int32_t kFailure = -1;

// Picture index 0 is the preview; 1..count the stored pictures; anything else is no picture.
const Picture* FindPicture(const CameraState& state, int32_t index) {
  if (index == 0) return &state.preview;
  if (index < 0 || static_cast<size_t>(index) > state.pictures.size()) return nullptr;
  return &state.pictures[static_cast<size_t>(index) - 1];
}

}  // namespace

int32_t GetValue(std::string_view op, std::string_view key) {
  // A key that is not there is created with the value 0, so an unknown key reads as 0.
  return Perform(op, {}, [&](CameraState& state) { return state.values[std::string(key)]; });
}

int32_t SetValue(std::string_view op, std::string_view key, int32_t code) {
  return Perform(op, {Int(code)}, [&](CameraState& state) {
    state.values[std::string(key)] = code;
    return 0;
  });
}

int32_t GetText(std::string_view op, std::string_view key, char* buffer, size_t size) {
  return Perform(op, {kBuf}, [&](CameraState& state) {
    const std::string& text = state.texts[std::string(key)];
    // One byte is kept for the NUL, so 500 characters in a 128-byte buffer become 127. The size
    // must be at least 1, or size - 1 wraps round.
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return 0;
  });
}

int32_t EraseAll() {
  return Perform("erase_all", {}, [](CameraState& state) {
    // The room is given back before the list is cleared, as the count is lost afterwards: 5
    // remaining and 3 stored make 8.
    state.values["remaining_count"] += static_cast<int32_t>(state.pictures.size());
    state.pictures.clear();
    return 0;
  });
}

int32_t GetColorBal(void* buffer) {
  return Perform("get_color_bal", {kBuf}, [&](CameraState&) {
    // Built once, on the first call. Byte i is i * 7 modulo 256, so the record is the same on each
    // call.
    static const std::array<uint8_t, kColorBalanceSize> record = [] {
      std::array<uint8_t, kColorBalanceSize> bytes{};
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
      return bytes;
    }();
    std::memcpy(buffer, record.data(), record.size());
    return 0;
  });
}

int32_t GetFocalLength(int32_t* record) {
  return Perform("get_focal_length", {kBuf}, [&](CameraState& state) {
    record[0] = state.values["focal_length"];
    record[1] = state.values["focal_word1"];
    return 0;
  });
}

int32_t GetMemoryInfo(int32_t* record) {
  return Perform("get_memory_info", {kBuf}, [&](CameraState& state) {
    // Each word first gets its own position as filler, so the real values must be written after
    // this loop.
    for (size_t i = 0; i < kMemoryInfoWords; ++i) record[i] = static_cast<int32_t>(i);
    record[0] = 8192;  // card size
    record[kMemoryLeftWord] = state.values["memory_left"];
    return 0;
  });
}

int32_t GetPictureBuffer(void* buffer, int32_t index) {
  return Perform(
      "get_picture_buffer", {kBuf, Int(index)},
      [&](CameraState& state) {
        const Picture* picture = FindPicture(state, index);
        if (picture == nullptr) return kFailure;
        // The length comes from PictureSize, the same figure Cam_get_picture_size reports, so a
        // buffer of that size fits exactly.
        std::memcpy(buffer, PictureBytes(*picture).data(),
                    static_cast<size_t>(PictureSize(*picture)));
        return 0;
      },
      index);
}

int32_t GetPictureCount() {
  return Perform("get_picture_count", {}, [](CameraState& state) {
    return static_cast<int32_t>(std::min<size_t>(state.pictures.size(), INT32_MAX));
  });
}

int32_t GetPictureFile(int32_t fd, int32_t index) {
  return Perform(
      "get_picture_file", {Int(fd), Int(index)},
      [&](CameraState& state) {
        const Picture* picture = FindPicture(state, index);
        if (picture == nullptr) return kFailure;
        const std::vector<uint8_t>& bytes = PictureBytes(*picture);
        const size_t size = static_cast<size_t>(PictureSize(*picture));
        // Stops at 0 where the unsigned subtraction would wrap: 4 bytes short by 3 leave 1, and
        // short by 9 leave 0.
        const size_t total = picture->short_by >= size ? 0 : size - picture->short_by;
        size_t done = 0;
        // write may take fewer bytes than offered, as with a pipe, so the rest is offered again
        // from where it stopped.
        while (done < total) {
          const ssize_t n = ::write(fd, bytes.data() + done, total - done);
          if (n < 0 && errno == EINTR) continue;
          // A result of 0 counts as failure too, or the loop might never end. Bytes already
          // written stay in the file.
          if (n <= 0) return kFailure;
          done += static_cast<size_t>(n);
        }
        // Reached after all the bytes due were written, so a nonzero result here means a failure
        // reported with the file in place.
        return picture->transfer_result;
      },
      index);
}

int32_t GetPictureFileName(char* buffer, int32_t index) {
  return Perform(
      "get_picture_file_name", {kBuf, Int(index)},
      [&](CameraState& state) {
        const Picture* picture = FindPicture(state, index);
        if (picture == nullptr) return kFailure;
        // Reports success but leaves the buffer as the caller had it.
        if (!picture->writes_name) return 0;
        // A name of 15 bytes or more fills the buffer and leaves no room for the NUL.
        const size_t n = std::min(picture->name.size(), kFileNameSize);
        std::memcpy(buffer, picture->name.data(), n);
        if (n < kFileNameSize) buffer[n] = '\0';
        return 0;
      },
      index);
}

int32_t GetPictureInfo(int32_t index, void* record) {
  return Perform(
      "get_picture_info", {Int(index), kBuf},
      [&](CameraState& state) {
        const Picture* picture = FindPicture(state, index);
        if (picture == nullptr) return kFailure;
        // The record size is in bytes, hence the division by 4. Only the index and the size depend
        // on the picture; the other words are fixed, even for added pictures of another shape.
        int32_t words[kPictureInfoSize / 4] = {index, PictureSize(*picture), 160, 120, 24, 0, 0, 0};
        std::memcpy(record, words, kPictureInfoSize);
        return 0;
      },
      index);
}

int32_t GetPictureSize(int32_t index) {
  return Perform(
      "get_picture_size", {Int(index)},
      [&](CameraState& state) {
        const Picture* picture = FindPicture(state, index);
        return picture == nullptr ? kFailure : PictureSize(*picture);
      },
      index);
}

int32_t ResetDll() {
  return Perform("reset_dll", {}, [](CameraState&) { return 0; });
}

int32_t SetFlashMode(int32_t mode) {
  return Perform("set_flash_mode", {Int(mode)}, [&](CameraState& state) {
    int32_t& flash = state.values["flash_mode"];
    // Only the low two bits come from mode: a stored 6 and a mode of 1 give 4 | 1 = 5. Higher bits
    // in mode are ignored.
    flash = (flash & ~3) | (mode & 3);  // the slow-synchro bits stay
    return 0;
  });
}

int32_t SetFocalLength(const int32_t* record) {
  // Read before Perform because the words are part of the recorded arguments, so the record must
  // be readable even when the call is set to fail.
  const int32_t word0 = record[0];
  const int32_t word1 = record[1];
  return Perform("set_focal_length", {Int(word0), Int(word1)}, [&](CameraState& state) {
    state.values["focal_length"] = word0;
    state.values["focal_word1"] = word1;
    return 0;
  });
}

int32_t SetPort(int32_t port) {
  return Perform("set_port", {Int(port)}, [&](CameraState& state) {
    // The answer is stored as well as returned, so an answer of 0 makes 0 the connected port
    // whatever was asked for.
    state.connected_port = state.port_answer.value_or(port);
    return state.connected_port;
  });
}

int32_t TakePic() {
  return Perform("take_pic", {}, [](CameraState& state) {
    int32_t& remaining = state.values["remaining_count"];
    if (remaining <= 0) return kFailure;  // card full
    --remaining;
    // The number comes from a running counter, not from the list length, and EraseAll does not
    // reset it, so pictures taken after an erase get new numbers.
    state.pictures.push_back(internal::GeneratedPicture(state.next_picture_number++));
    return 0;
  });
}

int32_t TakePreview() {
  return Perform("take_preview", {}, [](CameraState& state) {
    if (state.moving_preview) {
      // Goes back to 1 after INT32_MAX, as signed overflow is undefined. Zero is left to mean that
      // no frame was taken yet.
      state.preview_frame = state.preview_frame == INT32_MAX ? 1 : state.preview_frame + 1;
      state.preview.bytes =
          MakePreviewFrame(internal::kPictureWidth, internal::kPictureHeight, state.preview_frame);
      state.preview.generated = 0;
    }
    // A still preview needs no work: index 0 keeps the image it had.
    return 0;
  });
}

}  // namespace camsim::ops
