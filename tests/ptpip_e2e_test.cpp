// The real program with the camera library for real cameras (VELTROP_CAMERA=gphoto) over
// libgphoto2's own PTP driver, reaching the simulated PTP/IP camera (testing/ptpip) on a loopback
// address as a Wi-Fi camera is reached; a simulated receiver on COM1.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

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
                     const std::string& model = "PTP/IP Camera") {
    ASSERT_TRUE(camera_.ok());
    Start("", "",
          {{"VELTROP_CAMERA", "gphoto"},
           {"CAMLIBS", PTP_DRIVER_DIR},
           {"IOLIBS", PTPIP_IOLIBS_DIR},
           {"VELTROP_GPHOTO_PORT", camera_.port()},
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
    return fs::file_size(cwd() + "/.IMG_0002.JPG.part", error) > 0 && !error;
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

// A camera that does not answer, and a model libgphoto2 does not know: the start-up message says
// why (the box's further lines follow its first on stderr).
TEST_F(PtpIpProgramTest, AFailedConnectionSaysWhy) {
  Camera("gone");
  StartOnCamera();
  ASSERT_TRUE(run_->WaitForExit()) << "the program did not end";
  EXPECT_EQ(run_->MessageBoxes(), std::vector<std::string>{kConnectMessage});
  EXPECT_NE(run_->Stderr().find(std::string(kConnectMessage) + "\n\nThe camera did not answer"),
            std::string::npos)
      << run_->Stderr();

  Camera("back");
  StartOnCamera({}, "No Such Camera 3000");
  ASSERT_TRUE(run_->WaitForExit()) << "the program did not end";
  EXPECT_NE(run_->Stderr().find(std::string(kConnectMessage) + "\n\nThe camera model is not known"),
            std::string::npos)
      << run_->Stderr();
}

// --verbose shows libgphoto2's own messages under veltrop.gphoto: here its word on a connection
// broken in the middle of a download.
TEST_F(PtpIpProgramTest, VerboseLogsLibgphoto2sMessages) {
  StartOnCamera({"--verbose"});
  ASSERT_TRUE(WindowUp());
  Camera("drop=GetPartialObject:614400");
  ASSERT_TRUE(driver_.Call("click 1074"));
  EXPECT_TRUE(Eventually([&] {
    return run_->Stderr().find("veltrop.gphoto: ") != std::string::npos;
  })) << run_->Stderr();
  EXPECT_EQ(Close(), std::optional<int>(0));
}

}  // namespace
}  // namespace veltrop::e2e
