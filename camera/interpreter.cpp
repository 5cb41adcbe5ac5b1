#include "camera/interpreter.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

int32_t CommandInterpreter::ParseArgument(std::string_view word) {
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

void CommandInterpreter::Tokenize(std::string command) {
  for (std::string& word : token_words_) word.clear();
  token_count_ = 0;
  size_t i = 0;
  const size_t n = command.size();
  for (;;) {
    while (i < n && command[i] == ' ') ++i;
    if (i >= n) return;
    const size_t start = i;
    while (i < n && command[i] != ' ') ++i;
    // Words beyond the fourth are dropped; only the first two ever mean anything.
    if (static_cast<size_t>(token_count_) < kTokenWords) {
      token_words_[static_cast<size_t>(token_count_)] =
          command.substr(start, std::min(i - start, kMaxWordBytes));
      ++token_count_;
    }
  }
}

CommandInterpreter::CommandInterpreter(CameraCalls& calls, StateCache& cache,
                                       Downloader& downloader, CameraListeners& listeners)
    : calls_(calls), cache_(cache), downloader_(downloader), listeners_(listeners) {}

void CommandInterpreter::Execute(std::string command) {
  if (listeners_.Empty()) {
    Perform(std::move(command));
    return;
  }
  const std::string told = command;
  const std::optional<int32_t> result = Perform(std::move(command));
  listeners_.OnCommandDone(told, result);
}

std::optional<int32_t> CommandInterpreter::Perform(std::string command) {
  calls_.GetColorBal();
  Tokenize(std::move(command));
  if (token_count_ == 0) return std::nullopt;
  const std::string& keyword = token_words_[0];
  // A missing second word is an empty one, which gives 0.
  const int32_t n = ParseArgument(token_words_[1]);

  const CommandEntry* entry = FindKeyword(keyword);
  if (entry == nullptr) return std::nullopt;
  switch (entry->command) {
    case Command::kZoom:
      if (n < kMinFocalLength || n > kMaxFocalLength) return std::nullopt;
      cache_.FocalLength().words[0] = n;
      return calls_.SetFocalLength(&cache_.FocalLength());
    case Command::kZoomIn: {
      const int32_t current = cache_.FocalLength().words[0];
      if (current == kMaxFocalLength) return std::nullopt;
      // In 64 bits, so that no starting value can overflow; only the top is clamped.
      const int64_t next =
          std::min<int64_t>(int64_t{current} + StateCache::kZoomStep, kMaxFocalLength);
      cache_.FocalLength().words[0] = static_cast<int32_t>(next);
      return calls_.SetFocalLength(&cache_.FocalLength());
    }
    case Command::kZoomOut: {
      const int32_t current = cache_.FocalLength().words[0];
      if (current == kMinFocalLength) return std::nullopt;
      const int64_t next =
          std::max<int64_t>(int64_t{current} - StateCache::kZoomStep, kMinFocalLength);
      cache_.FocalLength().words[0] = static_cast<int32_t>(next);
      return calls_.SetFocalLength(&cache_.FocalLength());
    }
    case Command::kTake:
      // The capture's own answer: the count reads after it would overwrite the status.
      calls_.TakePic();
      return calls_.LastTake().capture;
    case Command::kTakePreview: {
      const int32_t r = calls_.TakePreview();
      // Read whatever the camera answered: picture 0 is then the old preview, or none.
      calls_.DeliverPreview();
      return r;
    }
    case Command::kFlush:
      downloader_.DownloadAll();
      return cache_.Get(StateCache::Number::kStatus);
    case Command::kColourMode: {
      // One step through 0, 1, 2 whatever the argument; computed in 64 bits (no overflow).
      const int64_t next = int64_t{cache_.Get(StateCache::Number::kColorMode)} + 1;
      const int32_t mode = next > 2 ? 0 : static_cast<int32_t>(next);
      cache_.Set(StateCache::Number::kColorMode, mode);
      return calls_.SetColorMode(mode);
    }
    case Command::kFlash:
      return calls_.SetFlashMode(n);
    case Command::kFocus:
      return calls_.SetFocus(n);
    case Command::kLightSource:
      return calls_.SetLightSource(n);
    case Command::kResolution:
      return calls_.SetResolution(n);
    case Command::kAudio:
      return calls_.SetAudio(n);
    case Command::kBeep:
      return calls_.SetBeepMode(n);
    case Command::kIso:
      return calls_.SetIsoSpeedRatings(n);
  }
  return std::nullopt;
}

}  // namespace veltrop
