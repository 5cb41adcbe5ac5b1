// The camera library over libgphoto2 against the test camera driver (gphoto/testcam), loaded by
// the real libgphoto2 from a folder that holds only it.
#include <pty.h>

#include <cstring>
#include <functional>
#include <thread>

#include "gphoto/gphoto_camera.h"
#include "gphoto/library_fixture.h"
#include "gphoto/session.h"
#include "gphoto/testcam/testcam.h"

namespace veltrop::gphoto {
namespace {

class TestCameraTest : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    ::setenv("CAMLIBS", TESTCAM_DIR, 1);
    ::setenv(testcam::kScenarioVariable, (root_ / "scenario").c_str(), 1);
    Scenario("");
    // Two folders that both hold IMG_0001.JPG, and a name too long for the name buffer.
    Write(card_ / "DCIM/100A/IMG_0001.JPG", Bytes(300 * 1024, 1));
    Write(card_ / "DCIM/100A/IMG_0002.JPG", Bytes(1000, 2));
    Write(card_ / "DCIM/101B/IMG_0001.JPG", Bytes(5000, 3));
    Write(card_ / "VERY_LONG_PICTURE_NAME.JPEG", Bytes(10, 4));
    std::filesystem::create_directories(card_ / "DCIM/100TEST");
  }
  // Sets the scenario: the card and `more` lines.
  void Scenario(const std::string& more) {
    std::ofstream(root_ / "scenario") << "card=" << card_.string() << "\n" << more;
  }
  void Connect() {
    ::setenv("VELTROP_GPHOTO_PORT", ("disk:" + card_.string()).c_str(), 1);
    ::setenv("VELTROP_GPHOTO_MODEL", testcam::kModel, 1);
    Load();
    ASSERT_EQ(Op<int32_t(int32_t)>("Cam_set_port")(160), 160);
  }
  int32_t Call(const char* name) { return Op<int32_t()>(name)(); }
  int32_t Count() { return Call("Cam_get_picture_count"); }
  int32_t DownloadFrom(GphotoCamera& camera, int32_t index) {
    const int fd = ::open((root_ / "got").c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    const int32_t r = camera.GetPictureFile(fd, index);
    ::close(fd);
    return r;
  }
};

TEST_F(TestCameraTest, IdentityAndStateComeFromAbilitiesWidgetsAndStorage) {
  Connect();
  std::vector<char> id(128 + 8, '#');
  EXPECT_EQ(Op<int32_t(char*)>("Cam_get_id")(id.data()), 0);
  EXPECT_STREQ(id.data(), testcam::kModel);
  EXPECT_EQ(std::string(id.begin() + 128, id.end()), "########");
  const std::vector<std::pair<const char*, const char*>> texts = {
      {"Cam_get_maker", "Veltrop Optics"},
      {"Cam_get_cam_type", "TC-1"},
      {"Cam_get_version", "1.0.7"},
      {"Cam_get_serial_no", "VT0001234"}};
  for (auto [op, want] : texts) {
    std::vector<char> text(256 + 8, '#');
    EXPECT_EQ(Op<int32_t(char*)>(op)(text.data()), 0) << op;
    EXPECT_STREQ(text.data(), want) << op;
    EXPECT_EQ(std::string(text.begin() + 256, text.end()), "########") << op;
  }
  EXPECT_EQ(Call("Cam_get_battery_status"), 87);
  std::vector<int32_t> memory(23 + 2, -5);
  EXPECT_EQ(Op<int32_t(int32_t*)>("Cam_get_memory_info")(memory.data()), 0);
  EXPECT_EQ(memory[18], 2048);
  EXPECT_EQ(memory[23], -5);
  EXPECT_EQ(Call("Cam_get_remaining_count"), 31);
}

TEST_F(TestCameraTest, TextsAreCutToTheirBuffersAndABadBatteryTextFails) {
  Scenario("battery=unknown\n");
  Connect();
  EXPECT_LT(Call("Cam_get_battery_status"), 0);
  // A camera without the widget: the text call fails and leaves the buffer alone.
  Scenario("without=manufacturer\n");
  std::vector<char> text(256, '#');
  EXPECT_LT(Op<int32_t(char*)>("Cam_get_maker")(text.data()), 0);
  EXPECT_EQ(text[0], '#');
}

TEST_F(TestCameraTest, ConnectingFailsWithoutACameraAndForPortsWithoutOne) {
  Load();
  auto set_port = Op<int32_t(int32_t)>("Cam_set_port");
  EXPECT_LT(set_port(160), 0);  // no USB camera: only the test driver is known
  EXPECT_LT(set_port(7), 0);    // no such port code
  EXPECT_LT(set_port(1), 0);    // COM1 without a model to talk to
  ::setenv("VELTROP_GPHOTO_PORT", ("disk:" + card_.string()).c_str(), 1);
  ::setenv("VELTROP_GPHOTO_MODEL", "No Such Camera 3000", 1);
  EXPECT_LT(set_port(160), 0);
  // Not connected: every operation fails and writes nothing.
  EXPECT_LT(Count(), 0);
  EXPECT_LT(Call("Cam_take_pic"), 0);
  std::vector<char> id(128, '#');
  EXPECT_LT(Op<int32_t(char*)>("Cam_get_id")(id.data()), 0);
  EXPECT_EQ(id[0], '#');
  EXPECT_NE(Call("Cam_error"), 0);
}

TEST_F(TestCameraTest, SerialPortsAreTheProgramsComPorts) {
  int master = -1, slave = -1;
  char device[128];
  ASSERT_EQ(::openpty(&master, &slave, device, nullptr, nullptr), 0);
  ::setenv("VELTROP_COM2", device, 1);
  ::setenv("VELTROP_GPHOTO_MODEL", testcam::kModel, 1);
  Load();
  EXPECT_EQ(Op<int32_t(int32_t)>("Cam_set_port")(2), 2);
  EXPECT_EQ(Count(), 4);
  Op<int32_t()>("Cam_reset_dll")();
  ::close(slave);
  ::close(master);
  ::unsetenv("VELTROP_COM2");
}

TEST_F(TestCameraTest, TheListingIsStableWithUniqueNamesThatFit) {
  Connect();
  ASSERT_EQ(Count(), 4);
  const std::vector<std::string> names = {"VERY_LO~1.JPEG", "IMG_0001.JPG", "IMG_0002.JPG",
                                          "IMG_0001~1.JPG"};
  const std::vector<int32_t> sizes = {10, 300 * 1024, 1000, 5000};
  for (int32_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(Name(i), names[i - 1]);
    EXPECT_EQ(Op<int32_t(int32_t)>("Cam_get_picture_size")(i), sizes[i - 1]);
    std::vector<char> info(32 + 4, '#');
    EXPECT_EQ(Op<int32_t(int32_t, void*)>("Cam_get_picture_info")(i, info.data()), 0);
    EXPECT_EQ(std::string(info.begin() + 32, info.end()), "####");
  }
  EXPECT_EQ(Count(), 4);
  EXPECT_EQ(Name(4), "IMG_0001~1.JPG");
  std::vector<char> name(15, '#');
  EXPECT_LT(Op<int32_t(char*, int32_t)>("Cam_get_picture_file_name")(name.data(), 5), 0);
  EXPECT_LT(Op<int32_t(char*, int32_t)>("Cam_get_picture_file_name")(name.data(), 0), 0);
  EXPECT_EQ(name[0], '#');
}

TEST_F(TestCameraTest, AFileTooLargeForTheSizeIsLeftOutAndNeverErased) {
  const auto huge = card_ / "DCIM/100A/MVI_0001.MOV";
  std::ofstream(huge).close();
  std::filesystem::resize_file(huge, 3ull << 30);  // sparse: 3 GiB of nothing
  Connect();
  ASSERT_EQ(Count(), 4);
  for (int32_t i = 1; i <= 4; ++i) EXPECT_NE(Name(i), "MVI_0001.MOV");
  EXPECT_EQ(Call("Cam_erase_all"), 1);  // one file stayed on the card
  EXPECT_TRUE(std::filesystem::exists(huge));
}

TEST_F(TestCameraTest, PicturesStreamIntoTheFileByteForByte) {
  Connect();
  ASSERT_EQ(Count(), 4);
  const std::vector<std::filesystem::path> sources = {
      card_ / "VERY_LONG_PICTURE_NAME.JPEG", card_ / "DCIM/100A/IMG_0001.JPG",
      card_ / "DCIM/100A/IMG_0002.JPG", card_ / "DCIM/101B/IMG_0001.JPG"};
  for (int32_t i = 1; i <= 4; ++i) {
    const auto to = root_ / ("got" + std::to_string(i));
    EXPECT_EQ(Download(i, to), 0) << i;
    EXPECT_EQ(Read(to), Read(sources[i - 1])) << i;
  }
  // Into memory, as the program reads the preview.
  std::vector<char> buffer(1000);
  EXPECT_EQ(Op<int32_t(void*, int32_t)>("Cam_get_picture_buffer")(buffer.data(), 3), 0);
  EXPECT_EQ(buffer, Read(sources[2]));
}

TEST_F(TestCameraTest, APictureTakenWithTheCamerasButtonIsListedAtTheNextCount) {
  Connect();
  ASSERT_EQ(Count(), 4);
  Write(card_ / "DCIM/100A/IMG_0003.JPG", Bytes(20, 5));
  ASSERT_EQ(Count(), 5);
  EXPECT_EQ(Name(4), "IMG_0003.JPG");
  EXPECT_EQ(Op<int32_t(int32_t)>("Cam_get_picture_size")(4), 20);
}

TEST_F(TestCameraTest, AnUnreadableFileFailsItsTransferOnly) {
  Scenario("unreadable=/DCIM/100A/IMG_0002.JPG\n");
  Connect();
  ASSERT_EQ(Count(), 4);
  EXPECT_LT(Download(3, root_ / "got"), 0);
  EXPECT_EQ(Download(4, root_ / "got"), 0);  // the camera is still there
  EXPECT_EQ(Count(), 4);
}

TEST_F(TestCameraTest, EraseDeletesExactlyTheListedFiles) {
  Connect();
  ASSERT_EQ(Count(), 4);
  // Taken with the camera's own button after the listing.
  Write(card_ / "DCIM/100A/IMG_0003.JPG", Bytes(20, 5));
  EXPECT_EQ(Call("Cam_erase_all"), 0);
  EXPECT_FALSE(std::filesystem::exists(card_ / "DCIM/100A/IMG_0001.JPG"));
  EXPECT_FALSE(std::filesystem::exists(card_ / "DCIM/101B/IMG_0001.JPG"));
  EXPECT_FALSE(std::filesystem::exists(card_ / "VERY_LONG_PICTURE_NAME.JPEG"));
  EXPECT_TRUE(std::filesystem::exists(card_ / "DCIM/100A/IMG_0003.JPG"));
  // Without a new listing there is nothing the erase may delete.
  EXPECT_LT(Call("Cam_erase_all"), 0);
  EXPECT_TRUE(std::filesystem::exists(card_ / "DCIM/100A/IMG_0003.JPG"));
}

TEST_F(TestCameraTest, ARefusedDeleteFailsTheEraseAndKeepsThatFile) {
  Scenario("delete_refused=/DCIM/100A/IMG_0002.JPG\n");
  Connect();
  ASSERT_EQ(Count(), 4);
  EXPECT_LT(Call("Cam_erase_all"), 0);
  EXPECT_TRUE(std::filesystem::exists(card_ / "DCIM/100A/IMG_0002.JPG"));
  EXPECT_FALSE(std::filesystem::exists(card_ / "DCIM/101B/IMG_0001.JPG"));
}

TEST_F(TestCameraTest, TheCameraGoneMidTransferIsOpenedAgainByTheNextCallOnceItIsBack) {
  Scenario("gone_after=100000\n");
  Connect();
  ASSERT_EQ(Count(), 4);
  EXPECT_LT(Download(2, root_ / "got"), 0);
  EXPECT_LT(std::filesystem::file_size(root_ / "got"), 300u * 1024);
  // Still unplugged: every call tries to open it, fails, and nothing is erased.
  Scenario("absent=1\n");
  EXPECT_EQ(Count(), -7);
  EXPECT_EQ(Call("Cam_take_pic"), -7);
  EXPECT_LT(Call("Cam_erase_all"), 0);
  EXPECT_TRUE(std::filesystem::exists(card_ / "DCIM/100A/IMG_0001.JPG"));
  // Plugged in again: the next call opens it again, without a new Cam_set_port.
  Scenario("");
  EXPECT_EQ(Count(), 4);
  EXPECT_EQ(Download(2, root_ / "got"), 0);
  EXPECT_EQ(Read(root_ / "got"), Read(card_ / "DCIM/100A/IMG_0001.JPG"));
}

// A call that ran out of time is cancelled and has left the driver when it fails; the next call
// opens the camera again and works.
TEST_F(TestCameraTest, ACallThatHangsTimesOutAndTheNextCallWorksOnAFreshConnection) {
  ::setenv("VELTROP_GPHOTO_TIMEOUT", "2", 1);
  Scenario("hang=get_file\n");
  Connect();
  ASSERT_EQ(Count(), 4);
  EXPECT_EQ(Download(1, root_ / "got"), GP_ERROR_TIMEOUT);
  Scenario("");
  EXPECT_EQ(Count(), 4);
  EXPECT_EQ(Download(1, root_ / "got"), 0);
  EXPECT_EQ(Read(root_ / "got"), Read(card_ / "VERY_LONG_PICTURE_NAME.JPEG"));
}

// A driver that ignores the cancellation: until its call ends, later calls fail at once rather
// than open a second connection beside it; then the camera is opened again.
TEST_F(TestCameraTest, ACallThatIgnoresCancellationFailsLaterCallsUntilItEnds) {
  ::setenv("VELTROP_GPHOTO_TIMEOUT", "1", 1);
  Scenario("hang=get_file\nhang_ignores_cancel=1\n");
  Connect();
  ASSERT_EQ(Count(), 4);
  EXPECT_EQ(Download(1, root_ / "got"), GP_ERROR_TIMEOUT);
  Scenario("");
  EXPECT_EQ(Count(), -7);  // the driver still sleeps
  int32_t count = -7;
  for (int i = 0; i < 200 && count == -7; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    count = Count();
  }
  EXPECT_EQ(count, 4);
}

TEST_F(TestCameraTest, AnInvalidTimeLimitIsRefusedWithAMessage) {
  for (const char* text : {"abc", "-5", "0", "nan", "5s", "inf"}) {
    ::setenv("VELTROP_GPHOTO_TIMEOUT", text, 1);
    ::setenv("VELTROP_GPHOTO_PORT", ("disk:" + card_.string()).c_str(), 1);
    ::setenv("VELTROP_GPHOTO_MODEL", testcam::kModel, 1);
    GphotoCamera camera;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(camera.SetPort(160), GP_ERROR_BAD_PARAMETERS) << text;
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(std::string("VELTROP_GPHOTO_TIMEOUT=") + text), std::string::npos) << said;
    EXPECT_LT(camera.GetPictureCount(), 0);
  }
  for (const char* text : {"0.5", "30", "3600"}) EXPECT_TRUE(ParseTimeLimit(text)) << text;
  EXPECT_EQ(ParseTimeLimit(""), std::chrono::milliseconds(30000));
}

// A USB camera unplugged and plugged in again may come back at another port: the camera of the
// same model and serial number is opened again, not another one of that model. Staged with the
// test camera on disk: ports, through a detector of the test's own.
TEST_F(TestCameraTest, ACameraBackOnAnotherPortIsFoundAgainByModelAndSerialNumber) {
  const auto make_card = [&](const std::string& name, const std::string& serial, int pictures) {
    for (int i = 0; i < pictures; ++i) {
      Write(root_ / name / "DCIM" / ("P" + std::to_string(i) + ".JPG"), Bytes(100, char(i)));
    }
    std::ofstream(root_ / name / ".serial") << serial << "\n";
    return "disk:" + (root_ / name).string();
  };
  const std::string first = make_card("first", "SN-A", 1);
  const std::string other = make_card("other", "SN-B", 2);
  const std::string moved = make_card("moved", "SN-A", 3);
  std::vector<GphotoCamera::Detected> plugged = {{testcam::kModel, first}};
  std::ofstream(root_ / "scenario") << "";
  GphotoCamera camera([&] { return plugged; });
  ASSERT_EQ(camera.SetPort(160), 160);
  EXPECT_EQ(camera.GetPictureCount(), 1);
  // Unplugged in the middle of a transfer, and back at another port beside a second camera of
  // the same model.
  std::ofstream(root_ / "scenario") << "gone_after=10\n";
  EXPECT_LT(DownloadFrom(camera, 1), 0);
  std::ofstream(root_ / "scenario") << "";
  plugged = {{testcam::kModel, other}, {"Another Model", moved}, {testcam::kModel, moved}};
  EXPECT_EQ(camera.GetPictureCount(), 3);
  std::vector<char> serial(256);
  EXPECT_EQ(camera.GetSerialNo(serial.data()), 0);
  EXPECT_STREQ(serial.data(), "SN-A");
  // Gone for good: the other camera is not taken for it.
  std::ofstream(root_ / "scenario") << "gone_after=10\n";
  EXPECT_LT(DownloadFrom(camera, 1), 0);
  std::ofstream(root_ / "scenario") << "";
  plugged = {{testcam::kModel, other}};
  EXPECT_LT(camera.GetPictureCount(), 0);
}

TEST_F(TestCameraTest, TakingAPictureAddsItToTheCard) {
  Connect();
  ASSERT_EQ(Count(), 4);
  EXPECT_EQ(Call("Cam_take_pic"), 0);
  // The camera's capture target was switched from its memory to the card.
  EXPECT_TRUE(std::filesystem::exists(card_ / "DCIM/100TEST/CAP_0001.JPG"));
  EXPECT_EQ(Count(), 5);
  EXPECT_EQ(Name(4), "CAP_0001.JPG");  // DCIM/100TEST sorts before DCIM/101B
  Scenario("capture=refuse\n");
  EXPECT_LT(Call("Cam_take_pic"), 0);
  EXPECT_EQ(Count(), 5);
}

TEST_F(TestCameraTest, APictureTheCameraKeepsInItsMemoryIsSavedUntilTheNextDownload) {
  Scenario("capturetarget_fixed=1\n");
  Connect();
  EXPECT_EQ(Call("Cam_take_pic"), 0);
  const auto spooled = root_ / "spool" / "capt0001.jpg";
  EXPECT_EQ(Read(spooled), std::vector<char>(testcam::kJpeg, testcam::kJpeg + testcam::kJpegSize));
  ASSERT_EQ(Count(), 5);  // the camera's memory is freed: listed once, from the spool folder
  EXPECT_EQ(Name(5), "capt0001.jpg");
  EXPECT_EQ(Download(5, root_ / "got"), 0);
  EXPECT_EQ(Read(root_ / "got"), Read(spooled));
  EXPECT_EQ(Call("Cam_erase_all"), 0);
  EXPECT_FALSE(std::filesystem::exists(spooled));
}

// Every file a camera that keeps captures in its memory announces is saved: the RAW of a
// RAW+JPEG pair and shots with the camera's own button, which arrive as events.
TEST_F(TestCameraTest, EveryFileAMemoryCameraAnnouncesIsSavedAndListed) {
  Scenario("capturetarget_fixed=1\nrawjpeg=1\n");
  Connect();
  EXPECT_EQ(Call("Cam_take_pic"), 0);
  const std::vector<char> jpeg(testcam::kJpeg, testcam::kJpeg + testcam::kJpegSize);
  EXPECT_EQ(Read(root_ / "spool" / "capt0001.jpg"), jpeg);
  EXPECT_EQ(Read(root_ / "spool" / "capt0001.raw").size(), 4 * jpeg.size());
  ASSERT_EQ(Count(), 6);  // listed once each: the camera's memory was freed
  EXPECT_EQ(Name(5), "capt0001.jpg");
  EXPECT_EQ(Name(6), "capt0001.raw");
  Scenario("capturetarget_fixed=1\nbutton=2\n");
  ASSERT_EQ(Count(), 8);
  EXPECT_EQ(Name(7), "capt0002.jpg");
  EXPECT_EQ(Name(8), "capt0003.jpg");
  EXPECT_EQ(Download(8, root_ / "got"), 0);
  EXPECT_EQ(Read(root_ / "got"), jpeg);
  EXPECT_EQ(Call("Cam_erase_all"), 0);
  EXPECT_EQ(Count(), 0);
}

// The camera refuses to let go of its memory's copy: the capture is told as failed, and the
// picture is lost nowhere (saved, and still in the camera, which lists it).
TEST_F(TestCameraTest, ARefusedDeleteOfTheMemorysCopyIsToldAndLosesNothing) {
  Scenario("capturetarget_fixed=1\ndelete_refused=/capt0001.jpg\n");
  Connect();
  EXPECT_LT(Call("Cam_take_pic"), 0);
  const std::vector<char> jpeg(testcam::kJpeg, testcam::kJpeg + testcam::kJpegSize);
  EXPECT_EQ(Read(root_ / "spool" / "capt0001.jpg"), jpeg);
  ASSERT_EQ(Count(), 6);
  EXPECT_EQ(Name(2), "capt0001.jpg");  // the camera's, in its folder "/"
  EXPECT_EQ(Name(6), "capt0001~1.jpg");
}

// Whatever the spool folder holds or is, nothing outside it changes, no file the library did not
// write is listed or deleted, and the capture is downloaded exactly once.
TEST_F(TestCameraTest, HostileSpoolFoldersChangeNothingOutsideAndLoseNoCapture) {
  const std::vector<char> jpeg(testcam::kJpeg, testcam::kJpeg + testcam::kJpegSize);
  const std::vector<char> theirs = Bytes(777, 9);
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path& spool, const std::filesystem::path& outside)>
        make;
    bool refused;  // the spool folder is not used at all
  };
  namespace fs = std::filesystem;
  const std::vector<Case> cases = {
      {"partial name a link outside",
       [](const fs::path& spool, const fs::path& outside) {
         fs::create_directories(spool);
         fs::permissions(spool, fs::perms::owner_all);
         fs::create_symlink(outside / "thesis.odt", spool / "~capt0001.jpg");
         fs::create_symlink(outside / "thesis.odt", spool / ".partial-0");
       },
       false},
      {"final name a link outside",
       [](const fs::path& spool, const fs::path& outside) {
         fs::create_directories(spool);
         fs::permissions(spool, fs::perms::owner_all);
         fs::create_symlink(outside / "thesis.odt", spool / "capt0001.jpg");
       },
       false},
      {"foreign files in the spool",
       [&](const fs::path& spool, const fs::path&) {
         Write(spool / "thesis.odt", theirs);
         fs::permissions(spool, fs::perms::owner_all);
       },
       false},
      {"the spool a link to another folder",
       [](const fs::path& spool, const fs::path& outside) {
         fs::create_directory_symlink(outside, spool);
       },
       true},
      {"the spool open to everyone",
       [&](const fs::path& spool, const fs::path&) {
         Write(spool / "thesis.odt", theirs);
         fs::permissions(spool, fs::perms::all);
       },
       true},
      {"the spool another user's",
       [&](const fs::path& spool, const fs::path&) {
         Write(spool / "thesis.odt", theirs);
         fs::permissions(spool, fs::perms::owner_all);
         ASSERT_EQ(::chown(spool.c_str(), 65534, 65534), 0);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "the spool another user's" && ::geteuid() != 0) continue;
    const fs::path outside = root_ / "outside", spool = root_ / "spool";
    fs::remove_all(outside);
    fs::remove_all(spool);
    Write(outside / "thesis.odt", theirs);
    c.make(spool, outside);
    Scenario("capturetarget_fixed=1\n");
    if (library_ == nullptr) {
      Connect();
    } else {
      ASSERT_EQ(Op<int32_t(int32_t)>("Cam_set_port")(160), 160);
    }
    const int32_t taken = Call("Cam_take_pic");
    EXPECT_EQ(taken < 0, c.refused);
    // Every listed picture, downloaded: the card's four and the capture once, nothing foreign.
    const int32_t count = Count();
    ASSERT_EQ(count, 5);
    int captures = 0;
    for (int32_t i = 1; i <= count; ++i) {
      ASSERT_EQ(Download(i, root_ / "got"), 0) << i;
      EXPECT_NE(Read(root_ / "got"), theirs) << i;
      captures += Read(root_ / "got") == jpeg;
    }
    EXPECT_EQ(captures, 1);
    EXPECT_EQ(Call("Cam_erase_all"), 0);
    EXPECT_EQ(Read(outside / "thesis.odt"), theirs);
    const bool foreign_inside = fs::exists(spool / "thesis.odt");
    EXPECT_EQ(foreign_inside, !std::string(c.what).starts_with("partial") &&
                                  !std::string(c.what).starts_with("final"));
    if (foreign_inside) {
      EXPECT_EQ(Read(spool / "thesis.odt"), theirs);
    }
    EXPECT_EQ(Count(), 0);
    Call("Cam_reset_dll");
    // The card's pictures back for the next case.
    Write(card_ / "DCIM/100A/IMG_0001.JPG", Bytes(300 * 1024, 1));
    Write(card_ / "DCIM/100A/IMG_0002.JPG", Bytes(1000, 2));
    Write(card_ / "DCIM/101B/IMG_0001.JPG", Bytes(5000, 3));
    Write(card_ / "VERY_LONG_PICTURE_NAME.JPEG", Bytes(10, 4));
  }
}

TEST_F(TestCameraTest, ThePreviewIsPictureZero) {
  Connect();
  EXPECT_EQ(Op<int32_t(int32_t)>("Cam_get_picture_size")(0), 0);
  EXPECT_EQ(Call("Cam_take_preview"), 0);
  ASSERT_EQ(Op<int32_t(int32_t)>("Cam_get_picture_size")(0), int32_t(testcam::kJpegSize));
  std::vector<char> buffer(testcam::kJpegSize);
  EXPECT_EQ(Op<int32_t(void*, int32_t)>("Cam_get_picture_buffer")(buffer.data(), 0), 0);
  EXPECT_EQ(buffer, std::vector<char>(testcam::kJpeg, testcam::kJpeg + testcam::kJpegSize));
  // A camera without preview: failure, and no stale picture 0.
  Scenario("preview=none\n");
  EXPECT_LT(Call("Cam_take_preview"), 0);
  EXPECT_EQ(Op<int32_t(int32_t)>("Cam_get_picture_size")(0), 0);
}

TEST_F(TestCameraTest, APreviewTakenBetweenTheSizeAndTheBytesIsNotWrittenIntoTheBuffer) {
  Connect();
  auto size_of = Op<int32_t(int32_t)>("Cam_get_picture_size");
  auto bytes_of = Op<int32_t(void*, int32_t)>("Cam_get_picture_buffer");
  ASSERT_EQ(Call("Cam_take_preview"), 0);
  const int32_t size = size_of(0);
  ASSERT_EQ(size, int32_t(testcam::kJpegSize));
  Scenario("preview=padded\n");
  ASSERT_EQ(Call("Cam_take_preview"), 0);  // say, by a remote key, on the camera worker
  std::vector<char> buffer(size + 4, '#');
  EXPECT_LT(bytes_of(buffer.data(), 0), 0);
  EXPECT_EQ(buffer, std::vector<char>(size + 4, '#'));
  std::vector<char> bigger(size_of(0));
  ASSERT_EQ(bigger.size(), testcam::kJpegSize + 100);
  EXPECT_EQ(bytes_of(bigger.data(), 0), 0);
}

TEST_F(TestCameraTest, SettingsMapOntoTheCamerasWidgets) {
  Connect();
  auto get = [&](const char* op) { return Call(op); };
  auto set = [&](const char* op, int32_t code) { return Op<int32_t(int32_t)>(op)(code); };
  // Read back as the camera starts.
  EXPECT_EQ(get("Cam_get_flash_mode"), 2);         // "Off"
  EXPECT_EQ(get("Cam_get_iso_speed_ratings"), 1);  // "100"
  EXPECT_EQ(get("Cam_get_light_source"), 1);       // "Daylight"
  EXPECT_EQ(get("Cam_get_resolution"), 9);         // "1600x1200" = "1600x1200 Norm"
  EXPECT_EQ(get("Cam_get_focus"), 1);              // "Auto": "Normal", read as its position
  EXPECT_EQ(get("Cam_get_sharpness"), 3);          // "Hard"
  EXPECT_EQ(get("Cam_get_beep_mode"), 1);          // "On", at the position of "Low"
  EXPECT_EQ(get("Cam_get_compression"), 1);        // "Fine", the second choice
  struct Case {
    const char *set_op, *get_op;
    int32_t code, read_back;
  };
  const std::vector<Case> cases = {
      {"Cam_set_flash_mode", "Cam_get_flash_mode", 3, 3},                // "Red-eye", by position
      {"Cam_set_flash_mode", "Cam_get_flash_mode", 5, 1},                // slow bits dropped: "On"
      {"Cam_set_iso_speed_ratings", "Cam_get_iso_speed_ratings", 0, 0},  // "Auto"
      {"Cam_set_light_source", "Cam_get_light_source", 2, 2},            // "Cloudy", by position
      {"Cam_set_light_source", "Cam_get_light_source", 6, 6},            // "Preset", by position
      {"Cam_set_resolution", "Cam_get_resolution", 3, 2},                // "2048x1536"
      {"Cam_set_resolution", "Cam_get_resolution", 33, 1},               // "640x480"
      {"Cam_set_focus", "Cam_get_focus", 3, 2},                          // "Infinity", at 2
      {"Cam_set_focus", "Cam_get_focus", 1, 0},                          // "Macro", at 0
      {"Cam_set_beep_mode", "Cam_get_beep_mode", 0, 0},                  // "Off"
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set(c.set_op, c.code), 0) << c.set_op << " " << c.code;
    EXPECT_EQ(get(c.get_op), c.read_back) << c.set_op << " " << c.code;
  }
  // Codes without a choice, and settings the camera lacks, fail and change nothing.
  EXPECT_LT(set("Cam_set_beep_mode", 2), 0);
  EXPECT_EQ(get("Cam_get_beep_mode"), 0);
  EXPECT_LT(set("Cam_set_resolution", 7), 0);  // "1280x960 Norm": the camera has no 1280x960
  EXPECT_LT(set("Cam_set_audio", 1), 0);
  EXPECT_LT(get("Cam_get_audio"), 0);
  EXPECT_LT(set("Cam_set_color_mode", 1), 0);
  Scenario("without=flashmode,zoom\n");
  EXPECT_LT(get("Cam_get_flash_mode"), 0);
  EXPECT_LT(set("Cam_set_flash_mode", 1), 0);
  int32_t record[2] = {-1, -1};
  EXPECT_LT(Op<int32_t(int32_t*)>("Cam_get_focal_length")(record), 0);
  EXPECT_EQ(record[0], -1);
}

TEST_F(TestCameraTest, ZoomMapsTheFocalLengthScaleOntoTheZoomRange) {
  Connect();
  int32_t record[2] = {0, 0};
  auto get = Op<int32_t(int32_t*)>("Cam_get_focal_length");
  auto set = Op<int32_t(int32_t*)>("Cam_set_focal_length");
  EXPECT_EQ(get(record), 0);
  EXPECT_EQ(record[0], 100);  // 50 on the range 24..120
  EXPECT_EQ(record[1], 50);
  for (auto [zoom, read_back] :
       std::vector<std::pair<int32_t, int32_t>>{{195, 195}, {65, 65}, {130, 130}, {300, 195}}) {
    int32_t wanted[2] = {zoom, 0};
    EXPECT_EQ(set(wanted), 0) << zoom;
    EXPECT_EQ(get(record), 0);
    EXPECT_EQ(record[0], read_back) << zoom;
  }
}

TEST_F(TestCameraTest, OperationsWithoutACounterpartFailAndErrorTellsTheLastFailure) {
  Connect();
  std::vector<char> scratch(1024);
  EXPECT_EQ(Op<int32_t(void*)>("Cam_get_color_bal")(scratch.data()), -6);
  EXPECT_EQ(Call("Cam_error"), -6);
  for (const char* op : {"Cam_get_cgain", "Cam_get_datablock_size", "Cam_get_special_function",
                         "Cam_get_digital_zoom"}) {
    EXPECT_LT(Call(op), 0) << op;
  }
  EXPECT_EQ(Count(), 4);
  EXPECT_EQ(Call("Cam_error"), 0);
}

TEST_F(TestCameraTest, UnloadingWithACameraOpenNeitherHangsNorCrashes) {
  ::setenv("VELTROP_GPHOTO_PORT", ("disk:" + card_.string()).c_str(), 1);
  ::setenv("VELTROP_GPHOTO_MODEL", testcam::kModel, 1);
  ExpectUnloadingWithACameraOpenEnds(4);
}

TEST_F(TestCameraTest, ResetClosesTheCamera) {
  Connect();
  EXPECT_EQ(Count(), 4);
  EXPECT_EQ(Call("Cam_reset_dll"), 0);
  EXPECT_LT(Count(), 0);
}

}  // namespace
}  // namespace veltrop::gphoto
