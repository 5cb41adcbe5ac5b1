// The real program with its command-line options: the command line itself, remembered keys
// across runs, the download folder and the status line, and closing during a download.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "camsim/camsim.h"
#include "receiver/key_event.h"
#include "testing/recording_main_window.h"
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

// Nothing is opened for a command line that ends the program: no port, no camera library, no
// main window.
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
  // A mistake on the command line is told on the terminal only; a folder that cannot be used
  // also in a message box, for a start from the desktop menu.
  const std::vector<std::string> boxes = run_->MessageBoxes();
  if (c.exit_code == 1) {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(c.says), std::string::npos) << boxes[0];
  } else {
    EXPECT_TRUE(boxes.empty());
  }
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

// --desktop puts everything in the user's standard places.
TEST_F(ProgramTest, DesktopUsesTheStandardPlaces) {
  const std::string home = dir_.File("home");
  fs::create_directory(home);
  Start("pictures=2\n", "", {{"HOME", home}, {"XDG_CONFIG_HOME", std::nullopt}}, {"--desktop"});
  ASSERT_TRUE(WindowUp());
  EXPECT_TRUE(fs::is_directory(home + "/Pictures/Veltrop")) << "not made once the camera connected";
  ASSERT_TRUE(driver_.Call("click 1074"));
  EXPECT_TRUE(driver_.WaitFor("text status-text", "Saved 2 pictures into " + home +
                                                      "/Pictures/Veltrop; the card was cleared"))
      << driver_.error();
  // A key learnt goes into the default key file.
  ASSERT_TRUE(driver_.OpenLearnDialog("Take picture")) << driver_.error();
  ASSERT_TRUE(remote_.SendFrame({0x0F, 0x12, 0x34, 0x56, 0x78, 0x9A}));
  ASSERT_TRUE(driver_.Call("wait-no-dialog Waiting for key")) << driver_.error();
  EXPECT_TRUE(ExitedWith(Close(), 0));

  EXPECT_TRUE(fs::exists(home + "/Pictures/Veltrop/PICT0001.BMP"));
  EXPECT_TRUE(fs::is_empty(cwd()));
  EXPECT_NE(ReadFile(home + "/.config/veltrop/keys.conf").find(" TAKE\n"), std::string::npos);
  EXPECT_EQ(run_->Stderr().find("veltrop."), std::string::npos) << "--desktop does not log";
}

// --desktop's pictures folder is made only once the camera has connected: a start from the menu
// that fails before leaves nothing behind, and one that cannot make the folder then says so.
TEST_F(ProgramTest, DesktopMakesThePicturesFolderOnlyOnceTheCameraConnected) {
  const std::string home = dir_.File("home");
  fs::create_directory(home);
  const std::map<std::string, std::optional<std::string>> env = {
      {"HOME", home}, {"XDG_CONFIG_HOME", std::nullopt}, {"XDG_PICTURES_DIR", std::nullopt}};
  Start("port_answer=1\n", "", env, {"--desktop"});
  ASSERT_TRUE(run_->WaitForExit()) << "the program did not end";
  EXPECT_EQ(run_->MessageBoxes(), std::vector<std::string>{kConnectMessage}) << run_->Stderr();
  EXPECT_FALSE(fs::exists(home + "/Pictures")) << "made although the camera never connected";

  WriteFile(home + "/Pictures", "a file where the folder would go");
  Start("", "", env, {"--desktop"});
  const std::optional<int> status = run_->WaitForExit();
  ASSERT_TRUE(status) << "the program did not end";
  EXPECT_TRUE(ExitedWith(status, 1)) << *status << "\n" << run_->Stderr();
  const std::vector<std::string> boxes = run_->MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u) << run_->Stderr();
  EXPECT_NE(boxes[0].find("The download folder " + home + "/Pictures/Veltrop cannot be created"),
            std::string::npos)
      << boxes[0];
  EXPECT_NE(run_->Stderr().find("veltrop: " + boxes[0]), std::string::npos) << run_->Stderr();
  EXPECT_EQ(Count(Calls(), "set_port"), 2u) << "the camera was not asked first";
}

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

// Runs `test -<tests>` as "nobody" on each path: true when nobody may use them all.
bool NobodyMay(const std::vector<std::pair<std::string, std::string>>& checks,
               const std::string& output_dir) {
  std::vector<std::string> args = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                   "/usr/bin/test"};
  for (const auto& [tests, path] : checks) {
    if (args.size() > 4) args.push_back("-a");
    args.insert(args.end(), {tests, path});
  }
  ProgramRun run("/usr/bin/setpriv", "/", output_dir, {{"LD_PRELOAD", std::nullopt}}, args);
  return ExitedWith(run.WaitForExit(), 0);
}

// A port this user may not open: the log names the group that may, as a user outside "dialout"
// needs to be told. Root opens every port, so the program runs as "nobody" here.
TEST_F(ProgramTest, VerboseTellsAUserWhoMayNotOpenThePortWhichGroupMay) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start the program as another user";
  // The sanitizer runtime preloaded before the driver does not start under another user.
  if (DefaultPreload() != DriverLibrary()) GTEST_SKIP() << "not in a sanitizer build";
  for (const std::string& path : {dir_.path(), cwd(), output()}) {
    fs::permissions(path, fs::perms::all, fs::perm_options::add);
  }
  // The build tree may lie in a folder only its owner may enter (a home of mode 0700, a clone
  // under mktemp -d): nobody gets a copy of what it runs, in a folder of its own under /tmp.
  const TempDir copy("/tmp");
  ASSERT_FALSE(copy.path().empty());
  fs::permissions(copy.path(), fs::perms::owner_all | fs::perms::group_read |
                                   fs::perms::group_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
  const std::string driver = copy.File(fs::path(DriverLibrary()).filename().string());
  for (const std::string& from : {BinDir() + "/veltrop", BinDir() + "/libolcamapi.so",
                                  BinDir() + "/libcamsim.so", DriverLibrary()}) {
    const std::string to = copy.File(fs::path(from).filename().string());
    fs::copy_file(from, to);  // follows links: each copy is the file itself
    fs::permissions(to, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  }
  if (!NobodyMay({{"-x", copy.File("veltrop")}, {"-r", driver}, {"-w", dir_.path()}},
                 copy.path())) {
    GTEST_SKIP() << "nobody may not use " << copy.path() << " and " << dir_.path()
                 << " (is $TMPDIR in a folder only its owner may enter?)";
  }
  Start("", "/usr/bin/setpriv", {{"LD_PRELOAD", driver}},
        {"--reuid=65534", "--regid=65534", "--clear-groups", copy.File("veltrop"), "--verbose"});
  ASSERT_TRUE(WindowUp());
  EXPECT_TRUE(ExitedWith(Close(), 0));
  struct stat device {};
  ASSERT_EQ(::stat(remote_.device_path().c_str(), &device), 0);
  const group* owner = ::getgrgid(device.st_gid);
  ASSERT_NE(owner, nullptr);
  const std::string told = run_->Stderr();
  EXPECT_NE(told.find("last error 5"), std::string::npos) << told;
  EXPECT_NE(told.find("You may not open " + remote_.device_path() + "."), std::string::npos)
      << told;
  EXPECT_NE(told.find("sudo usermod -aG " + std::string(owner->gr_name)), std::string::npos)
      << told;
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

// ---- the download folder, the download's progress, and closing during a download ----

// The default camera's pictures, by name.
std::map<std::string, std::string> DefaultPictures() {
  camsim::Reset();
  std::map<std::string, std::string> pictures;
  for (const camsim::Picture& picture : camsim::Pictures()) {
    pictures[picture.name] = std::string(picture.bytes.begin(), picture.bytes.end());
  }
  return pictures;
}

// The files in `folder` with their contents.
std::map<std::string, std::string> FilesIn(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename()] = ReadFile(entry.path());
  }
  return files;
}

std::string PictureName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "PICT%04d.BMP", i);
  return name;
}

class DownloadTest : public ProgramTest {
 protected:
  std::string pictures() const { return dir_.File("home/Pictures/new"); }
  // Starts with the download folder (not there yet) and the status line, clicks "Download all
  // now" and waits for the status line's text after the download.
  std::optional<std::string> DownloadAndWaitForResult(const std::string& scenario = "") {
    Start(scenario, "", {}, {"--download-dir=" + pictures(), "--show-progress", "--verbose"});
    if (!WindowUp()) return std::nullopt;
    if (!driver_.Call("click 1074")) return std::nullopt;
    const auto end = std::chrono::steady_clock::now() + kLongWait;
    while (std::chrono::steady_clock::now() < end) {
      const std::optional<std::string> text = driver_.Call("text status-text");
      if (text && (text->starts_with("Saved ") || text->starts_with("Download "))) return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::nullopt;
  }
};

TEST_F(DownloadTest, EveryPictureGoesIntoTheFolderThenTheCardIsCleared) {
  const std::optional<std::string> result = DownloadAndWaitForResult();
  ASSERT_TRUE(result) << run_->Stderr();
  EXPECT_EQ(*result, "Saved 12 pictures into " + pictures() + "; the card was cleared");
  EXPECT_TRUE(ExitedWith(Close(), 0));

  EXPECT_TRUE(FilesIn(pictures()) == DefaultPictures()) << "not the camera's pictures";
  EXPECT_TRUE(fs::is_empty(cwd())) << "a picture was saved into the working directory";
  const std::vector<LoggedCall> calls = Calls();
  EXPECT_EQ(Count(calls, "erase_all"), 1u);
  EXPECT_LT(LastCall(calls, "get_picture_file"), FirstCall(calls, "erase_all"));
  // One report per picture, in order, before the result.
  const std::string log = run_->Stderr();
  size_t at = 0;
  for (int i = 1; i <= 12; ++i) {
    at = log.find("veltrop.download: Saving picture " + std::to_string(i) + " of 12 into " +
                      pictures() + "\n",
                  at);
    ASSERT_NE(at, std::string::npos) << "picture " << i << "\n" << log;
  }
  EXPECT_NE(log.find("veltrop.download: Saved 12 pictures into", at), std::string::npos) << log;
}

class DownloadFailureTest : public DownloadTest, public ::testing::WithParamInterface<int> {};

// A picture that cannot be saved at the start, in the middle and at the end: the status line
// names it, every other picture is saved, and the card stays.
TEST_P(DownloadFailureTest, TheStatusLineTellsWhichWasNotSavedAndTheCardStays) {
  const int bad = GetParam();
  const std::optional<std::string> result =
      DownloadAndWaitForResult("picture." + std::to_string(bad) + ".short=10\n");
  ASSERT_TRUE(result) << run_->Stderr();
  EXPECT_EQ(*result, "Saved 11 pictures into " + pictures() +
                         "; the card was not cleared: picture " + std::to_string(bad) + " (" +
                         PictureName(bad) + ") was not saved: " + "the file holds " +
                         std::to_string(DefaultPictures().at(PictureName(bad)).size() - 10) +
                         " of " + std::to_string(DefaultPictures().at(PictureName(bad)).size()) +
                         " bytes");
  EXPECT_TRUE(ExitedWith(Close(), 0));

  EXPECT_EQ(FirstCall(Calls(), "erase_all"), -1) << "the card was erased though a picture was lost";
  // The others are saved whole (what is left of the bad one, if anything, is not the picture).
  const std::map<std::string, std::string> want = DefaultPictures();
  std::map<std::string, std::string> got = FilesIn(pictures());
  if (auto left = got.find(PictureName(bad)); left != got.end()) {
    EXPECT_NE(left->second, want.at(PictureName(bad)));
    got.erase(left);
  }
  EXPECT_EQ(got.size(), 11u);
  for (int i = 1; i <= 12; ++i) {
    if (i != bad) {
      EXPECT_TRUE(got[PictureName(i)] == want.at(PictureName(i))) << PictureName(i);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Positions, DownloadFailureTest, ::testing::Values(1, 6, 12));

TEST_F(ProgramTest, ClosingDuringADownloadEndsItAfterThePictureBeingSaved) {
  Start("delay.get_picture_file=500\n");
  ASSERT_TRUE(WindowUp());
  ASSERT_TRUE(driver_.Call("click 1074"));
  const auto transfers = [this] { return Count(Calls(), "get_picture_file"); };
  for (int i = 0; i < 3000 && transfers() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_GE(transfers(), 2u) << ReadFile(log());
  EXPECT_TRUE(ExitedWith(Close(), 0)) << run_->Stderr();

  const size_t saved = transfers();
  EXPECT_LT(saved, 12u) << "the download ran to its end after the window was closed";
  EXPECT_EQ(FirstCall(Calls(), "erase_all"), -1);
  std::map<std::string, std::string> want = DefaultPictures();
  for (int i = static_cast<int>(saved) + 1; i <= 12; ++i) want.erase(PictureName(i));
  EXPECT_TRUE(FilesIn(cwd()) == want) << FilesIn(cwd()).size() << " files, " << saved << " saved";
}

TEST_F(ProgramTest, ClosingDuringADownloadSaysSoOnTheStatusLine) {
  // The first transfer waits for the test: the window is closed while picture 1 is being saved,
  // however slow the machine.
  const std::string release = dir_.File("release");
  Start("hold.get_picture_file=" + release + "\n", "", {}, {"--show-progress", "--verbose"});
  ASSERT_TRUE(WindowUp());
  ASSERT_TRUE(driver_.Call("click 1074"));
  bool saving = false;
  for (const auto end = std::chrono::steady_clock::now() + kLongWait;
       !saving && std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
    const std::optional<std::string> text = driver_.Call("text status-text");
    saving = text && text->starts_with("Saving picture 1 of 12 into ");
  }
  ASSERT_TRUE(saving) << run_->Stderr();
  ASSERT_TRUE(driver_.Call("close"));
  // The window stays while the picture being saved is finished.
  ASSERT_TRUE(driver_.WaitFor("text status-text", "Stopping after picture 1"))
      << driver_.error() << "\n"
      << run_->Stderr();
  WriteFile(release, "");
  const std::optional<int> status = run_->WaitForExit();
  EXPECT_TRUE(ExitedWith(status, 0)) << run_->Stderr();

  EXPECT_EQ(Count(Calls(), "get_picture_file"), 1u) << ReadFile(log());
  EXPECT_NE(run_->Stderr().find("Download stopped after picture 1 as the program ends. The card "
                                "was not cleared; 1 picture saved."),
            std::string::npos)
      << run_->Stderr();
  EXPECT_EQ(FirstCall(Calls(), "erase_all"), -1);
  EXPECT_EQ(FilesIn(cwd()).size(), 1u);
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
    ASSERT_TRUE(driver_.OpenLearnDialog(label)) << driver_.error();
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

TEST_F(RememberKeysTest, KeysAreListedAndForgottenFromTheWindowAndTheFile) {
  StartRun();
  Learn(kKeyK, "Take picture");
  Learn(kKeyL, "Zoom +");

  // The window's menu, "Keys...": both keys with their commands, in key code order.
  ASSERT_TRUE(driver_.Call("context-menu window")) << driver_.error();
  ASSERT_TRUE(driver_.Call("choose Keys...")) << driver_.error();
  ASSERT_TRUE(driver_.Call("wait-dialog Keys")) << driver_.error();
  const std::map<std::string, std::string> rows{{CodeOf(kKeyK), "Take picture"},
                                                {CodeOf(kKeyL), "Zoom +"}};
  std::string listed;
  for (const auto& [code, name] : rows)
    listed += (listed.empty() ? "" : "; ") + code + " | " + name;
  EXPECT_EQ(driver_.Call("table Keys"), listed);
  const int row_of_k = rows.begin()->first == CodeOf(kKeyK) ? 0 : 1;
  ASSERT_TRUE(driver_.Call("click-cell " + std::to_string(row_of_k) + " 2 Keys"))
      << driver_.error();
  EXPECT_TRUE(driver_.WaitFor("table Keys", CodeOf(kKeyL) + " | Zoom +")) << driver_.error();
  ASSERT_TRUE(driver_.Call("close-dialog Keys")) << driver_.error();
  ASSERT_TRUE(driver_.Call("wait-no-dialog Keys")) << driver_.error();
  EXPECT_EQ(driver_.Call("state 1010 Take picture"), "1");
  EXPECT_EQ(driver_.Call("state 1010 Zoom +"), "2");
  // Saved on the key saver's thread, just after the key was forgotten.
  EXPECT_TRUE(
      testkit::WaitUntil([&] { return ReadFile(keys()).find(CodeOf(kKeyK)) == std::string::npos; },
                         std::chrono::seconds(20)));
  std::string file = ReadFile(keys());
  EXPECT_EQ(file.find(CodeOf(kKeyK)), std::string::npos) << file;
  EXPECT_NE(file.find(CodeOf(kKeyL) + " ZOOMP\n"), std::string::npos) << file;

  // K runs nothing now: it is handled before L, whose command then arrives alone.
  ASSERT_TRUE(remote_.SendFrame(kKeyK));
  ASSERT_TRUE(Press(kKeyL, "set_focal_length", 1));
  EXPECT_EQ(Count(Calls(), "take_pic"), 0u);

  // The tree's menu, "Forget key", for the selected command.
  ASSERT_TRUE(driver_.Call("select 1010 Zoom +")) << driver_.error();
  ASSERT_TRUE(driver_.Call("context-menu 1010")) << driver_.error();
  ASSERT_TRUE(driver_.Call("choose Forget key")) << driver_.error();
  EXPECT_TRUE(driver_.WaitFor("state 1010 Zoom +", "1")) << driver_.error();
  EXPECT_TRUE(ExitedWith(Close(), 0));
  file = ReadFile(keys());
  EXPECT_EQ(file.find(CodeOf(kKeyL)), std::string::npos) << file;
  EXPECT_EQ(run_->Stderr().find("veltrop:"), std::string::npos) << run_->Stderr();

  // And after a restart nothing is bound.
  StartRun();
  EXPECT_EQ(driver_.Call("state 1010 Take picture"), "1");
  EXPECT_EQ(driver_.Call("state 1010 Zoom +"), "1");
  EXPECT_TRUE(ExitedWith(Close(), 0));
}

TEST_F(RememberKeysTest, AKeyForgottenThatCannotBeSavedIsForgottenUntilTheEndAndSaidSo) {
  WriteFile(dir_.File("config"), "");  // no folder can be made below a plain file
  StartRun({"--show-progress"});
  Learn(kKeyK, "Take picture");
  Learn(kKeyL, "Zoom +");
  ASSERT_TRUE(driver_.Call("select 1010 Take picture")) << driver_.error();
  ASSERT_TRUE(driver_.Call("context-menu 1010")) << driver_.error();
  ASSERT_TRUE(driver_.Call("choose Forget key")) << driver_.error();
  EXPECT_TRUE(driver_.WaitFor("text status-text",
                              "The key is forgotten until Veltrop ends, but the key file cannot "
                              "be changed: cannot create a file in " +
                                  dir_.File("config") + ": Not a directory."))
      << driver_.error();
  EXPECT_EQ(driver_.Call("state 1010 Take picture"), "1");
  ASSERT_TRUE(remote_.SendFrame(kKeyK));
  ASSERT_TRUE(Press(kKeyL, "set_focal_length", 1));  // handled after K: K ran nothing
  EXPECT_EQ(Count(Calls(), "take_pic"), 0u);
  EXPECT_TRUE(ExitedWith(Close(), 0));
}

TEST_F(ProgramTest, WithoutRememberKeysTheMenusOfferNoKeys) {
  Start();
  ASSERT_TRUE(WindowUp());
  ASSERT_TRUE(driver_.Call("context-menu window")) << driver_.error();
  EXPECT_FALSE(driver_.Call("choose Keys..."));
  EXPECT_NE(driver_.error().find("no menu item"), std::string::npos) << driver_.error();
  ASSERT_TRUE(driver_.Call("choose Close")) << driver_.error();  // the menu is still open
  EXPECT_TRUE(ExitedWith(run_->WaitForExit(), 0));
}

// ---- what the window's fields say with the options ----

// "Directory:" names the download folder where an option chose it, and with --show-progress the
// counts follow each picture taken (without waiting for the next click) and the card cleared;
// without options the field is empty and the counts change only at the buttons' clicks.
TEST_F(ProgramTest, TheFieldsTellTheFolderAndFollowTheCountsWhereAnOptionAsks) {
  const std::string folder = dir_.File("pictures");
  struct Case {
    std::vector<std::string> args;
    std::string directory, taken_after, left_after;
  };
  int run = 0;
  for (const Case& c :
       {Case{{}, "", "12", "88"}, Case{{"--download-dir=" + folder}, folder, "12", "88"},
        Case{{"--show-progress"}, "", "13", "87"},
        Case{{"--show-progress", "--tether", "--download-dir=" + folder}, folder, "13", "87"}}) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    fs::remove(log());
    driver_ = DriverClient(dir_.File("commands-" + std::to_string(++run)));
    Start("", "", {}, c.args);
    ASSERT_TRUE(WindowUp());
    EXPECT_EQ(driver_.Call("text 1068"), c.directory);
    ASSERT_TRUE(driver_.Call("click 1064"));
    ASSERT_TRUE(WaitForCall(log(), "take_pic")) << ReadFile(log());
    EXPECT_TRUE(driver_.WaitFor("text 1025", c.taken_after)) << driver_.error();
    EXPECT_TRUE(driver_.WaitFor("text 1026", c.left_after)) << driver_.error();
    // A command queued after the picture's outcome: once it has run, the counts would have moved.
    ASSERT_TRUE(driver_.Call("click 1065"));
    ASSERT_TRUE(WaitForCall(log(), "take_preview")) << ReadFile(log());
    ASSERT_TRUE(driver_.Call("sleep 300"));
    EXPECT_EQ(driver_.Call("text 1025"), c.taken_after);
    if (c.args.size() == 3) {  // tethered too: once the picture is saved the count is as before
      const std::string saved = folder + "/" + PictureName(13);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!fs::exists(saved) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_TRUE(fs::exists(saved)) << "tethering saved no picture";
      ASSERT_TRUE(driver_.Call("sleep 300"));
      EXPECT_EQ(driver_.Call("text 1025"), "13");
    }
    EXPECT_TRUE(ExitedWith(Close(), 0));
  }
}

// ---- --tether on the simulated camera, which tells of no new picture but by its count ----

// A picture taken is saved at once, byte for byte, and stays on the card; without the option the
// camera is asked nothing after the picture.
TEST_F(ProgramTest, TetherSavesAPictureTakenAndWithoutItNothingMoreIsAsked) {
  for (const bool tether : {true, false}) {
    SCOPED_TRACE(tether ? "--tether" : "no option");
    fs::remove_all(cwd());
    fs::create_directory(cwd());
    fs::remove(log());
    driver_ = DriverClient(dir_.File(tether ? "commands-tether" : "commands-plain"));
    // Room for 500 more: "TAKE" reads no counts back of its own.
    Start("remaining_count=500\n", "", {},
          tether ? std::vector<std::string>{"--tether"} : std::vector<std::string>{});
    ASSERT_TRUE(WindowUp());
    ASSERT_TRUE(driver_.Call("click 1064"));
    ASSERT_TRUE(WaitForCall(log(), "take_pic")) << ReadFile(log());
    if (tether) {
      ASSERT_TRUE(WaitForCall(log(), "get_picture_file")) << ReadFile(log());
    }
    // A second command after the first one's idle moment: its start marks the end of what the
    // idle camera was asked.
    ASSERT_TRUE(driver_.Call("click 1064"));
    ASSERT_TRUE(driver_.WaitFor("text 1025", "13"));
    // The field shows the counts at the click itself: the second picture is taken only once the
    // camera worker runs it, and a close before that would drop it from the queue.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Count(Calls(), "take_pic") < 2 && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(ExitedWith(Close(), 0));

    const std::vector<LoggedCall> calls = Calls();
    const int taken = FirstCall(calls, "take_pic");
    const int second = LastCall(calls, "take_pic");
    ASSERT_GE(taken, 0);
    ASSERT_GT(second, taken);
    const std::vector<std::string> names = CallNames(calls);
    const std::vector<std::string> between(names.begin() + taken + 1, names.begin() + second);
    EXPECT_EQ(Count(calls, "erase_all"), 0u);
    if (tether) {
      EXPECT_NE(std::find(between.begin(), between.end(), "get_picture_count"), between.end());
      EXPECT_NE(std::find(between.begin(), between.end(), "get_picture_file"), between.end());
      // The second picture too, when its save came before the close.
      std::map<std::string, std::string> saved = FilesIn(cwd());
      ASSERT_TRUE(saved.contains(PictureName(13))) << testing::PrintToString(saved);
      EXPECT_FALSE(saved[PictureName(13)].empty());
      saved.erase(PictureName(13));
      saved.erase(PictureName(14));
      EXPECT_TRUE(saved.empty()) << testing::PrintToString(saved);
    } else {
      EXPECT_EQ(between, std::vector<std::string>({"get_color_bal"}))
          << testing::PrintToString(between);
      EXPECT_TRUE(fs::is_empty(cwd()));
    }
  }
}

// With --tether, "Take pic" pressed during a download runs between two of its pictures, and the
// card is then kept, so the picture taken is never erased unsaved; without it, the picture waits
// for the download's end, after the erase.
TEST_F(ProgramTest, TetherTakesAPictureDuringADownloadAndKeepsTheCard) {
  for (const bool tether : {true, false}) {
    SCOPED_TRACE(tether ? "--tether" : "no option");
    fs::remove_all(cwd());
    fs::create_directory(cwd());
    fs::remove(log());
    driver_ = DriverClient(dir_.File(tether ? "commands-tether" : "commands-plain"));
    Start("delay.get_picture_file=100\n", "", {},
          tether ? std::vector<std::string>{"--tether"} : std::vector<std::string>{});
    ASSERT_TRUE(WindowUp());
    ASSERT_TRUE(driver_.Call("click 1074"));
    ASSERT_TRUE(WaitForCall(log(), "get_picture_file")) << ReadFile(log());
    ASSERT_TRUE(driver_.Call("click 1064"));
    // Until the picture is taken and the download has asked for every picture of the card.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((Count(Calls(), "take_pic") < 1 || Count(Calls(), "get_picture_file") < 12) &&
           std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(Count(Calls(), "take_pic"), 1u) << "no picture taken within 30 s";
    EXPECT_TRUE(ExitedWith(Close(), 0));

    const std::vector<LoggedCall> calls = Calls();
    const int taken = FirstCall(calls, "take_pic");
    if (tether) {
      EXPECT_LT(FirstCall(calls, "get_picture_file"), taken);
      EXPECT_GT(LastCall(calls, "get_picture_file"), taken);
      EXPECT_EQ(Count(calls, "erase_all"), 0u) << "the card was erased with a picture unsaved";
    } else {
      EXPECT_EQ(Count(calls, "erase_all"), 1u);
      EXPECT_LT(FirstCall(calls, "erase_all"), taken);
    }
  }
}

}  // namespace
}  // namespace veltrop::e2e
