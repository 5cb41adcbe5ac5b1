// The command language: words separated by spaces, a keyword and at most one integer argument.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "camera/camera.h"
#include "vocabulary/commands.h"

namespace veltrop {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The white space the argument rule skips; a space cannot occur inside a word.
bool IsSkippedSpace(char c) {
  return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

int32_t Clamp32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

int32_t CCamera::ParseArgument(std::string_view word) {
  size_t i = 0;
  while (i < word.size() && IsSkippedSpace(word[i])) ++i;
  bool negative = false;
  if (i < word.size() && (word[i] == '+' || word[i] == '-')) {
    negative = word[i] == '-';
    ++i;
  }
  // Stop accumulating once past the 32-bit range: the result saturates.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t value = 0;
  for (; i < word.size() && IsDigit(word[i]); ++i) {
    value = std::min(value * 10 + (word[i] - '0'), kLimit);
  }
  return Clamp32(negative ? -value : value);
}

void CCamera::Tokenize(std::string command) {
  for (std::string& word : token_words) word.clear();
  token_count = 0;
  size_t i = 0;
  const size_t n = command.size();
  for (;;) {
    while (i < n && command[i] == ' ') ++i;
    if (i >= n) return;
    const size_t start = i;
    while (i < n && command[i] != ' ') ++i;
    // Words beyond the fourth are dropped; only the first two ever mean anything.
    if (static_cast<size_t>(token_count) < kTokenWords) {
      token_words[static_cast<size_t>(token_count)] =
          command.substr(start, std::min(i - start, kMaxWordBytes));
      ++token_count;
    }
  }
}

void CCamera::Execute(std::string command) {
  if (observer_ == nullptr) {
    Perform(std::move(command));
    return;
  }
  const std::string told = command;
  const std::optional<int32_t> result = Perform(std::move(command));
  observer_->OnCommandDone(told, result);
}

void CCamera::SetPreviewSink(PreviewSink sink) {
  std::lock_guard<std::mutex> lock(preview_sink_lock_);
  preview_sink_ = std::move(sink);
}

int32_t CCamera::DeliverPreview() {
  {
    std::lock_guard<std::mutex> lock(preview_sink_lock_);
    if (!preview_sink_) return 0;
  }
  // Read without the sink's lock, so that replacing the sink never waits for the library.
  std::vector<uint8_t> bytes;
  const int32_t size = ReadPicture(0, [&bytes](int32_t n) -> void* {
    if (n <= 0 || n > kMaxPreviewBytes) return nullptr;
    try {
      bytes.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    return bytes.data();
  });
  if (size <= 0) bytes.clear();
  std::lock_guard<std::mutex> lock(preview_sink_lock_);
  if (!preview_sink_) return 0;
  preview_sink_(std::move(bytes));
  return size > 0 ? size : 0;
}

int32_t CCamera::TakeLivePreview() {
  const int32_t r = TakePreview();
  if (r != 0) return r;
  return DeliverPreview() > 0 ? 0 : kNoPreviewPicture;
}

std::optional<int32_t> CCamera::Perform(std::string command) {
  GetColorBal();
  Tokenize(std::move(command));
  if (token_count == 0) return std::nullopt;
  const std::string& keyword = token_words[0];
  // A missing second word is an empty one, which gives 0.
  const int32_t n = ParseArgument(token_words[1]);

  const CommandEntry* entry = FindKeyword(keyword);
  if (entry == nullptr) return std::nullopt;
  switch (entry->command) {
    case Command::kZoom:
      if (n < kMinFocalLength || n > kMaxFocalLength) return std::nullopt;
      focal_length.words[0] = n;
      return SetFocalLength(&focal_length);
    case Command::kZoomIn: {
      const int32_t current = focal_length.words[0];
      if (current == kMaxFocalLength) return std::nullopt;
      // In 64 bits, so that no starting value can overflow; only the top is clamped.
      const int64_t next = std::min<int64_t>(int64_t{current} + zoom_step, kMaxFocalLength);
      focal_length.words[0] = static_cast<int32_t>(next);
      return SetFocalLength(&focal_length);
    }
    case Command::kZoomOut: {
      const int32_t current = focal_length.words[0];
      if (current == kMinFocalLength) return std::nullopt;
      const int64_t next = std::max<int64_t>(int64_t{current} - zoom_step, kMinFocalLength);
      focal_length.words[0] = static_cast<int32_t>(next);
      return SetFocalLength(&focal_length);
    }
    case Command::kTake:
      // The capture's own answer: the count reads after it would overwrite the status.
      TakePic();
      return last_take_.capture;
    case Command::kTakePreview: {
      const int32_t r = TakePreview();
      // Read whatever the camera answered: picture 0 is then the old preview, or none.
      DeliverPreview();
      return r;
    }
    case Command::kFlush:
      DownloadAll();
      return status.load();
    case Command::kColourMode: {
      // One step through 0, 1, 2 whatever the argument; computed in 64 bits (no overflow).
      const int64_t next = int64_t{color_mode} + 1;
      color_mode = next > 2 ? 0 : static_cast<int32_t>(next);
      return SetColorMode(color_mode);
    }
    case Command::kFlash:
      return SetFlashMode(n);
    case Command::kFocus:
      return SetFocus(n);
    case Command::kLightSource:
      return SetLightSource(n);
    case Command::kResolution:
      return SetResolution(n);
    case Command::kAudio:
      return SetAudio(n);
    case Command::kBeep:
      return SetBeepMode(n);
    case Command::kIso:
      return SetIsoSpeedRatings(n);
  }
  return std::nullopt;
}

}  // namespace veltrop
