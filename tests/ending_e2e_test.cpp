// The real program ended from outside and left waiting by others: signals to end it, a key file
// another program holds locked.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "camsim/camsim.h"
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

}  // namespace
}  // namespace veltrop::e2e
