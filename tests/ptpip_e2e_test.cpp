// The real program with the camera library for real cameras (VELTROP_CAMERA=gphoto) over
// libgphoto2's own PTP driver, reaching the simulated PTP/IP camera (testing/ptpip) on a loopback
// address as a Wi-Fi camera is reached; a simulated receiver on COM1.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "camera/downloader.h"
#include "testing/ptpip/camera_process.h"
#include "testing/ptpip/camera_state.h"
#include "tests/program_test.h"

namespace veltrop::e2e {
namespace {

namespace fs = std::filesystem;

constexpr char kBig[] = "DCIM/100SIMUL/IMG_0002.JPG";  // 5 MiB: read in parts

class PtpIpProgramTest : public ProgramTest {
 protected:
  PtpIpProgramTest()
      : camera_(PTPIP_CAMERA, {"--empty", "--fault", "file=1:DCIM/100SIMUL/IMG_0001.JPG:70000",
                               "--fault", std::string("file=1:") + kBig + ":5242887", "--fault",
                               "file=2:DCIM/100SIMUL/IMG_0001.JPG:1234"}) {}

  void StartOnCamera(const std::vector<std::string>& args = {},
                     const std::string& model = "PTP/IP Camera", const std::string& port = "") {
    ASSERT_TRUE(camera_.ok());
    Start("", "",
          {{"VELTROP_CAMERA", "gphoto"},
           {"CAMLIBS", PTP_DRIVER_DIR},
           {"IOLIBS", PTPIP_IOLIBS_DIR},
           {"VELTROP_GPHOTO_PORT", port.empty() ? camera_.port() : port},
           {"VELTROP_GPHOTO_MODEL", model},
           {"VELTROP_GPHOTO_LOG", std::nullopt},
           {"VELTROP_GPHOTO_SPOOL", dir_.File("spool")},
           {"HOME", dir_.path()}},  // libgphoto2 keeps a PTP/IP id in $HOME/.gphoto
          args);
  }
  // A control command to the camera, and its answer.
  std::string Camera(const std::string& command) {
    const std::optional<std::string> answer = camera_.Send(command);
    EXPECT_TRUE(answer) << command << ": " << camera_.error();
    return answer.value_or("");
  }
  std::string Content(int card, const std::string& path) {
    const std::string file = dir_.File("content");
    Camera("save=" + std::to_string(card) + ":" + path + ":" + file);
    return ReadFile(file);
  }
  // Waits until `done` holds, for at most the long wait.
  static bool Eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  }

  void CloseDuringTheBigTransfer(const std::vector<std::string>& args);

  ptpip::CameraProcess camera_;
};

TEST_F(PtpIpProgramTest, TheWindowShowsTheCamerasIdentityCountsAndSettings) {
  StartOnCamera();
  ASSERT_TRUE(WindowUp());
  const std::vector<std::pair<const char*, std::string>> shown = {
      {"text 1023", "PTP/IP Camera"},        // id: the model libgphoto2 knows
      {"text 1052", ptpip::kMaker},          // maker
      {"text 1049", ptpip::kModel},          // type
      {"text 1048", ptpip::kDeviceVersion},  // version
      {"text 1050", ptpip::kSerialNumber},   // serial number
      {"text 1030", "87%"},                  // battery
      {"text 1051", std::to_string((ptpip::kCard1FreeBytes + ptpip::kCard2FreeBytes) / 1024)},
      {"text 1025", "3"},  // frames taken, both cards
      {"text 1026", std::to_string(ptpip::kCard1FreeImages + ptpip::kCard2FreeImages)},
      {"current 1079", "Daylight"},        // light source
      {"current 1077", "1600x1200 Norm"},  // resolution
  };
  for (const auto& [command, want] : shown) EXPECT_EQ(driver_.Call(command), want) << command;
  EXPECT_EQ(Close(), std::optional<int>(0));
}

TEST_F(PtpIpProgramTest, TakePicCapturesOntoTheCard) {
  StartOnCamera();
  ASSERT_TRUE(WindowUp());
  ASSERT_TRUE(driver_.Call("click 1064"));
  EXPECT_TRUE(Eventually([&] { return Camera("count=InitiateCapture") == "1"; }));
  EXPECT_TRUE(Eventually(
      [&] { return Camera("files").find("1:DCIM/100SIMUL/IMG_0003.JPG") != std::string::npos; }));
  // The counts shown are read at the click: the next click shows the picture just taken.
  ASSERT_TRUE(driver_.Call("click 1064"));
  EXPECT_TRUE(driver_.WaitFor("text 1025", "4"));
  EXPECT_EQ(Close(), std::optional<int>(0));
}

TEST_F(PtpIpProgramTest, TakePreviewOnACameraWithoutOneIsRefusedAndTheWindowCarriesOn) {
  StartOnCamera();
  ASSERT_TRUE(WindowUp());
  ASSERT_TRUE(driver_.Call("click 1065"));
  ASSERT_TRUE(driver_.Call("sleep 1500"));
  EXPECT_EQ(driver_.Call("text 1025"), "3");
  EXPECT_TRUE(run_->MessageBoxes().empty());
  EXPECT_EQ(Close(), std::optional<int>(0));
}

TEST_F(PtpIpProgramTest, DownloadAllNowSavesEveryPictureByteForByteThenErases) {
  const std::map<std::string, std::string> want = {
      {"IMG_0001.JPG", Content(1, "DCIM/100SIMUL/IMG_0001.JPG")},
      {"IMG_0002.JPG", Content(1, kBig)},
      {"IMG_0001~1.JPG", Content(2, "DCIM/100SIMUL/IMG_0001.JPG")}};
  StartOnCamera();
  ASSERT_TRUE(WindowUp());
  ASSERT_TRUE(driver_.Call("click 1074"));
  EXPECT_TRUE(Eventually([&] { return Camera("files").empty(); }));
  EXPECT_EQ(Close(), std::optional<int>(0));
  std::set<std::string> got;
  for (const auto& entry : fs::directory_iterator(cwd())) got.insert(entry.path().filename());
  EXPECT_EQ(got, (std::set<std::string>{"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0001~1.JPG"}));
  for (const auto& [saved, content] : want) {
    EXPECT_EQ(ReadFile(cwd() + "/" + saved), content) << saved;
  }
  EXPECT_GT(std::stoul(Camera("count=GetPartialObject")), 1u);
}

// Closing the window during a download cancels the picture in transfer (here a 5 MiB one over a
// slow link) instead of waiting for all of it: its partial file goes, the card keeps everything,
// and the picture saved before it stays.
void PtpIpProgramTest::CloseDuringTheBigTransfer(const std::vector<std::string>& args) {
  Camera("rate=100000");  // 5 MiB take nearly a minute
  StartOnCamera(args);
  ASSERT_TRUE(WindowUp());
  ASSERT_TRUE(driver_.Call("click 1074"));
  // The big picture's first bytes are in its partial file.
  ASSERT_TRUE(Eventually([&] {
    std::error_code error;
    return fs::file_size(cwd() + "/" + Downloader::PartialFileName("IMG_0002.JPG"), error) > 0 &&
           !error;
  }));
  EXPECT_EQ(Close(), std::optional<int>(0));
  std::set<std::string> got;
  for (const auto& entry : fs::directory_iterator(cwd())) got.insert(entry.path().filename());
  EXPECT_EQ(got, std::set<std::string>{"IMG_0001.JPG"});  // no IMG_0002.JPG, no partial file
  const std::string files = Camera("files");
  EXPECT_EQ(std::count(files.begin(), files.end(), ','), 2) << files;  // all three stay
}

// Without options the window goes at once and the workers are stopped after it.
TEST_F(PtpIpProgramTest, ClosingDuringADownloadCancelsThePictureInTransfer) {
  CloseDuringTheBigTransfer({});
}

// With --show-progress the window waits for the download to stop.
TEST_F(PtpIpProgramTest, ClosingDuringAShownDownloadCancelsThePictureInTransfer) {
  CloseDuringTheBigTransfer({"--show-progress"});
}

// A card the download cannot clear says so, and why: a file over 2 GiB that the listing leaves
// out, or a deletion the camera refuses while libgphoto2 answers success.
TEST_F(PtpIpProgramTest, DownloadAllNowTellsWhatStayedOnTheCardAndWhy) {
  Camera("file=1:DCIM/100SIMUL/MVI_0004.MOV:2200000000");
  StartOnCamera({"--show-progress"});
  ASSERT_TRUE(WindowUp());
  const auto result = [&]() -> std::string {
    std::string text;
    Eventually([&] {
      text = driver_.Call("text status-text").value_or("");
      return text.starts_with("Saved ") || text.starts_with("Download ");
    });
    return text;
  };
  ASSERT_TRUE(driver_.Call("click 1074"));
  const std::string large = result();
  EXPECT_TRUE(large.starts_with("Saved 3 pictures into ")) << large;
  EXPECT_TRUE(
      large.ends_with("; the card was not cleared: 1 file stayed on it, too large (over "
                      "2 GiB) to download through the camera library"))
      << large;
  EXPECT_EQ(Camera("files"), "1:DCIM/100SIMUL/MVI_0004.MOV");

  Camera("shutter");  // two pictures with the camera's own button
  Camera("shutter");
  Camera("delete=AccessDenied");
  ASSERT_TRUE(driver_.Call("click 1074"));
  EXPECT_TRUE(Eventually([&] {
    return driver_.Call("text status-text").value_or("").find("refused") != std::string::npos;
  }));
  const std::string refused = result();
  EXPECT_TRUE(
      refused.ends_with("; the card could not be cleared: 2 pictures stayed on it (the "
                        "camera refused to delete them)"))
      << refused;
  EXPECT_EQ(Close(), std::optional<int>(0));
}

// --tether: pictures taken by "Take pic", by a key and with the camera's own button, and both
// files of a RAW+JPEG shot, each land in the folder once, byte for byte; the card keeps them all,
// and the pictures that were on it at the start are left to "Download all now".
TEST_F(PtpIpProgramTest, TetheringSavesEachPictureAsItIsTakenAndKeepsTheCard) {
  const std::string initial = Camera("files");
  StartOnCamera({"--tether", "--show-progress"});
  ASSERT_TRUE(WindowUp());
  const auto saved = [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(cwd())) names.insert(entry.path().filename());
    return names;
  };
  const auto has = [&](const std::string& name) { return saved().contains(name); };

  ASSERT_TRUE(driver_.Call("click 1064"));
  ASSERT_TRUE(Eventually([&] { return has("IMG_0003.JPG"); })) << run_->Stderr();
  EXPECT_TRUE(driver_.WaitFor("text status-text", "Saved IMG_0003.JPG (256 KB)"));

  const testkit::Frame key = {0x0F, 0x12, 0x34, 0x56, 0x78, 0x9A};
  ASSERT_TRUE(driver_.OpenLearnDialog("Take picture")) << driver_.error();
  ASSERT_TRUE(remote_.SendFrame(key));  // learnt, not carried out
  ASSERT_TRUE(driver_.Call("wait-no-dialog Waiting for key")) << driver_.error();
  ASSERT_TRUE(remote_.SendFrame(key));
  ASSERT_TRUE(Eventually([&] { return has("IMG_0004.JPG"); })) << run_->Stderr();

  Camera("shutter");  // no capture request: the camera tells of it only by its event
  ASSERT_TRUE(Eventually([&] { return has("IMG_0005.JPG"); })) << run_->Stderr();

  Camera("rawjpeg=1");
  ASSERT_TRUE(driver_.Call("click 1064"));
  ASSERT_TRUE(Eventually([&] { return has("IMG_0006.JPG") && has("IMG_0006.RAW"); }))
      << Camera("files") << "\n"
      << testing::PrintToString(saved()) << "\n"
      << run_->Stderr();
  EXPECT_EQ(Camera("count=InitiateCapture"), "3");
  EXPECT_EQ(Camera("count=DeleteObject"), "0");

  // Every file the card holds beyond the first ones is in the folder, once, as the camera has it.
  std::set<std::string> want;
  const std::string files = Camera("files");
  ASSERT_TRUE(files.starts_with(initial)) << files;
  std::stringstream added(files.substr(initial.size()));
  for (std::string entry; std::getline(added, entry, ',');) {
    if (entry.empty()) continue;
    const std::string path = entry.substr(entry.find(':') + 1);
    const std::string name = fs::path(path).filename();
    want.insert(name);
    EXPECT_EQ(ReadFile(cwd() + "/" + name), Content(std::stoi(entry), path)) << name;
  }
  EXPECT_EQ(want, (std::set<std::string>{"IMG_0003.JPG", "IMG_0004.JPG", "IMG_0005.JPG",
                                         "IMG_0006.JPG", "IMG_0006.RAW"}));
  EXPECT_EQ(saved(), want);

  // "Download all now" then saves the first pictures; those tethering saved are there already,
  // and the card is cleared.
  ASSERT_TRUE(driver_.Call("click 1074"));
  EXPECT_TRUE(Eventually([&] { return Camera("files").empty(); }));
  EXPECT_EQ(Close(), std::optional<int>(0));
  want.insert({"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0001~1.JPG"});
  EXPECT_EQ(saved(), want);
}

// A camera set to an image size the resolution box has no row for: with --readable-values or
// --edit-settings (and so --desktop) the box shows the camera's own size; without options it
// keeps the fixed rule (a read that matches no row selects the last row). A size the box has
// stays on its own row.
TEST_F(PtpIpProgramTest, TheResolutionBoxShowsTheCamerasOwnSizeWithTheOptions) {
  struct Case {
    const char* size;
    std::vector<std::string> args;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {"4000x3000", {}, "2048x1536 TIFF"},
      {"4000x3000", {"--readable-values"}, "4000x3000"},
      {"4000x3000", {"--edit-settings"}, "4000x3000"},
      {"1600x1200", {"--readable-values"}, "1600x1200 Norm"},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + " " + c.size);
    Camera(std::string("choice=imagesize:") + c.size);
    driver_ = DriverClient(dir_.File("commands-" + std::to_string(++run)));
    StartOnCamera(c.args);
    ASSERT_TRUE(WindowUp());
    EXPECT_TRUE(driver_.WaitFor("current 1077", c.shown)) << driver_.error();
    // A command queued after the window's reads: by its end every read has come back.
    ASSERT_TRUE(driver_.Call("click 1065"));
    EXPECT_TRUE(Eventually([&] { return Camera("count=GetDevicePropDesc") != "0"; }));
    ASSERT_TRUE(driver_.Call("sleep 500"));
    EXPECT_EQ(driver_.Call("current 1077"), c.shown);
    EXPECT_EQ(Close(), std::optional<int>(0));
  }
}

// With --edit-settings the focus box shows the camera's focus mode at its row, and Up and Down in
// it change the camera's mode; a row the camera has no mode for snaps back to what it holds.
TEST_F(PtpIpProgramTest, TheFocusBoxShowsAndChangesTheCamerasFocusMode) {
  StartOnCamera({"--edit-settings", "--show-progress"});
  ASSERT_TRUE(WindowUp());
  EXPECT_EQ(driver_.Call("current 1092"), "Normal");  // the camera's Automatic
  for (int i = 0; i < 60 && driver_.Call("focus") != "1092"; ++i) {
    ASSERT_TRUE(driver_.Call("key Tab"));
  }
  ASSERT_EQ(driver_.Call("focus"), "1092");
  struct Step {
    const char* key;
    const char* outcome;  // the status line once the camera has read back
    const char* shown;    // the box then
    const char* mode;     // the camera's FocusMode (2 Automatic, 3 Automatic Macro)
  };
  for (const Step& step :
       {Step{"Up", "Focus Macro", "Macro", "3"}, Step{"Down", "Focus Normal", "Normal", "2"},
        Step{"Down", "Focus Infinity: the camera refused (result -6)", "Normal",
             "2"}}) {  // this camera has no infinity
    SCOPED_TRACE(step.key);
    ASSERT_TRUE(driver_.Call(std::string("key ") + step.key));
    EXPECT_TRUE(driver_.WaitFor("text status-text", step.outcome)) << driver_.error();
    EXPECT_EQ(driver_.Call("current 1092"), step.shown);
    EXPECT_EQ(Camera("property=focusmode"), step.mode);
  }
  EXPECT_EQ(Close(), std::optional<int>(0));
}

// A connection that fails says why under the start-up message's first line, in the box and on
// stderr: a camera that does not answer, a model libgphoto2 does not know, an address it could
// not read, a camera that refuses the session, a peer that speaks no PTP/IP.
TEST_F(PtpIpProgramTest, AFailedConnectionSaysWhy) {
  struct Case {
    const char* fault;  // staged on the camera, undone after
    const char* undo;
    std::string model, port;  // empty: the usual
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"gone", "back", "", "", "The camera did not answer: its address cannot be reached"},
      {nullptr, nullptr, "No Such Camera 3000", "", "The camera model is not known"},
      {nullptr, nullptr, "", "ptpip:127.0.0.300",
       "The address in VELTROP_GPHOTO_PORT is malformed"},
      {"refuse=OpenSession:AccessDenied", "refuse=OpenSession:OK", "", "",
       "The camera answered but refused the session"},
      {"stranger=1", "stranger=0", "", "", "Something answered at the camera's port, but not"},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    if (c.fault != nullptr) Camera(c.fault);
    driver_ = DriverClient(dir_.File("commands-" + std::to_string(++run)));
    StartOnCamera({}, c.model.empty() ? "PTP/IP Camera" : c.model, c.port);
    ASSERT_TRUE(run_->WaitForExit()) << "the program did not end";
    EXPECT_EQ(run_->MessageBoxes(), std::vector<std::string>{kConnectMessage});
    const std::string box = std::string("message box: ") + kConnectMessage + "\n\n" + c.reason;
    EXPECT_NE(run_->Stderr().find(box), std::string::npos) << run_->Stderr();
    EXPECT_NE(run_->Stderr().find(std::string("veltrop: ") + c.reason), std::string::npos)
        << run_->Stderr();
    // libgphoto2's own words on an address it cannot read are not shown: ours are.
    EXPECT_EQ(run_->Stderr().find("failed to scan"), std::string::npos) << run_->Stderr();
    if (c.undo != nullptr) Camera(c.undo);
  }
}

// A camera that goes away while the program runs: the download after the one that met it tells
// that the camera does not answer, not that it "did not tell how many pictures".
TEST_F(PtpIpProgramTest, ACameraGoneAwaySaysItDoesNotAnswer) {
  StartOnCamera({"--show-progress"});
  ASSERT_TRUE(WindowUp());
  Camera("gone");
  ASSERT_TRUE(driver_.Call("click 1074"));
  // The download that meets it saves nothing and keeps the card, naming the pictures not sent.
  ASSERT_TRUE(Eventually([&] {
    const std::string text = driver_.Call("text status-text").value_or("");
    return text.starts_with("Saved 0 pictures into ") &&
           text.find(
               "; the card was not cleared: 3 pictures were not saved: picture 1 "
               "(IMG_0001.JPG)") != std::string::npos;
  })) << driver_.Call("text status-text").value_or("");
  ASSERT_TRUE(driver_.Call("click 1074"));
  EXPECT_TRUE(driver_.WaitFor(
      "text status-text",
      "Download failed: the camera does not answer (it was switched off, went to sleep or out of "
      "reach). The card was not cleared; 0 pictures saved."))
      << driver_.error();
  EXPECT_EQ(Close(), std::optional<int>(0));
}

// --verbose shows libgphoto2's own messages under veltrop.gphoto: here its word on a connection
// broken in the middle of a download.
TEST_F(PtpIpProgramTest, VerboseLogsLibgphoto2sMessages) {
  StartOnCamera({"--verbose"});
  ASSERT_TRUE(WindowUp());
  Camera("drop=GetPartialObject:30000");  // inside the first part
  ASSERT_TRUE(driver_.Call("click 1074"));
  EXPECT_TRUE(Eventually([&] {
    return run_->Stderr().find("veltrop.gphoto: ") != std::string::npos;
  })) << run_->Stderr();
  EXPECT_EQ(Close(), std::optional<int>(0));
}

}  // namespace
}  // namespace veltrop::e2e
