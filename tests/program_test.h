// The fixture of the end-to-end tests: one run of the real program in a temporary directory,
// with its own simulated receiver on COM1, camera scenario, call log and driver.
#ifndef VELTROP_TESTS_PROGRAM_TEST_H_
#define VELTROP_TESTS_PROGRAM_TEST_H_

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "testing/simulated_receiver.h"
#include "tests/e2e_support.h"

namespace veltrop::e2e {

inline const char* const kLibraryMessage = "Unable to load Olcamapi.dll";
inline const char* const kConnectMessage = "Can not connect to camera. Exiting.";

inline bool ExitedWith(const std::optional<int>& status, int code) {
  return status && WIFEXITED(*status) && WEXITSTATUS(*status) == code;
}

inline size_t Count(const std::vector<LoggedCall>& calls, const std::string& name) {
  size_t n = 0;
  for (const LoggedCall& call : calls) n += call.name == name ? 1 : 0;
  return n;
}

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() {
    std::filesystem::create_directory(cwd());
    std::filesystem::create_directory(output());
  }

  std::string cwd() const { return dir_.File("cwd"); }
  std::string output() const { return dir_.File("output"); }
  std::string log() const { return dir_.File("camsim.log"); }
  std::vector<LoggedCall> Calls() const { return ReadCallLog(log()); }

  // Starts `program` (the built veltrop by default) with the camera changed by `scenario`, and
  // the arguments `args`.
  void Start(const std::string& scenario = "", const std::string& program = "",
             std::map<std::string, std::optional<std::string>> env = {},
             const std::vector<std::string>& args = {}) {
    ASSERT_TRUE(remote_.ok());
    const std::string scenario_path = dir_.File("scenario");
    WriteFile(scenario_path, scenario);
    env.insert({"CAMSIM_SCENARIO", scenario_path});
    env.insert({"CAMSIM_LOG", log()});
    env.insert({"VELTROP_COM1", remote_.device_path()});
    env.insert(driver_.Env());
    // The installed program must find its camera library on its own.
    env.insert({"LD_LIBRARY_PATH", std::nullopt});
    run_ = std::make_unique<ProgramRun>(program.empty() ? BinDir() + "/veltrop" : program, cwd(),
                                        output(), env, args);
    ASSERT_TRUE(run_->started());
  }

  // Waits for the main window; false (with the program's stderr in the failure) if it never
  // comes or the program ends first.
  ::testing::AssertionResult WindowUp() {
    // No window will come once the program has ended.
    const auto ended = [this] { return run_ && run_->WaitForExit(Deadline(0)).has_value(); };
    if (driver_.Call("wait-window", kLongWait, ended)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << driver_.error() << "\nstderr:\n"
                                         << (run_ ? run_->Stderr() : std::string());
  }

  // Closes the window with its close box and waits for the program to end.
  std::optional<int> Close() {
    if (!driver_.Call("close")) return std::nullopt;
    return run_->WaitForExit();
  }

  TempDir dir_;
  testkit::SimulatedReceiver remote_;
  DriverClient driver_{dir_.File("commands")};
  std::unique_ptr<ProgramRun> run_;
};

}  // namespace veltrop::e2e

#endif  // VELTROP_TESTS_PROGRAM_TEST_H_
