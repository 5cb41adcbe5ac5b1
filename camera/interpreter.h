// CommandInterpreter: the command language. A command is words separated by spaces, read by the
// command table's parser (vocabulary/command_parser.h) into its row and argument; Execute turns it
// into calls of the camera and tells the listeners.
//
// Threads: the camera worker only (a test or the fuzzer may call it while no worker runs).
#ifndef VELTROP_CAMERA_INTERPRETER_H_
#define VELTROP_CAMERA_INTERPRETER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "camera/bracket.h"
#include "camera/camera_calls.h"
#include "camera/camera_listeners.h"
#include "camera/camera_settings.h"
#include "camera/downloader.h"
#include "camera/state_cache.h"
#include "camera/time_lapse.h"
#include "vocabulary/command_parser.h"

namespace veltrop {

class CommandInterpreter {
 public:
  static constexpr int32_t kMinFocalLength = 65;
  static constexpr int32_t kMaxFocalLength = 195;
  // The parser's word limits: the words the camera reads, and their length.
  static constexpr size_t kTokenWords = kCommandWords;
  static constexpr size_t kMaxWordBytes = kMaxCommandWordBytes;

  // All four (and `settings`, when given) must outlive the interpreter. Without `settings`,
  // "SET" and "STEP" call nothing.
  CommandInterpreter(CameraCalls& calls, StateCache& cache, Downloader& downloader,
                     CameraListeners& listeners, CameraSettings* settings = nullptr);
  CommandInterpreter(const CommandInterpreter&) = delete;
  CommandInterpreter& operator=(const CommandInterpreter&) = delete;

  // Splits the command at spaces into at most four words (surplus words are dropped; a word
  // longer than 127 bytes keeps its first 127).
  void Tokenize(std::string command);
  // Reads the colour balance, then performs the command's keyword. Never fails or throws. Then
  // tells the listeners (CameraObserver::OnCommandDone).
  void Execute(std::string command);

  // "INTERVAL" goes to `time_lapse` (it must outlive the interpreter); without one it does
  // nothing. Before the camera worker starts.
  void SetTimeLapse(TimeLapse* time_lapse) { time_lapse_ = time_lapse; }
  // "BRACKET" likewise goes to `bracket`.
  void SetBracket(Bracket* bracket) { bracket_ = bracket; }

  // The words of the last Tokenize, and how many it found.
  const std::array<std::string, kTokenWords>& TokenWords() const { return token_words_; }
  int32_t TokenCount() const { return token_count_; }

 private:
  // Execute's work; the result of the library call that carried the command out, or nullopt
  // when it called none.
  std::optional<int32_t> Perform(std::string command);

  CameraCalls& calls_;
  StateCache& cache_;
  Downloader& downloader_;
  CameraListeners& listeners_;
  CameraSettings* const settings_;
  std::array<std::string, kTokenWords> token_words_;
  int32_t token_count_ = 0;
  TimeLapse* time_lapse_ = nullptr;
  Bracket* bracket_ = nullptr;
};

}  // namespace veltrop

#endif  // VELTROP_CAMERA_INTERPRETER_H_
