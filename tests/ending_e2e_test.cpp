// The real program ended from outside and left waiting by others: signals to end it, a key file
// another program holds locked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "camsim/camsim.h"
#include "receiver/key_event.h"
#include "testing/recording_main_window.h"
#include "tests/program_test.h"

namespace veltrop::e2e {
namespace {

namespace fs = std::filesystem;

// The default camera's pictures, by name.
std::map<std::string, std::string> DefaultPictures() {
  camsim::Reset();
  std::map<std::string, std::string> pictures;
  for (const camsim::Picture& picture : camsim::Pictures()) {
    pictures[picture.name] = std::string(picture.bytes.begin(), picture.bytes.end());
  }
  return pictures;
}

class SignalTest : public ProgramTest, public ::testing::WithParamInterface<int> {};

// A logout's SIGTERM, Ctrl+C's SIGINT or a terminal's SIGHUP in the middle of a download ends
// the program as closing its window does: the pictures saved are whole, no partial file stays,
// the card is kept, and the program exits as a closed window does.
TEST_P(SignalTest, EndsADownloadAsClosingTheWindowDoes) {
  Start("delay.get_picture_file=300\n", "", {}, {"--show-progress"});
  ASSERT_TRUE(WindowUp());
  ASSERT_TRUE(driver_.Call("click 1074"));
  const auto transfers = [this] { return Count(Calls(), "get_picture_file"); };
  for (int i = 0; i < 3000 && transfers() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GE(transfers(), 2u) << ReadFile(log());
  ASSERT_TRUE(run_->Signal(GetParam()));
  const std::optional<int> status = run_->WaitForExit();
  ASSERT_TRUE(status.has_value()) << "still running after the signal";
  EXPECT_TRUE(ExitedWith(status, 0))
      << (WIFSIGNALED(*status) ? "killed by the signal" : "exit status") << "\n"
      << run_->Stderr();

  EXPECT_EQ(FirstCall(Calls(), "erase_all"), -1) << "the card was cleared";
  const std::map<std::string, std::string> camera = DefaultPictures();
  size_t saved = 0;
  for (const auto& entry : fs::directory_iterator(cwd())) {
    const std::string name = entry.path().filename();
    ASSERT_TRUE(camera.contains(name)) << name << " is left in the download folder";
    EXPECT_EQ(ReadFile(entry.path()), camera.at(name)) << name << " is not whole";
    ++saved;
  }
  EXPECT_LT(saved, camera.size()) << "the download ran to its end after the signal";
}

std::string SignalCaseName(const ::testing::TestParamInfo<int>& info) {
  return info.param == SIGTERM ? "Term" : info.param == SIGINT ? "Int" : "Hup";
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         SignalCaseName);

// A signal while the waiting dialog is open closes it too, rather than waiting for a key.
TEST_F(ProgramTest, ASignalWhileLearningEndsTheProgram) {
  Start();
  ASSERT_TRUE(WindowUp());
  ASSERT_TRUE(driver_.OpenLearnDialog("Take picture")) << driver_.error();
  ASSERT_TRUE(run_->Signal(SIGTERM));
  EXPECT_TRUE(ExitedWith(run_->WaitForExit(), 0)) << run_->Stderr();
}

// ---- the key file's lock, held by another program ----

// The key code the receiver makes of `frame` (it sets bit 0x40 of the first byte).
std::string CodeOf(const testkit::Frame& frame) {
  std::array<uint8_t, 8> buffer{};
  std::copy(frame.begin(), frame.end(), buffer.begin());
  buffer[0] |= 0x40;
  return std::string(MakeKeyEvent(buffer).Code());
}

const testkit::Frame kKey = {0x0F, 0x12, 0x34, 0x56, 0x78, 0x9A};

// While another program holds the key file's lock, learning and forgetting go on without
// waiting for it, and the file is written once the lock is free.
TEST_F(ProgramTest, AKeyFileLockedByAnotherProgramHoldsNeitherLearningNorForgetting) {
  const std::string keys = dir_.File("keys.conf");
  Start("", "", {}, {"--remember-keys=" + keys});
  ASSERT_TRUE(WindowUp());
  const std::string code = CodeOf(kKey);
  const auto saved = [&] { return ReadFile(keys).find(code + " TAKE\n") != std::string::npos; };
  const auto forgotten = [&] { return fs::exists(keys) && !saved(); };

  struct Step {
    const char* what;
    std::function<void()> act;
    std::function<bool()> done;
    const char* state;  // the tree item's state image afterwards
  };
  const Step steps[] = {
      {"learn",
       [&] {
         ASSERT_TRUE(driver_.OpenLearnDialog("Take picture")) << driver_.error();
         ASSERT_TRUE(remote_.SendFrame(kKey));
         ASSERT_TRUE(driver_.Call("wait-no-dialog Waiting for key")) << driver_.error();
       },
       saved, "2"},
      {"forget",
       [&] {
         ASSERT_TRUE(driver_.Call("select 1010 Take picture")) << driver_.error();
         ASSERT_TRUE(driver_.Call("context-menu 1010")) << driver_.error();
         ASSERT_TRUE(driver_.Call("choose Forget key")) << driver_.error();
       },
       forgotten, "1"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const int lock = ::open(dir_.File(".keys.conf.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(lock, 0);
    // The program's last save may still hold it for a moment after its rename.
    ASSERT_TRUE(testkit::WaitUntil([&] { return ::flock(lock, LOCK_EX | LOCK_NB) == 0; },
                                   std::chrono::seconds(20)))
        << "the program keeps the lock";
    step.act();
    // The window answers while the lock is held, and nothing is written yet.
    EXPECT_EQ(driver_.Call("state 1010 Take picture"), step.state);
    EXPECT_FALSE(step.done()) << "written although the lock is held";
    ::close(lock);
    EXPECT_TRUE(testkit::WaitUntil(step.done, std::chrono::seconds(20)))
        << "not written once the lock was free\n"
        << run_->Stderr();
  }
  EXPECT_TRUE(ExitedWith(Close(), 0));
  EXPECT_EQ(run_->Stderr().find("veltrop:"), std::string::npos) << run_->Stderr();
}

}  // namespace
}  // namespace veltrop::e2e
