// The real program, started as its own process without a screen, against the simulated camera
// (configured by CAMSIM_SCENARIO, observed through CAMSIM_LOG) and a simulated receiver on COM1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "camera/camera_test_support.h"
#include "camsim/camsim.h"
#include "receiver/lircd_source.h"
#include "testing/lircd_daemon.h"
#include "testing/recording_main_window.h"
#include "tests/program_test.h"

namespace veltrop::e2e {
namespace {

namespace fs = std::filesystem;

using testing_support::kRefreshAllCalls;  // the main window's first read of the camera

// ---- start-up failures ----

struct StartupFailure {
  const char* name;
  const char* scenario;
  bool copy_without_library;  // run a copy of the program from a folder without the library
  bool library_preloaded;     // the library is already in the process when the program starts
  const char* message;
  bool port_requested;  // whether the camera's port was asked for
};

void PrintTo(const StartupFailure& c, std::ostream* os) { *os << c.name; }

class StartupFailureTest : public ProgramTest,
                           public ::testing::WithParamInterface<StartupFailure> {};

TEST_P(StartupFailureTest, ShowsItsMessageAndEndsAfterCom1WasProbed) {
  const StartupFailure& c = GetParam();
  std::string program;
  std::map<std::string, std::optional<std::string>> env;
  if (c.copy_without_library) {
    program = dir_.File("veltrop");
    fs::copy_file(BinDir() + "/veltrop", program);
  }
  if (c.library_preloaded)
    env["LD_PRELOAD"] = DefaultPreload() + ":" + BinDir() + "/libolcamapi.so";
  Start(c.scenario, program, env);

  const std::optional<int> status = run_->WaitForExit();
  ASSERT_TRUE(status) << "the program did not end; stderr:\n" << run_->Stderr();
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal; stderr:\n" << run_->Stderr();
  EXPECT_EQ(WEXITSTATUS(*status), 1) << "a failed start-up must not look like success";
  EXPECT_EQ(run_->MessageBoxes(), std::vector<std::string>{c.message});
  // The receiver is probed and greeted before either camera check.
  EXPECT_GE(remote_.greetings(), 1);

  const std::vector<LoggedCall> calls = Calls();
  EXPECT_EQ(FirstCall(calls, "get_audio"), -1) << "the main window read the camera";
  const int set_port = FirstCall(calls, "set_port");
  if (c.port_requested) {
    ASSERT_GE(set_port, 1);
    EXPECT_EQ(calls[0].name, "reset_dll");
    EXPECT_EQ(calls[set_port].args, std::vector<std::string>{"160"});
    EXPECT_EQ(Count(calls, "set_port"), 1u);
  } else {
    EXPECT_EQ(set_port, -1);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupFailureTest,
                         ::testing::Values(StartupFailure{"LibraryMissing", "", true, false,
                                                          kLibraryMessage, false},
                                           StartupFailure{"LibraryAlreadyLoaded", "", false, true,
                                                          kLibraryMessage, false},
                                           StartupFailure{"PortAnswerOne", "port_answer=1\n", false,
                                                          false, kConnectMessage, true},
                                           StartupFailure{"PortAnswerNegative", "port_answer=-1\n",
                                                          false, false, kConnectMessage, true}),
                         [](const ::testing::TestParamInfo<StartupFailure>& param_info) {
                           return param_info.param.name;
                         });

// ---- a good start and the end of the program ----

TEST_F(ProgramTest, GoodStartResetsConnectsAndReadsTheWholeCameraOnce) {
  Start();
  ASSERT_TRUE(WindowUp());

  std::vector<std::string> want = {"reset_dll", "set_port"};
  want.insert(want.end(), kRefreshAllCalls.begin(), kRefreshAllCalls.end());
  const std::vector<LoggedCall> calls = Calls();
  std::vector<std::string> names = CallNames(calls);
  ASSERT_GE(names.size(), want.size()) << ReadFile(log());
  names.resize(want.size());
  EXPECT_EQ(names, want);
  EXPECT_EQ(calls[1].args, std::vector<std::string>{"160"});
  EXPECT_EQ(calls[1].result, "160");
  EXPECT_EQ(Count(calls, "get_audio"), 1u) << "the camera was read more than once";

  EXPECT_EQ(driver_.Call("text 1023"), "DS-21 demo camera");
  EXPECT_EQ(driver_.Call("text 1025"), "12");
  EXPECT_EQ(driver_.Call("text 1030"), "87%");
  EXPECT_EQ(Close(), std::optional<int>(0));
}

TEST_F(ProgramTest, PortAnswerZeroShowsTheWindowWithoutReadingTheCamera) {
  Start("port_answer=0\n");
  ASSERT_TRUE(WindowUp());
  EXPECT_EQ(driver_.Call("text 1025"), "Not available.");
  EXPECT_EQ(driver_.Call("text 1026"), "Not available.");
  EXPECT_EQ(driver_.Call("text 1023"), "");
  EXPECT_EQ(FirstCall(Calls(), "get_audio"), -1);
  EXPECT_TRUE(run_->MessageBoxes().empty());
  EXPECT_EQ(Close(), std::optional<int>(0));
}

class EndTest : public ProgramTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EndTest, EndsTheProgramCleanlyAndResetsTheLibraryLast) {
  Start();
  ASSERT_TRUE(WindowUp());
  ASSERT_TRUE(driver_.Call(GetParam())) << driver_.error();
  const std::optional<int> status = run_->WaitForExit();
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_TRUE(ExitedWith(status, 0)) << "status " << *status << "; stderr:\n" << run_->Stderr();
  const std::vector<LoggedCall> calls = Calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().name, "reset_dll");
  EXPECT_EQ(Count(calls, "reset_dll"), 2u);
}

INSTANTIATE_TEST_SUITE_P(Ways, EndTest, ::testing::Values("close", "click 1"),
                         [](const ::testing::TestParamInfo<const char*>& param_info) {
                           return std::string(param_info.param) == "close" ? "CloseBox"
                                                                           : "ExitButton";
                         });

// ---- the buttons ----

TEST_F(ProgramTest, TakePicTakesAPictureAndShowsTheCountsFromBefore) {
  Start();
  ASSERT_TRUE(WindowUp());
  ASSERT_TRUE(driver_.Call("click 1064"));
  EXPECT_TRUE(WaitForCall(log(), "take_pic")) << ReadFile(log());
  EXPECT_EQ(driver_.Call("text 1025"), "12");
  EXPECT_EQ(Close(), std::optional<int>(0));
  EXPECT_EQ(Count(Calls(), "take_pic"), 1u);
}

TEST_F(ProgramTest, DownloadAllNowSavesEveryPictureIntoTheWorkingDirectoryThenErases) {
  Start();
  ASSERT_TRUE(WindowUp());
  ASSERT_TRUE(driver_.Call("click 1074"));
  ASSERT_TRUE(WaitForCall(log(), "erase_all")) << ReadFile(log());
  EXPECT_EQ(driver_.Call("text 1025"), "12");  // read before the download ran
  EXPECT_EQ(Close(), std::optional<int>(0));

  const std::vector<LoggedCall> calls = Calls();
  EXPECT_EQ(Count(calls, "get_picture_file"), 12u);
  EXPECT_LT(LastCall(calls, "get_picture_file"), FirstCall(calls, "erase_all"));
  EXPECT_EQ(Count(calls, "erase_all"), 1u);

  // The default camera's pictures, byte for byte, and nothing else.
  camsim::Reset();
  std::set<std::string> want;
  for (const camsim::Picture& picture : camsim::Pictures()) {
    want.insert(picture.name);
    EXPECT_EQ(ReadFile(dir_.File("cwd/" + picture.name)),
              std::string(picture.bytes.begin(), picture.bytes.end()))
        << picture.name;
  }
  std::set<std::string> got;
  for (const auto& entry : fs::directory_iterator(cwd())) got.insert(entry.path().filename());
  EXPECT_EQ(got, want);
}

// A FIFO and a link to a file outside, under two pictures' names: the download neither waits
// on the FIFO nor writes through the link; both pictures are saved beside them and the program
// closes as usual.
TEST_F(ProgramTest, DownloadSavesBesideAFifoAndALinkWithoutTouchingThem) {
  ASSERT_EQ(::mkfifo(dir_.File("cwd/PICT0002.BMP").c_str(), 0600), 0);
  WriteFile(dir_.File("outside"), "outside");
  fs::create_symlink(dir_.File("outside"), dir_.File("cwd/PICT0003.BMP"));
  Start();
  ASSERT_TRUE(WindowUp());
  ASSERT_TRUE(driver_.Call("click 1074"));
  ASSERT_TRUE(WaitForCall(log(), "erase_all")) << ReadFile(log());
  EXPECT_EQ(Close(), std::optional<int>(0));

  EXPECT_TRUE(fs::is_fifo(dir_.File("cwd/PICT0002.BMP")));
  EXPECT_TRUE(fs::is_symlink(dir_.File("cwd/PICT0003.BMP")));
  EXPECT_EQ(ReadFile(dir_.File("outside")), "outside");
  camsim::Reset();
  const std::vector<camsim::Picture> pictures = camsim::Pictures();
  EXPECT_EQ(ReadFile(dir_.File("cwd/PICT0002-1.BMP")),
            std::string(pictures.at(1).bytes.begin(), pictures.at(1).bytes.end()));
  EXPECT_EQ(ReadFile(dir_.File("cwd/PICT0003-1.BMP")),
            std::string(pictures.at(2).bytes.begin(), pictures.at(2).bytes.end()));
}

TEST_F(ProgramTest, DownloadThatCannotSaveAPictureKeepsTheCard) {
  // Picture 2 cannot be saved: the camera fails its transfer.
  Start("fail.get_picture_file.2=-3\n");
  ASSERT_TRUE(WindowUp());
  ASSERT_TRUE(driver_.Call("click 1074"));
  // Once the download asked for the second name it has begun, and it runs to its end before
  // the program ends.
  const auto second_name_asked = [this] { return Count(Calls(), "get_picture_file_name") >= 2; };
  for (int i = 0; i < 3000 && !second_name_asked(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(second_name_asked()) << ReadFile(log());
  EXPECT_EQ(Close(), std::optional<int>(0));

  const std::vector<LoggedCall> calls = Calls();
  EXPECT_EQ(FirstCall(calls, "erase_all"), -1) << "the card was erased though a picture was lost";
  // The download goes on after it (up to the close, which stops it after the picture in hand).
  EXPECT_GE(Count(calls, "get_picture_file"), 2u);
  camsim::Reset();
  const camsim::Picture first = camsim::Pictures().at(0);
  EXPECT_TRUE(ReadFile(dir_.File("cwd/" + first.name)) ==
              std::string(first.bytes.begin(), first.bytes.end()));
  EXPECT_FALSE(fs::exists(dir_.File("cwd/PICT0002.BMP")));
}

// ---- learning a key ----

TEST_F(ProgramTest, LearntKeyTakesAPicture) {
  const testkit::Frame key = {0x0F, 0x12, 0x34, 0x56, 0x78, 0x9A};
  Start();
  ASSERT_TRUE(WindowUp());
  ASSERT_EQ(driver_.Call("items 1010"), "48") << driver_.error();

  ASSERT_EQ(driver_.Call("checked 1014"), "0");
  ASSERT_TRUE(driver_.OpenLearnDialog("Take picture")) << driver_.error();

  ASSERT_TRUE(remote_.SendFrame(key));  // learnt, not carried out
  ASSERT_TRUE(driver_.Call("wait-no-dialog Waiting for key")) << driver_.error();
  EXPECT_EQ(FirstCall(Calls(), "take_pic"), -1);

  ASSERT_TRUE(remote_.SendFrame(key));
  EXPECT_TRUE(WaitForCall(log(), "take_pic")) << ReadFile(log());
  EXPECT_EQ(Close(), std::optional<int>(0));
  EXPECT_EQ(Count(Calls(), "take_pic"), 1u);
}

// --readable-values on the simulated camera: a battery it cannot read shows as n/a, its memory
// left (KiB, as the library says) in the units the real-camera library's shows in; without the
// option the number as it is.
TEST_F(ProgramTest, ReadableValuesShowAFailedBatteryReadAsNotAvailable) {
  Start("battery=-6\n", "", {}, {"--readable-values"});
  ASSERT_TRUE(WindowUp());
  EXPECT_EQ(driver_.Call("text 1030"), "n/a");
  EXPECT_EQ(driver_.Call("text 1051"), "6.0 MB");
  EXPECT_EQ(Close(), std::optional<int>(0));
  driver_ = DriverClient(dir_.File("commands-plain"));
  Start("memory_left=2048\n");
  ASSERT_TRUE(WindowUp());
  EXPECT_EQ(driver_.Call("text 1051"), "2048");
  EXPECT_EQ(Close(), std::optional<int>(0));
}

// Keyboard only: Tab to "Prog", Space ticks it, Tab to the tree, arrows to "Take picture",
// Return opens the waiting dialog (and never presses Exit); the key learnt takes a picture.
TEST_F(ProgramTest, AKeyIsLearntWithTheKeyboardAlone) {
  const testkit::Frame key = {0x0F, 0x22, 0x34, 0x56, 0x78, 0x9A};
  Start();
  ASSERT_TRUE(WindowUp());
  const auto tab_to = [&](const std::string& id) {
    for (int i = 0; i < 60; ++i) {
      if (driver_.Call("focus") == id) return true;
      if (!driver_.Call("key Tab")) return false;
    }
    return driver_.Call("focus") == id;
  };
  ASSERT_TRUE(tab_to("1014")) << driver_.error();
  ASSERT_TRUE(driver_.Call("key Space"));
  ASSERT_TRUE(driver_.WaitFor("checked 1014", "1")) << driver_.error();
  ASSERT_TRUE(tab_to("1010")) << driver_.error();
  ASSERT_TRUE(driver_.Call("key Home"));
  ASSERT_TRUE(driver_.WaitFor("current-row 1010", "Take picture")) << driver_.error();
  ASSERT_TRUE(driver_.Call("key Down"));
  ASSERT_TRUE(driver_.WaitFor("current-row 1010", "Zoom +")) << driver_.error();
  // And back to the first item.
  ASSERT_TRUE(driver_.Call("key Home"));
  ASSERT_TRUE(driver_.WaitFor("current-row 1010", "Take picture")) << driver_.error();
  ASSERT_TRUE(driver_.Call("key Return"));
  ASSERT_TRUE(driver_.Call("wait-dialog Waiting for key")) << driver_.error();
  EXPECT_FALSE(run_->WaitForExit(Deadline(0)).has_value());  // Return did not end the program

  ASSERT_TRUE(remote_.SendFrame(key));  // learnt, not carried out
  ASSERT_TRUE(driver_.Call("wait-no-dialog Waiting for key")) << driver_.error();
  EXPECT_EQ(driver_.Call("state 1010 Take picture"), "2");
  ASSERT_TRUE(remote_.SendFrame(key));
  EXPECT_TRUE(WaitForCall(log(), "take_pic")) << ReadFile(log());
  EXPECT_EQ(Close(), std::optional<int>(0));
}

// A key from lircd (the real daemon, with --lircd) is learnt and then runs its command, as a
// serial receiver's key does.
TEST_F(ProgramTest, ALearntLircdKeyTakesAPicture) {
  if (!testkit::LircdDaemon::Installed()) GTEST_SKIP() << "lircd is not installed";
  testkit::LircdDaemon lircd;
  ASSERT_TRUE(lircd.ok());
  Start("", "", {}, {"--lircd=" + lircd.socket_path(), "--verbose"});
  ASSERT_TRUE(WindowUp());
  // A press made before the program has connected would be lost.
  ASSERT_TRUE(testkit::WaitUntil(
      [&] { return run_->Stderr().find("connected; its key presses") != std::string::npos; },
      std::chrono::seconds(20)))
      << run_->Stderr();
  ASSERT_TRUE(driver_.OpenLearnDialog("Take picture")) << driver_.error();

  ASSERT_TRUE(lircd.Press("KEY_OK", "tv"));  // learnt, not carried out
  ASSERT_TRUE(driver_.Call("wait-no-dialog Waiting for key")) << driver_.error();
  EXPECT_EQ(FirstCall(Calls(), "take_pic"), -1);

  ASSERT_TRUE(lircd.Press("KEY_OK", "tv", 1));  // a repeat: nothing
  ASSERT_TRUE(lircd.Press("KEY_OK", "tv"));
  EXPECT_TRUE(WaitForCall(log(), "take_pic")) << ReadFile(log());
  EXPECT_EQ(Close(), std::optional<int>(0));
  EXPECT_EQ(Count(Calls(), "take_pic"), 1u);
}

// With --remember-keys an lircd key is named by its remote and button: in the key file's line
// and in the keys dialog, also after a restart, when the names come from the file.
TEST_F(ProgramTest, ARememberedLircdKeyIsNamedInTheKeyFileAndTheKeysDialog) {
  if (!testkit::LircdDaemon::Installed()) GTEST_SKIP() << "lircd is not installed";
  testkit::LircdDaemon lircd;
  ASSERT_TRUE(lircd.ok());
  const std::string keys = dir_.File("keys.conf");
  const std::vector<std::string> args{"--lircd=" + lircd.socket_path(), "--verbose",
                                      "--remember-keys=" + keys};
  Start("", "", {}, args);
  ASSERT_TRUE(WindowUp());
  ASSERT_TRUE(testkit::WaitUntil(
      [&] { return run_->Stderr().find("connected; its key presses") != std::string::npos; },
      std::chrono::seconds(20)))
      << run_->Stderr();
  ASSERT_TRUE(driver_.OpenLearnDialog("Flash Off")) << driver_.error();
  ASSERT_TRUE(lircd.Press("KEY_OK", "tv"));
  ASSERT_TRUE(driver_.Call("wait-no-dialog Waiting for key")) << driver_.error();
  const std::string code(LircdKeyEvent("tv", "KEY_OK").Code());
  // Saved on the key saver's thread, just after the dialog ended.
  EXPECT_TRUE(testkit::WaitUntil(
      [&] { return ReadFile(keys).find(code + " FLASH 2  # tv KEY_OK\n") != std::string::npos; },
      std::chrono::seconds(20)))
      << ReadFile(keys);
  EXPECT_EQ(Close(), std::optional<int>(0));

  driver_ = DriverClient(dir_.File("commands2"));
  Start("", "", {}, args);
  ASSERT_TRUE(WindowUp());
  EXPECT_EQ(driver_.Call("state 1010 Flash Off"), "2");
  ASSERT_TRUE(driver_.Call("context-menu window")) << driver_.error();
  ASSERT_TRUE(driver_.Call("choose Keys...")) << driver_.error();
  ASSERT_TRUE(driver_.Call("wait-dialog Keys")) << driver_.error();
  EXPECT_EQ(driver_.Call("table Keys"), "KEY_OK on tv | Flash Off");
  ASSERT_TRUE(driver_.Call("close-dialog Keys")) << driver_.error();
  ASSERT_TRUE(driver_.Call("wait-no-dialog Keys")) << driver_.error();
  EXPECT_EQ(Close(), std::optional<int>(0));
}

}  // namespace
}  // namespace veltrop::e2e
