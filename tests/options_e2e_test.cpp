// The real program with its command-line options: the command line itself, remembered keys
// across runs, the download folder and the status line, and closing during a download.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "camsim/camsim.h"
#include "tests/program_test.h"

namespace veltrop::e2e {
namespace {

namespace fs = std::filesystem;

std::string Stdout(const std::string& output_dir) { return ReadFile(output_dir + "/stdout"); }

// ---- the command line ----

struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;
  int exit_code;
  const char* says;  // in stdout for code 0, else in stderr
};

void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

class CommandLineTest : public ProgramTest,
                        public ::testing::WithParamInterface<CommandLineCase> {};

// Nothing is opened for a command line that ends the program: no port, no camera library.
TEST_P(CommandLineTest, EndsBeforeAnyPortOrWindow) {
  const CommandLineCase& c = GetParam();
  Start("", "", {}, c.args);
  const std::optional<int> status = run_->WaitForExit();
  ASSERT_TRUE(status) << run_->Stderr();
  EXPECT_TRUE(ExitedWith(status, c.exit_code)) << *status << "\n" << run_->Stderr();
  const std::string told = c.exit_code == 0 ? Stdout(output()) : run_->Stderr();
  EXPECT_NE(told.find(c.says), std::string::npos) << told;
  EXPECT_EQ(remote_.greetings(), 0) << "COM1 was opened";
  EXPECT_TRUE(Calls().empty()) << "the camera library was used";
  EXPECT_TRUE(run_->MessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(
        CommandLineCase{"Help", {"--help"}, 0, "--remember-keys[=FILE]"},
        CommandLineCase{"Version", {"--version"}, 0, "veltrop "},
        CommandLineCase{"UnknownOption", {"--colour=blue"}, 2, "Unknown option 'colour'"},
        CommandLineCase{"StrayArgument", {"pictures"}, 2, "Unexpected argument 'pictures'"},
        CommandLineCase{"EmptyValue", {"--download-dir="}, 2, "needs a folder"},
        CommandLineCase{"FolderThatCannotBeMade",
                        {"--download-dir=/proc/veltrop-pictures"},
                        1,
                        "cannot be created"}),
    [](const ::testing::TestParamInfo<CommandLineCase>& param_info) {
      return param_info.param.name;
    });

}  // namespace
}  // namespace veltrop::e2e
