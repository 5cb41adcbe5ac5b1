// The command language: each command read by the table (vocabulary/), then carried out.
#include "camera/interpreter.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "camera/operation_calls.h"
#include "vocabulary/command_parser.h"

namespace veltrop {

void CommandInterpreter::Tokenize(std::string command) {
  CommandWords split = SplitCommandWords(command);
  for (size_t i = 0; i < kTokenWords; ++i) token_words_[i] = std::move(split.words[i]);
  token_count_ = static_cast<int32_t>(split.count);
}

CommandInterpreter::CommandInterpreter(CameraCalls& calls, StateCache& cache,
                                       Downloader& downloader, CameraListeners& listeners,
                                       CameraSettings* settings)
    : calls_(calls),
      cache_(cache),
      downloader_(downloader),
      listeners_(listeners),
      settings_(settings) {}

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
  Tokenize(command);
  const ParsedCommand parsed = ReadCommand(command);
  if (parsed.entry == nullptr) return std::nullopt;
  const CommandEntry& entry = *parsed.entry;
  // A missing number reads 0.
  const int32_t n = parsed.number();
  FocalLengthRecord& focal_length = cache_.FocalLength();
  switch (entry.action) {
    case Action::kCall:
      return CallSetter(calls_, entry.calls, n);
    case Action::kZoomTo:
      if (n < kMinFocalLength || n > kMaxFocalLength) return std::nullopt;
      focal_length.words[0] = n;
      return calls_.SetFocalLength(&focal_length);
    case Action::kZoomIn: {
      const int32_t current = focal_length.words[0];
      if (current == kMaxFocalLength) return std::nullopt;
      // In 64 bits, so that no starting value can overflow; only the top is clamped.
      const int64_t next =
          std::min<int64_t>(int64_t{current} + StateCache::kZoomStep, kMaxFocalLength);
      focal_length.words[0] = static_cast<int32_t>(next);
      return calls_.SetFocalLength(&focal_length);
    }
    case Action::kZoomOut: {
      const int32_t current = focal_length.words[0];
      if (current == kMinFocalLength) return std::nullopt;
      const int64_t next =
          std::max<int64_t>(int64_t{current} - StateCache::kZoomStep, kMinFocalLength);
      focal_length.words[0] = static_cast<int32_t>(next);
      return calls_.SetFocalLength(&focal_length);
    }
    case Action::kTake:
      // The capture's own answer: the count reads after it would overwrite the status.
      calls_.TakePic();
      return calls_.LastTake().capture;
    case Action::kTakePreview: {
      const int32_t r = calls_.TakePreview();
      // Read whatever the camera answered: picture 0 is then the old preview, or none.
      calls_.DeliverPreview();
      return r;
    }
    case Action::kDownload:
      downloader_.DownloadAll();
      return cache_.Get(StateCache::Number::kStatus);
    case Action::kNextColourMode: {
      // One step up whatever the argument, back to the first choice past the largest; computed
      // in 64 bits (no overflow). The colour modes: 0, 1, 2, 0.
      int64_t largest = std::numeric_limits<int64_t>::min();
      for (const SettingsRow& row : ChoicesOf(entry))
        largest = std::max<int64_t>(largest, row.value);
      const int64_t next = int64_t{cache_.Get(StateCache::Number::kColorMode)} + 1;
      const int32_t mode =
          next > largest ? ChoicesOf(entry).front().value : static_cast<int32_t>(next);
      cache_.Set(StateCache::Number::kColorMode, mode);
      return CallSetter(calls_, entry.calls, mode);
    }
    case Action::kSetSetting:
    case Action::kStepSetting: {
      if (settings_ == nullptr) return std::nullopt;
      const SettingOutcome outcome =
          entry.action == Action::kSetSetting
              ? settings_->Set(parsed.arguments[0].text, parsed.arguments[1].text)
              : settings_->Step(parsed.arguments[0].text, parsed.arguments[1].number);
      // Nothing sent (not offered, unknown, read-only, at the end): no call to tell of.
      if (!outcome.sent()) return std::nullopt;
      return outcome.result;
    }
    case Action::kInterval: {
      if (time_lapse_ == nullptr || parsed.arguments[0].kind != ArgumentKind::kDecimal) {
        return std::nullopt;
      }
      const Argument& count = parsed.arguments[1];
      return time_lapse_->Command(parsed.arguments[0].decimal,
                                  count.kind == ArgumentKind::kInteger
                                      ? std::optional<int32_t>(count.number)
                                      : std::nullopt);
    }
    case Action::kBracket:
      if (bracket_ == nullptr || parsed.arguments[1].kind != ArgumentKind::kDecimal) {
        return std::nullopt;
      }
      return bracket_->Command(parsed.number(), parsed.arguments[1].decimal);
    case Action::kNone:
      break;
  }
  return std::nullopt;
}

}  // namespace veltrop
