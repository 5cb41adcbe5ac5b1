// The real program with the camera library for real cameras (VELTROP_CAMERA=gphoto) over the
// real libgphoto2, which drives the test camera driver; a simulated receiver on COM1.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <filesystem>
#include <thread>

#include "tests/program_test.h"
#include "tests/test_camera.h"

namespace veltrop::e2e {
namespace {

namespace fs = std::filesystem;

class GphotoProgramTest : public ProgramTest {
 protected:
  void StartOnTestCamera() { Start("", "", camera_.Env()); }

  // Waits until `done` holds, for at most the long wait.
  static bool Eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
  }

  TestCamera camera_{dir_.File("camera")};
};

TEST_F(GphotoProgramTest, TheWindowShowsTheCamerasIdentityCountsAndSettings) {
  StartOnTestCamera();
  ASSERT_TRUE(WindowUp());
  const std::vector<std::pair<const char*, const char*>> shown = {
      {"text 1023", testcam::kModel},   // id
      {"text 1052", "Veltrop Optics"},  // maker
      {"text 1049", "TC-1"},            // type
      {"text 1048", "1.0.7"},           // version
      {"text 1050", "VT0001234"},       // serial number
      {"text 1030", "87%"},             // battery
      {"text 1051", "2048"},            // memory left, KiB
      {"text 1025", "3"},               // frames taken
      {"text 1026", "31"},              // frames left
      {"current 1076", "Off"},          // flash
      {"current 1071", "100"},          // ISO
      {"current 1079", "Daylight"},     // light source
      {"current 1077", "1600x1200 Norm"},
      {"current 1092", "Normal"},  // the camera's "Auto", read back at the row's position
  };
  for (auto [command, want] : shown) EXPECT_EQ(driver_.Call(command), want) << command;
  EXPECT_EQ(Close(), std::optional<int>(0));
}

// With --readable-values the real-camera library's memory left (KiB) shows in MB, as the
// simulated camera's does.
TEST_F(GphotoProgramTest, ReadableValuesShowTheRealCamerasMemoryInMegabytes) {
  Start("", "", camera_.Env(), {"--readable-values"});
  ASSERT_TRUE(WindowUp());
  EXPECT_EQ(driver_.Call("text 1051"), "2.0 MB");
  EXPECT_EQ(driver_.Call("text 1030"), "87%");
  EXPECT_EQ(Close(), std::optional<int>(0));
}

TEST_F(GphotoProgramTest, TakePicAddsAPictureToTheCard) {
  StartOnTestCamera();
  ASSERT_TRUE(WindowUp());
  ASSERT_TRUE(driver_.Call("click 1064"));
  EXPECT_TRUE(
      Eventually([&] { return fs::exists(camera_.card() + "/DCIM/100TEST/CAP_0001.JPG"); }));
  // The counts shown are read at the click: the next click shows the picture just taken.
  EXPECT_TRUE(driver_.WaitFor("text 1025", "3"));
  ASSERT_TRUE(driver_.Call("click 1064"));
  EXPECT_EQ(driver_.Call("text 1025"), "4");
  EXPECT_EQ(Close(), std::optional<int>(0));
}

TEST_F(GphotoProgramTest, TakePreviewShowsTheCamerasJpeg) {
  StartOnTestCamera();
  ASSERT_TRUE(WindowUp());
  const std::string before = dir_.File("before.png"), after = dir_.File("after.png");
  ASSERT_TRUE(driver_.Call("grab " + before));
  // The picture arrives once the camera worker has read it after the preview; two clicks with a
  // pause each leave time enough on a slow machine.
  for (int click = 0; click < 2; ++click) {
    ASSERT_TRUE(driver_.Call("click 1065"));
    ASSERT_TRUE(driver_.Call("sleep 1500"));
  }
  ASSERT_TRUE(driver_.Call("grab " + after));
  EXPECT_EQ(Close(), std::optional<int>(0));

  // The 32 x 24 preview is drawn with its top-right corner 17 pixels left of the window's edge,
  // 10 below its top. Its middle is near (128, 120, 128) in the JPEG.
  const QImage shot(QString::fromStdString(after));
  ASSERT_FALSE(shot.isNull());
  const QColor middle = shot.pixelColor(shot.width() - 17 - 16, 10 + 12);
  EXPECT_NEAR(middle.red(), 128, 40);
  EXPECT_NEAR(middle.green(), 120, 40);
  EXPECT_NEAR(middle.blue(), 128, 40);
  EXPECT_NE(QImage(QString::fromStdString(before)).pixelColor(shot.width() - 33, 22), middle);
}

TEST_F(GphotoProgramTest, DownloadAllNowSavesEveryPictureByteForByteThenErases) {
  const std::vector<std::pair<std::string, std::string>> pictures = {
      {"DCIM/100A/IMG_0001.JPG", "IMG_0001.JPG"},
      {"DCIM/100A/IMG_0002.JPG", "IMG_0002.JPG"},
      {"DCIM/101B/IMG_0001.JPG", "IMG_0001~1.JPG"}};
  std::map<std::string, std::string> bytes;
  for (const auto& [on_card, saved] : pictures)
    bytes[saved] = ReadFile(camera_.card() + "/" + on_card);
  StartOnTestCamera();
  ASSERT_TRUE(WindowUp());
  ASSERT_TRUE(driver_.Call("click 1074"));
  EXPECT_TRUE(Eventually([&] { return !fs::exists(camera_.card() + "/DCIM/101B/IMG_0001.JPG"); }));
  EXPECT_EQ(Close(), std::optional<int>(0));
  std::set<std::string> got;
  for (const auto& entry : fs::directory_iterator(cwd())) got.insert(entry.path().filename());
  EXPECT_EQ(got, (std::set<std::string>{"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0001~1.JPG"}));
  for (const auto& [saved, content] : bytes)
    EXPECT_EQ(ReadFile(cwd() + "/" + saved), content) << saved;
  for (const auto& [on_card, saved] : pictures) {
    EXPECT_FALSE(fs::exists(camera_.card() + "/" + on_card)) << on_card;
  }
}

// The others are saved all the same; nothing is erased.
TEST_F(GphotoProgramTest, APictureThatCannotBeReadIsLeftOutAndNothingIsErased) {
  camera_.Scenario("unreadable=/DCIM/100A/IMG_0002.JPG\n");
  StartOnTestCamera();
  ASSERT_TRUE(WindowUp());
  ASSERT_TRUE(driver_.Call("click 1074"));
  // Once the first picture is saved the download has begun; it ends before the program does.
  EXPECT_TRUE(Eventually([&] {
    return fs::exists(cwd() + "/IMG_0001.JPG") && fs::file_size(cwd() + "/IMG_0001.JPG") == 70000;
  }));
  EXPECT_TRUE(Eventually([&] { return fs::exists(cwd() + "/IMG_0001~1.JPG"); }));
  EXPECT_EQ(Close(), std::optional<int>(0));
  EXPECT_FALSE(fs::exists(cwd() + "/IMG_0002.JPG"));
  for (const char* on_card :
       {"DCIM/100A/IMG_0001.JPG", "DCIM/100A/IMG_0002.JPG", "DCIM/101B/IMG_0001.JPG"}) {
    EXPECT_TRUE(fs::exists(camera_.card() + "/" + on_card)) << on_card;
  }
}

TEST_F(GphotoProgramTest, ARemoteKeyBoundToTakePictureTakesOne) {
  const testkit::Frame key = {0x0F, 0x12, 0x34, 0x56, 0x78, 0x9A};
  StartOnTestCamera();
  ASSERT_TRUE(WindowUp());
  ASSERT_TRUE(driver_.OpenLearnDialog("Take picture")) << driver_.error();
  ASSERT_TRUE(remote_.SendFrame(key));  // learnt, not carried out
  ASSERT_TRUE(driver_.Call("wait-no-dialog Waiting for key")) << driver_.error();
  EXPECT_FALSE(fs::exists(camera_.card() + "/DCIM/100TEST/CAP_0001.JPG"));

  ASSERT_TRUE(remote_.SendFrame(key));
  EXPECT_TRUE(
      Eventually([&] { return fs::exists(camera_.card() + "/DCIM/100TEST/CAP_0001.JPG"); }));
  EXPECT_EQ(Close(), std::optional<int>(0));
}

}  // namespace
}  // namespace veltrop::e2e
