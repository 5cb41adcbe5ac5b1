// The command language: each command read by the table (vocabulary/), then carried out.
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
#include "camera/operation_calls.h"
#include "vocabulary/command_parser.h"

namespace veltrop {

int32_t CCamera::ParseArgument(std::string_view word) { return ReadInteger(word); }

void CCamera::Tokenize(std::string command) {
  CommandWords split = SplitCommandWords(command);
  for (size_t i = 0; i < kTokenWords; ++i) token_words[i] = std::move(split.words[i]);
  token_count = static_cast<int32_t>(split.count);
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
  Tokenize(command);
  const ParsedCommand parsed = ReadCommand(command);
  if (parsed.entry == nullptr) return std::nullopt;
  const CommandEntry& entry = *parsed.entry;
  // A missing number reads 0.
  const int32_t n = parsed.number();
  switch (entry.action) {
    case Action::kCall:
      return CallSetter(*this, entry.calls, n);
    case Action::kZoomTo:
      if (n < kMinFocalLength || n > kMaxFocalLength) return std::nullopt;
      focal_length.words[0] = n;
      return SetFocalLength(&focal_length);
    case Action::kZoomIn: {
      const int32_t current = focal_length.words[0];
      if (current == kMaxFocalLength) return std::nullopt;
      // In 64 bits, so that no starting value can overflow; only the top is clamped.
      const int64_t next = std::min<int64_t>(int64_t{current} + zoom_step, kMaxFocalLength);
      focal_length.words[0] = static_cast<int32_t>(next);
      return SetFocalLength(&focal_length);
    }
    case Action::kZoomOut: {
      const int32_t current = focal_length.words[0];
      if (current == kMinFocalLength) return std::nullopt;
      const int64_t next = std::max<int64_t>(int64_t{current} - zoom_step, kMinFocalLength);
      focal_length.words[0] = static_cast<int32_t>(next);
      return SetFocalLength(&focal_length);
    }
    case Action::kTake:
      // The capture's own answer: the count reads after it would overwrite the status.
      TakePic();
      return last_take_.capture;
    case Action::kTakePreview: {
      const int32_t r = TakePreview();
      // Read whatever the camera answered: picture 0 is then the old preview, or none.
      DeliverPreview();
      return r;
    }
    case Action::kDownload:
      DownloadAll();
      return status.load();
    case Action::kNextColourMode: {
      // One step up whatever the argument, back to the first choice past the largest; computed
      // in 64 bits (no overflow). The colour modes: 0, 1, 2, 0.
      int64_t largest = std::numeric_limits<int64_t>::min();
      for (const SettingsRow& row : ChoicesOf(entry))
        largest = std::max<int64_t>(largest, row.value);
      const int64_t next = int64_t{color_mode} + 1;
      color_mode = next > largest ? ChoicesOf(entry).front().value : static_cast<int32_t>(next);
      return CallSetter(*this, entry.calls, color_mode);
    }
    case Action::kNone:
      break;
  }
  return std::nullopt;
}

}  // namespace veltrop
