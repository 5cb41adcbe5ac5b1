// Helpers of the end-to-end tests: a temporary directory, the real program started as a
// separate process (offscreen, with the test driver preloaded), a client of that driver, and
// the simulated camera's call log.
//
// All of them belong to the test's thread.
#ifndef VELTROP_TESTS_E2E_SUPPORT_H_
#define VELTROP_TESTS_E2E_SUPPORT_H_

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace veltrop::e2e {

using Deadline = std::chrono::milliseconds;
// Generous: a loaded machine or a sanitizer build is slow, and a test only waits this long
// when it is about to fail anyway.
inline constexpr Deadline kLongWait{60000};

// A fresh directory under $TMPDIR (or /tmp), or under `base`, removed with everything in it on
// destruction. path() is empty when it could not be made.
class TempDir : public testkit::TempDir {
 public:
  TempDir() : testkit::TempDir("veltrop-e2e") {}
  explicit TempDir(const std::string& base) : testkit::TempDir("veltrop-e2e", base) {}
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);

// The build's program directory, the test driver library and the sanitizer runtime the
// program needs first in the preload list (empty when it is not a sanitizer build).
std::string BinDir();
std::string DriverLibrary();
// What ProgramRun puts into LD_PRELOAD.
std::string DefaultPreload();

// One run of a program with the arguments `args`. The child gets the test's environment plus `env`
// (a value of std::nullopt removes the variable), QT_QPA_PLATFORM=offscreen, every VELTROP_COMn
// pointing at a device that does not exist unless `env` names it, and LD_PRELOAD with the driver.
// Its working directory is `work_dir`; its stdout and stderr go to files in `output_dir`.
class ProgramRun {
 public:
  ProgramRun(const std::string& program, const std::string& work_dir, const std::string& output_dir,
             const std::map<std::string, std::optional<std::string>>& env,
             const std::vector<std::string>& args = {});
  // Kills the child if it still runs.
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  bool started() const { return pid_ > 0; }
  // Sends `signal` to the child; false when it has ended or was never started.
  bool Signal(int signal);
  // Waits up to `deadline` for the child to end; its wait status, or nullopt if it still runs.
  std::optional<int> WaitForExit(Deadline deadline = kLongWait);
  std::string Stderr() const;
  // The texts of the message boxes the program showed, in order.
  std::vector<std::string> MessageBoxes() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::string stderr_path_;
};

// Talks to the driver in a program started with VELTROP_E2E_COMMANDS=<commands file>.
class DriverClient {
 public:
  explicit DriverClient(std::string commands_path) : path_(std::move(commands_path)) {}
  // The environment entry that connects a ProgramRun to this client.
  std::pair<std::string, std::optional<std::string>> Env() const {
    return {"VELTROP_E2E_COMMANDS", path_};
  }
  // Sends `command` and waits for its answer: the value on "ok", nullopt on "error" or when no
  // answer came within `deadline` or `give_up` said so (the reason goes to `error()`).
  std::optional<std::string> Call(const std::string& command, Deadline deadline = kLongWait,
                                  const std::function<bool()>& give_up = nullptr);
  // Asks `command` again and again until it answers `want` or `deadline` passes.
  bool WaitFor(const std::string& command, const std::string& want, Deadline deadline = kLongWait);
  // As the user starts learning: ticks "Prog" unless it is ticked, selects the tree item `label`,
  // double-clicks it and waits for "Waiting for key". The next key is then learnt for `label`.
  bool OpenLearnDialog(const std::string& label);
  const std::string& error() const { return error_; }

 private:
  std::string path_;
  int sent_ = 0;
  std::string error_;
};

// One line of the simulated camera's call log: "Cam_<name> <args...> -> <result>".
struct LoggedCall {
  std::string name;  // without "Cam_"
  std::vector<std::string> args;
  std::string result;
};
std::vector<LoggedCall> ReadCallLog(const std::string& path);
std::vector<std::string> CallNames(const std::vector<LoggedCall>& calls);
// Index of the first (or last) call named `name`, or -1.
int FirstCall(const std::vector<LoggedCall>& calls, const std::string& name);
int LastCall(const std::vector<LoggedCall>& calls, const std::string& name);
// Waits until the log holds a call named `name`.
bool WaitForCall(const std::string& log_path, const std::string& name,
                 Deadline deadline = kLongWait);

}  // namespace veltrop::e2e

#endif  // VELTROP_TESTS_E2E_SUPPORT_H_
