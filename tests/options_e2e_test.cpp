// The real program with its command-line options: the command line itself, remembered keys
// across runs, the download folder and the status line, and closing during a download.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "camsim/camsim.h"
#include "receiver/key_event.h"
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

// ---- --verbose ----

TEST_F(ProgramTest, VerboseTellsWhereTheReceiverIs) {
  Start("", "", {}, {"--verbose"});
  ASSERT_TRUE(WindowUp());
  EXPECT_TRUE(ExitedWith(Close(), 0));
  EXPECT_NE(run_->Stderr().find("veltrop.receiver: receiver found on COM1 (" +
                                remote_.device_path() + ")"),
            std::string::npos)
      << run_->Stderr();
}

TEST_F(ProgramTest, VerboseTellsThatAnotherProgramHoldsThePort) {
  const int held = ::open(remote_.device_path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  Start("", "", {}, {"--verbose"});
  ASSERT_TRUE(WindowUp());
  EXPECT_TRUE(ExitedWith(Close(), 0));
  ::close(held);
  const std::string told = run_->Stderr();
  EXPECT_NE(told.find("veltrop.receiver: no receiver on COM1"), std::string::npos) << told;
  EXPECT_NE(told.find("last error 5"), std::string::npos) << told;
  EXPECT_NE(told.find("is in use by another program"), std::string::npos) << told;
}

TEST_F(ProgramTest, WithoutVerboseNothingIsLogged) {
  Start();
  ASSERT_TRUE(WindowUp());
  EXPECT_TRUE(ExitedWith(Close(), 0));
  EXPECT_EQ(run_->Stderr().find("veltrop."), std::string::npos) << run_->Stderr();
}

// ---- --show-progress ----

TEST_F(ProgramTest, TheStatusLineTellsACommandsOutcomeAndTheLogItsResult) {
  Start("", "", {}, {"--show-progress", "--verbose"});
  ASSERT_TRUE(WindowUp());
  EXPECT_EQ(driver_.Call("text status-text"), "");
  ASSERT_TRUE(driver_.Call("click 1064"));
  EXPECT_TRUE(driver_.WaitFor("text status-text", "Picture taken (13 on the card)"))
      << driver_.error();
  EXPECT_TRUE(ExitedWith(Close(), 0));
  EXPECT_NE(run_->Stderr().find("veltrop.command: TAKE -> 0: Picture taken (13 on the card)"),
            std::string::npos)
      << run_->Stderr();
}

TEST_F(ProgramTest, WithoutShowProgressThereIsNoStatusLine) {
  Start();
  ASSERT_TRUE(WindowUp());
  EXPECT_FALSE(driver_.Call("text status-text"));
  EXPECT_TRUE(ExitedWith(Close(), 0));
}

// ---- remembered keys ----

const testkit::Frame kKeyK = {0x0F, 0x12, 0x34, 0x56, 0x78, 0x9A};
const testkit::Frame kKeyL = {0x0F, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E};

// The key code the receiver makes of `frame` (it sets bit 0x40 of the first byte).
std::string CodeOf(const testkit::Frame& frame) {
  std::array<uint8_t, 8> buffer{};
  std::copy(frame.begin(), frame.end(), buffer.begin());
  buffer[0] |= 0x40;
  buffer[6] = buffer[7] = 0;
  return std::string(MakeKeyEvent(buffer).Code());
}

class RememberKeysTest : public ProgramTest {
 protected:
  std::string keys() const { return dir_.File("config/keys.conf"); }

  // Starts a run of its own (with a fresh driver), with the key file and `more` arguments.
  void StartRun(std::vector<std::string> more = {}) {
    if (run_) {
      ASSERT_TRUE(run_->WaitForExit().has_value());
    }
    driver_ = DriverClient(dir_.File("commands" + std::to_string(++runs_)));
    std::vector<std::string> args{"--remember-keys=" + keys()};
    args.insert(args.end(), more.begin(), more.end());
    Start("", "", {}, args);
    ASSERT_TRUE(WindowUp());
  }

  // Learns `key` for the tree item `label`, as the user does.
  void Learn(const testkit::Frame& key, const std::string& label) {
    if (driver_.Call("checked 1014") != "1") {
      ASSERT_TRUE(driver_.Call("click 1014"));
      ASSERT_TRUE(driver_.WaitFor("checked 1014", "1")) << driver_.error();
    }
    ASSERT_TRUE(driver_.Call("select 1010 " + label)) << driver_.error();
    ASSERT_TRUE(driver_.Call("double-click 1010"));
    ASSERT_TRUE(driver_.Call("wait-dialog Waiting for key")) << driver_.error();
    ASSERT_TRUE(remote_.SendFrame(key));
    ASSERT_TRUE(driver_.Call("wait-no-dialog Waiting for key")) << driver_.error();
    ASSERT_EQ(driver_.Call("state 1010 " + label), "2");
  }

  // Presses `key` and waits until the camera was called `op` `count` times in all.
  ::testing::AssertionResult Press(const testkit::Frame& key, const std::string& op, size_t count) {
    if (!remote_.SendFrame(key)) return ::testing::AssertionFailure() << "frame not sent";
    for (int i = 0; i < 3000; ++i) {
      if (Count(Calls(), op) >= count) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ::testing::AssertionFailure() << op << " not called " << count << " times";
  }

  int runs_ = 0;
};

TEST_F(RememberKeysTest, AKeyLearntIsThereAfterARestart) {
  StartRun();  // no key file yet: a first run
  EXPECT_EQ(driver_.Call("state 1010 Take picture"), "1");
  Learn(kKeyK, "Take picture");
  ASSERT_TRUE(Press(kKeyK, "take_pic", 1));
  EXPECT_TRUE(ExitedWith(Close(), 0));
  EXPECT_NE(ReadFile(keys()).find(CodeOf(kKeyK) + " TAKE\n"), std::string::npos)
      << ReadFile(keys());

  StartRun();
  EXPECT_EQ(driver_.Call("state 1010 Take picture"), "2");
  EXPECT_EQ(driver_.Call("state 1010 Zoom +"), "1");
  EXPECT_TRUE(Press(kKeyK, "take_pic", 2));
  EXPECT_TRUE(ExitedWith(Close(), 0));
  EXPECT_EQ(run_->Stderr().find("veltrop:"), std::string::npos) << run_->Stderr();
}

TEST_F(RememberKeysTest, ADisplacedBindingStaysDisplacedAfterARestart) {
  StartRun();
  Learn(kKeyK, "Take picture");
  Learn(kKeyL, "Flush card");
  Learn(kKeyK, "Zoom +");  // K leaves "Take picture"
  EXPECT_EQ(driver_.Call("state 1010 Take picture"), "4");
  EXPECT_TRUE(ExitedWith(Close(), 0));

  StartRun();
  EXPECT_EQ(driver_.Call("state 1010 Take picture"), "1");
  EXPECT_EQ(driver_.Call("state 1010 Zoom +"), "2");
  EXPECT_EQ(driver_.Call("state 1010 Flush card"), "2");
  EXPECT_TRUE(Press(kKeyK, "set_focal_length", 1));
  EXPECT_TRUE(ExitedWith(Close(), 0));
  EXPECT_EQ(Count(Calls(), "take_pic"), 0u);
}

TEST_F(RememberKeysTest, BadLinesAreSkippedToldAndTheFileKeptUntilTheNextLearn) {
  const std::string damaged = "# edited by hand\n" + CodeOf(kKeyK) + " TAKE\n0F12 ZOOMP\n";
  fs::create_directories(dir_.File("config"));
  WriteFile(keys(), damaged);
  StartRun();
  EXPECT_NE(run_->Stderr().find("line 3 \"0F12 ZOOMP\""), std::string::npos) << run_->Stderr();
  const std::optional<std::string> told = driver_.Call("dialog-text Veltrop: remembered keys");
  ASSERT_TRUE(told) << driver_.error();
  EXPECT_NE(told->find("line 3"), std::string::npos) << *told;
  EXPECT_EQ(driver_.Call("state 1010 Take picture"), "2");
  ASSERT_TRUE(Press(kKeyK, "take_pic", 1));
  EXPECT_EQ(ReadFile(keys()), damaged);

  Learn(kKeyL, "Zoom -");
  EXPECT_TRUE(ExitedWith(Close(), 0));
  EXPECT_EQ(ReadFile(keys() + ".bad"), damaged);
  const std::string now = ReadFile(keys());
  EXPECT_NE(now.find(CodeOf(kKeyL) + " ZOOMM\n"), std::string::npos) << now;
  EXPECT_NE(now.find(CodeOf(kKeyK) + " TAKE\n"), std::string::npos) << now;
  EXPECT_NE(run_->Stderr().find("kept as " + keys() + ".bad"), std::string::npos) << run_->Stderr();
}

TEST_F(RememberKeysTest, AKeyFileThatCannotBeWrittenLeavesTheLearntKeyWorking) {
  // Below a plain file no folder can be made, whoever runs the test.
  WriteFile(dir_.File("config"), "");
  StartRun({"--show-progress"});
  Learn(kKeyK, "Take picture");
  EXPECT_TRUE(driver_.WaitFor("text status-text",
                              "The key just learnt works until Veltrop ends, but it cannot be "
                              "remembered: cannot create a file in " +
                                  dir_.File("config") + ": Not a directory."))
      << driver_.error();
  ASSERT_TRUE(Press(kKeyK, "take_pic", 1));
  EXPECT_TRUE(ExitedWith(Close(), 0));
  EXPECT_NE(run_->Stderr().find("cannot be remembered"), std::string::npos) << run_->Stderr();
}

}  // namespace
}  // namespace veltrop::e2e
