// The camera library over libgphoto2's own PTP driver, against the simulated PTP/IP camera
// (testing/ptpip) on a loopback address of the test's own (port "ptpip:127.0.x.y", model
// "PTP/IP Camera"), and the gphoto2 command-line client against the same camera.
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <map>
#include <thread>

#include <gphoto2/gphoto2-result.h>

#include "camera/operations.h"
#include "gphoto/library_fixture.h"
#include "testing/driver_leaks.h"
#include "testing/ptpip/camera_process.h"
#include "testing/ptpip/camera_state.h"

namespace veltrop::gphoto {
namespace {

using ptpip::CameraProcess;

constexpr char kBig[] = "DCIM/100SIMUL/IMG_0002.JPG";  // over 1 MiB: read in parts

class PtpIpTest : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    std::vector<std::string> args = {"--empty"};
    for (const std::string& file : std::vector<std::string>{
             "1:DCIM/100SIMUL/IMG_0001.JPG:184320", std::string("1:") + kBig + ":3145851",
             "1:DCIM/101SIMUL/IMG_0003.JPG:42000", "2:DCIM/100SIMUL/IMG_0001.JPG:9000"}) {
      args.insert(args.end(), {"--fault", "file=" + file});
    }
    camera_ = std::make_unique<CameraProcess>(PTPIP_CAMERA, args);
    ASSERT_TRUE(camera_->ok());
    ::setenv("CAMLIBS", PTP_DRIVER_DIR, 1);
    ::setenv("IOLIBS", PTPIP_IOLIBS_DIR, 1);
    ::setenv("VELTROP_GPHOTO_PORT", camera_->port().c_str(), 1);
    ::setenv("VELTROP_GPHOTO_MODEL", "PTP/IP Camera", 1);
  }
  void Reconnect() {
    Call("Cam_reset_dll");
    ASSERT_EQ(Op<int32_t(int32_t)>("Cam_set_port")(160), 160);
  }
  void Connect() {
    Load();
    ASSERT_EQ(Op<int32_t(int32_t)>("Cam_set_port")(160), 160);
  }
  int32_t Call(const char* name) { return Op<int32_t()>(name)(); }
  int32_t Count() { return Call("Cam_get_picture_count"); }
  // A control command to the camera, and its answer.
  std::string Camera(const std::string& command) {
    const std::optional<std::string> answer = camera_->Send(command);
    EXPECT_TRUE(answer) << command << ": " << camera_->error();
    return answer.value_or("");
  }
  std::vector<char> Content(int card, const std::string& path) {
    const auto file = root_ / "content";
    Camera("save=" + std::to_string(card) + ":" + path + ":" + file.string());
    return Read(file);
  }
  size_t Asked(const std::string& operation) { return std::stoul(Camera("count=" + operation)); }

  std::unique_ptr<CameraProcess> camera_;
};

TEST_F(PtpIpTest, IdentityBatteryAndStorageComeFromTheCamera) {
  Connect();
  std::vector<char> id(128, '#');
  EXPECT_EQ(Op<int32_t(char*)>("Cam_get_id")(id.data()), 0);
  EXPECT_STREQ(id.data(), "PTP/IP Camera");
  const std::vector<std::pair<const char*, const char*>> texts = {
      {"Cam_get_maker", ptpip::kMaker},
      {"Cam_get_cam_type", ptpip::kModel},
      {"Cam_get_version", ptpip::kDeviceVersion},
      {"Cam_get_serial_no", ptpip::kSerialNumber}};
  for (auto [operation, want] : texts) {
    std::vector<char> text(256, '#');
    EXPECT_EQ(Op<int32_t(char*)>(operation)(text.data()), 0) << operation;
    EXPECT_STREQ(text.data(), want) << operation;
  }
  EXPECT_EQ(Call("Cam_get_battery_status"), 87);
  std::vector<int32_t> memory(23, -5);
  EXPECT_EQ(Op<int32_t(int32_t*)>("Cam_get_memory_info")(memory.data()), 0);
  EXPECT_EQ(memory[18], int32_t((ptpip::kCard1FreeBytes + ptpip::kCard2FreeBytes) / 1024));
  EXPECT_EQ(Call("Cam_get_remaining_count"),
            int32_t(ptpip::kCard1FreeImages + ptpip::kCard2FreeImages));
}

// The PTP/IP driver keeps an id of its own in libgphoto2's settings: they go into the test's home,
// never into the user's.
TEST_F(PtpIpTest, LibgphotoKeepsItsSettingsInTheTestsOwnHome) {
  Connect();
  EXPECT_TRUE(std::filesystem::exists(root_ / "home" / ".gphoto" / "settings"));
}

TEST_F(PtpIpTest, TheBatteryLevelIsReadAfreshEachTime) {
  Connect();
  EXPECT_EQ(Call("Cam_get_battery_status"), 87);
  Camera("battery=42");
  EXPECT_EQ(Call("Cam_get_battery_status"), 42);
  Camera("battery=41");
  EXPECT_EQ(Count(), 4);  // the count takes in the camera's events too
  EXPECT_EQ(Call("Cam_get_battery_status"), 41);
}

TEST_F(PtpIpTest, BothCardsAreListedAndEveryPictureDownloadsByteForByte) {
  Connect();
  ASSERT_EQ(Count(), 4);
  const std::vector<std::tuple<std::string, int, std::string>> pictures = {
      {"IMG_0001.JPG", 1, "DCIM/100SIMUL/IMG_0001.JPG"},
      {"IMG_0002.JPG", 1, kBig},
      {"IMG_0003.JPG", 1, "DCIM/101SIMUL/IMG_0003.JPG"},
      {"IMG_0001~1.JPG", 2, "DCIM/100SIMUL/IMG_0001.JPG"}};
  for (int32_t i = 1; i <= 4; ++i) {
    const auto& [name, card, path] = pictures[i - 1];
    EXPECT_EQ(Name(i), name);
    const std::vector<char> want = Content(card, path);
    EXPECT_EQ(Op<int32_t(int32_t)>("Cam_get_picture_size")(i), int32_t(want.size())) << name;
    const auto to = root_ / ("got" + std::to_string(i));
    EXPECT_EQ(Download(i, to), 0) << name;
    EXPECT_EQ(Read(to), want) << name;
  }
  EXPECT_GT(Asked("GetPartialObject"), 1u);  // the big one came in parts
  // Into memory, as the program reads a picture whole.
  std::vector<char> buffer(9000);
  EXPECT_EQ(Op<int32_t(void*, int32_t)>("Cam_get_picture_buffer")(buffer.data(), 4), 0);
  EXPECT_EQ(buffer, Content(2, "DCIM/100SIMUL/IMG_0001.JPG"));
}

TEST_F(PtpIpTest, EraseDeletesExactlyTheListedFilesOnBothCards) {
  Connect();
  ASSERT_EQ(Count(), 4);
  Camera("file=1:DCIM/100SIMUL/IMG_0009.JPG:100");  // after the listing
  EXPECT_EQ(Call("Cam_erase_all"), 0);
  EXPECT_EQ(Camera("files"), "1:DCIM/100SIMUL/IMG_0009.JPG");
}

// libgphoto2 answers success when the camera refuses a deletion: the erase lists the card again
// and fails, telling how many stayed.
TEST_F(PtpIpTest, ARefusedDeleteFailsTheEraseAndTellsHowManyStayed) {
  for (const char* response :
       {"ObjectWriteProtected", "AccessDenied", "GeneralError", "DeviceBusy"}) {
    SCOPED_TRACE(response);
    Camera(std::string("delete=") + response + ":DCIM/100SIMUL/IMG_0002.JPG");
    if (library_ == nullptr) Load();
    ASSERT_EQ(Op<int32_t(int32_t)>("Cam_set_port")(160), 160);
    ASSERT_EQ(Count(), 4 - (response != std::string("ObjectWriteProtected")) * 3);
    EXPECT_EQ(Call("Cam_erase_all"), camera_api::kEraseStayedBase - 1);
    EXPECT_EQ(Camera("files"), "1:DCIM/100SIMUL/IMG_0002.JPG");
    ASSERT_EQ(Count(), 1);  // and the next count still lists it
    EXPECT_EQ(Name(1), "IMG_0002.JPG");
    Call("Cam_reset_dll");
  }
  // Refused no more: the erase succeeds.
  Camera("delete=OK");
  Reconnect();
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Call("Cam_erase_all"), 0);
  EXPECT_EQ(Camera("files"), "");
}

TEST_F(PtpIpTest, BothFilesOfARawJpegCaptureAreListedAtTheNextCount) {
  Connect();
  ASSERT_EQ(Count(), 4);
  Camera("rawjpeg=1");
  EXPECT_EQ(Call("Cam_take_pic"), 0);
  ASSERT_EQ(Count(), 6);
  EXPECT_EQ(Name(3), "IMG_0003.JPG");
  EXPECT_EQ(Name(4), "IMG_0003.RAW");
  EXPECT_EQ(Op<int32_t(int32_t)>("Cam_get_picture_size")(4), 4 * 256 * 1024);
  Camera("shutter");  // and from the camera's own button
  EXPECT_EQ(Count(), 8);
}

TEST_F(PtpIpTest, TakePicCapturesOntoTheCardAndTheNextCountListsIt) {
  Connect();
  ASSERT_EQ(Count(), 4);
  EXPECT_EQ(Call("Cam_take_pic"), 0);
  EXPECT_EQ(Asked("InitiateCapture"), 1u);
  EXPECT_EQ(Content(1, "DCIM/100SIMUL/IMG_0003.JPG").size(), 256u * 1024);
  ASSERT_EQ(Count(), 5);
  EXPECT_EQ(Name(3), "IMG_0003.JPG");  // DCIM/100SIMUL, before DCIM/101SIMUL's IMG_0003
  EXPECT_EQ(Name(4), "IMG_0003~1.JPG");
}

TEST_F(PtpIpTest, APictureTakenWithTheCamerasButtonIsListedAtTheNextCount) {
  Connect();
  ASSERT_EQ(Count(), 4);
  Camera("shutter");
  ASSERT_EQ(Count(), 5);
  EXPECT_EQ(Name(3), "IMG_0003.JPG");
  EXPECT_EQ(Op<int32_t(int32_t)>("Cam_get_picture_size")(3), 256 * 1024);
}

// A wait for the camera's events ends with the files it announced (both of a RAW+JPEG pair),
// which the next count lists; with nothing announced it ends at its time-out with 0.
TEST_F(PtpIpTest, AWaitForEventsEndsWithTheFilesTheCameraAnnounced) {
  Connect();
  ASSERT_EQ(Count(), 4);
  const auto wait = Op<int32_t(int32_t)>("Veltrop_wait_event");
  EXPECT_EQ(wait(30), 0);
  Camera("rawjpeg=1");
  Camera("shutter");
  int32_t announced = 0;
  for (int i = 0; i < 5 && announced < 2; ++i) {
    const int32_t r = wait(1000);
    ASSERT_GE(r, 0);
    announced += r;
  }
  EXPECT_EQ(announced, 2);
  EXPECT_EQ(Count(), 6);
  EXPECT_EQ(wait(0), 0);
  // Cancelling a wait only ends it: the camera is not given up and connected again.
  const size_t sessions = std::stoul(Camera("sessions"));
  std::thread cancel([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Op<int32_t()>("Veltrop_cancel_call")();
  });
  EXPECT_EQ(wait(1000), 0);
  cancel.join();
  EXPECT_EQ(Count(), 6);
  EXPECT_EQ(std::stoul(Camera("sessions")), sessions);
}

TEST_F(PtpIpTest, ACameraWithoutPreviewRefusesItAndPictureZeroStaysEmpty) {
  Connect();
  EXPECT_LT(Call("Cam_take_preview"), 0);
  EXPECT_EQ(Op<int32_t(int32_t)>("Cam_get_picture_size")(0), 0);
  EXPECT_EQ(Count(), 4);  // the camera still answers
}

TEST_F(PtpIpTest, AFileOver2GiBIsLeftOutOfTheListingAndStaysOnTheCard) {
  Camera("file=1:DCIM/100SIMUL/MVI_0004.MOV:2200000000");
  Connect();
  ASSERT_EQ(Count(), 4);
  for (int32_t i = 1; i <= 4; ++i) EXPECT_NE(Name(i), "MVI_0004.MOV");
  // The listed pictures are erased; the erase tells that one file stayed.
  EXPECT_EQ(Call("Cam_erase_all"), 1);
  EXPECT_EQ(Camera("files"), "1:DCIM/100SIMUL/MVI_0004.MOV");
}

TEST_F(PtpIpTest, SettingsReachTheCamerasPropertiesThroughTheDriver) {
  Connect();
  EXPECT_EQ(Call("Cam_get_resolution"), 9);    // "1600x1200" = "1600x1200 Norm"
  EXPECT_EQ(Call("Cam_get_light_source"), 1);  // "Daylight"
  EXPECT_EQ(Call("Cam_get_compression"), 1);   // the second choice
  struct Case {
    const char *set_op, *get_op;
    int32_t code;
    const char* property;
    std::string value;  // on the camera afterwards
  };
  const std::vector<Case> cases = {
      {"Cam_set_resolution", "Cam_get_resolution", 2, "imagesize", "2048x1536"},
      {"Cam_set_resolution", "Cam_get_resolution", 1, "imagesize", "640x480"},
      {"Cam_set_light_source", "Cam_get_light_source", 3, "whitebalance", "6"},  // Tungsten
      {"Cam_set_light_source", "Cam_get_light_source", 4, "whitebalance", "5"},
      {"Cam_set_light_source", "Cam_get_light_source", 5, "whitebalance", "7"},  // Flash
      {"Cam_set_iso_speed_ratings", "Cam_get_iso_speed_ratings", 3, "iso", "400"},
      {"Cam_set_iso_speed_ratings", "Cam_get_iso_speed_ratings", 2, "iso", "200"},
      // The driver's own labels: "Automatic Flash", "Flash off", "Fill flash", ...
      {"Cam_set_flash_mode", "Cam_get_flash_mode", 1, "flashmode", "3"},         // On: fill flash
      {"Cam_set_flash_mode", "Cam_get_flash_mode", 2, "flashmode", "2"},         // Off
      {"Cam_set_flash_mode", "Cam_get_flash_mode", 0, "flashmode", "1"},         // Auto
      {"Cam_set_flash_mode", "Cam_get_flash_mode", 3, "flashmode", "4"},         // red-eye
      {"Cam_set_light_source", "Cam_get_light_source", 0, "whitebalance", "2"},  // Automatic
      {"Cam_set_light_source", "Cam_get_light_source", 6, "whitebalance", "1"},  // Manual
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Op<int32_t(int32_t)>(c.set_op)(c.code), 0) << c.set_op << " " << c.code;
    EXPECT_EQ(Camera(std::string("property=") + c.property), c.value) << c.set_op << " " << c.code;
    EXPECT_EQ(Call(c.get_op), c.code) << c.set_op << " " << c.code;
  }
  // A size the camera lacks, and settings a generic PTP camera has not, fail and change nothing;
  // so do rows the camera has no choice for (no auto ISO, no cloudy light), rather than take a
  // neighbour's choice.
  EXPECT_LT(Op<int32_t(int32_t)>("Cam_set_resolution")(7), 0);  // 1280x960
  EXPECT_EQ(Camera("property=imagesize"), "640x480");
  EXPECT_LT(Op<int32_t(int32_t)>("Cam_set_iso_speed_ratings")(0), 0);  // AUTO
  EXPECT_EQ(Camera("property=iso"), "200");
  EXPECT_LT(Op<int32_t(int32_t)>("Cam_set_light_source")(2), 0);  // Overcast
  EXPECT_EQ(Camera("property=whitebalance"), "1");
  // A choice no row names reads as nothing, not as a neighbour's row.
  ASSERT_EQ(Op<int32_t(int32_t)>("Cam_set_iso_speed_ratings")(1), 0);
  EXPECT_EQ(Call("Cam_get_iso_speed_ratings"), 1);  // 100, not AUTO
  for (const char* op : {"Cam_get_beep_mode", "Cam_get_color_mode", "Cam_get_sharpness"}) {
    EXPECT_LT(Call(op), 0) << op;
  }
}

// The focus box selects by position while the focus rows' values count from 1 ("Macro" 1,
// "Normal" 2, "Infinity" 3): each row sets the camera's focus mode by its value and reads back as
// its position, so the box shows the row that was set; a row the camera has no mode for
// (infinity) changes nothing.
TEST_F(PtpIpTest, EveryFocusRowSetsTheCamerasModeAndReadsBackAtItsPosition) {
  Connect();
  EXPECT_EQ(Call("Cam_get_focus"), 1);  // the camera starts in Automatic: "Normal"
  struct Case {
    int32_t code;      // the row's value, as FOCUS and the box send it
    const char* mode;  // the camera's FocusMode afterwards (1 Manual, 2 Automatic, 3 Macro)
    int32_t set;       // Cam_set_focus's result: 0, or below 0 for a refusal
    int32_t position;  // Cam_get_focus afterwards
  };
  const std::vector<Case> cases = {
      {1, "3", 0, 0},   // "Macro": Automatic Macro
      {2, "2", 0, 1},   // "Normal": Automatic
      {1, "3", 0, 0},   // and back
      {3, "3", -1, 0},  // "Infinity": the camera has none, nothing changes
      {0, "3", -1, 0},  // no row
      {4, "3", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const int32_t r = Op<int32_t(int32_t)>("Cam_set_focus")(c.code);
    if (c.set == 0) {
      EXPECT_EQ(r, 0);
    } else {
      EXPECT_LT(r, 0);
    }
    EXPECT_EQ(Camera("property=focusmode"), c.mode);
    EXPECT_EQ(Call("Cam_get_focus"), c.position);
  }
}

TEST_F(PtpIpTest, ZoomMovesTheFocalLengthOverItsRange) {
  Connect();
  int32_t record[2] = {0, 0};
  auto get = Op<int32_t(int32_t*)>("Cam_get_focal_length");
  auto set = Op<int32_t(int32_t*)>("Cam_set_focal_length");
  EXPECT_EQ(get(record), 0);
  EXPECT_EQ(record[0], 100);  // 50 mm on 24..120 mm
  EXPECT_EQ(record[1], 50);
  for (auto [zoom, millimetres] :
       std::vector<std::pair<int32_t, const char*>>{{195, "12000"}, {65, "2400"}, {130, "7200"}}) {
    int32_t wanted[2] = {zoom, 0};
    EXPECT_EQ(set(wanted), 0) << zoom;
    EXPECT_EQ(Camera("property=focallength"), millimetres) << zoom;
    EXPECT_EQ(get(record), 0);
    EXPECT_EQ(record[0], zoom);
  }
}

// The next call after a lost connection opens a new one by itself: no Cam_set_port in between.
TEST_F(PtpIpTest, AConnectionDroppedMidTransferFailsItAndTheNextCallReconnects) {
  Connect();
  ASSERT_EQ(Count(), 4);
  Camera("drop=GetPartialObject:30000");  // inside the first part
  EXPECT_LT(Download(2, root_ / "got"), 0);
  EXPECT_LT(std::filesystem::file_size(root_ / "got"), 3u * 1024 * 1024);
  EXPECT_EQ(Download(2, root_ / "got"), 0);
  EXPECT_EQ(Read(root_ / "got"), Content(1, kBig));
  EXPECT_EQ(Camera("sessions"), "2");
}

// The camera gone is noticed by a question that reaches it (libgphoto2's summary is answered
// from what it read at the start), so the call after its return reconnects. libgphoto2 writes to
// the dead socket without MSG_NOSIGNAL: the library keeps SIGPIPE from ending the process.
TEST_F(PtpIpTest, ACameraGoneAndBackIsReachedAgainByTheNextCall) {
  std::signal(SIGPIPE, SIG_DFL);
  Connect();
  ASSERT_EQ(Count(), 4);
  Camera("gone");
  EXPECT_LT(Download(1, root_ / "got"), 0);
  EXPECT_LT(Download(1, root_ / "got"), 0);  // still gone: opening it again fails
  Camera("back");
  EXPECT_EQ(Download(1, root_ / "got"), 0);
  EXPECT_EQ(Read(root_ / "got"), Content(1, "DCIM/100SIMUL/IMG_0001.JPG"));
  EXPECT_EQ(Count(), 4);
}

// A connection that fails tells why in its result, one the program words for the user: an
// address libgphoto2 could not read (never handed to it), nothing reachable there, a camera
// that answers but refuses the session, a peer that speaks no PTP/IP; and a camera that goes
// away afterwards fails the next call as unreachable, not as a general error.
TEST_F(PtpIpTest, AConnectionThatFailsSaysWhyInItsResult) {
  SKIP_WHERE_THE_DRIVER_LEAKS();  // it does on a connection that fails in its init, too
  struct Case {
    const char* fault;  // staged on the camera, undone after
    const char* undo;
    std::string port;  // empty: the camera's own
    int32_t result;
  };
  const std::vector<Case> cases = {
      {nullptr, nullptr, "ptpip:127.0.0.300", GP_ERROR_UNKNOWN_PORT},
      {nullptr, nullptr, "ptpip:camera.local", GP_ERROR_UNKNOWN_PORT},
      {nullptr, nullptr, "ptpip:127.0.0.1:99999", GP_ERROR_UNKNOWN_PORT},
      {nullptr, nullptr, "ptpip:1.2.3", GP_ERROR_UNKNOWN_PORT},
      {"gone", "back", "", GP_ERROR_IO},
      {"refuse=OpenSession:AccessDenied", "refuse=OpenSession:OK", "", GP_ERROR_CAMERA_ERROR},
      {"refuse=GetDeviceInfo:GeneralError", "refuse=GetDeviceInfo:OK", "", GP_ERROR_CAMERA_ERROR},
      {"stranger=1", "stranger=0", "", GP_ERROR_CORRUPTED_DATA},
  };
  Load();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault != nullptr ? c.fault : c.port.c_str());
    if (c.fault != nullptr) Camera(c.fault);
    ::setenv("VELTROP_GPHOTO_PORT", c.port.empty() ? camera_->port().c_str() : c.port.c_str(), 1);
    EXPECT_EQ(Op<int32_t(int32_t)>("Cam_set_port")(160), c.result);
    EXPECT_EQ(Call("Cam_error"), c.result);
    Call("Cam_reset_dll");
    if (c.undo != nullptr) Camera(c.undo);
  }
  ::setenv("VELTROP_GPHOTO_PORT", camera_->port().c_str(), 1);
  ASSERT_EQ(Op<int32_t(int32_t)>("Cam_set_port")(160), 160);
  EXPECT_EQ(Count(), 4);
  Camera("gone");
  EXPECT_EQ(Download(1, root_ / "got"), GP_ERROR_IO);
  EXPECT_EQ(Download(1, root_ / "got"), GP_ERROR_IO);  // opening it again fails the same way
}

// libgphoto2's PTP/IP port closes descriptor 0 when it closes a camera; a socket that then gets
// descriptor 0 is one it cannot use. The library keeps descriptor 0 on /dev/null.
TEST_F(PtpIpTest, ConnectingAgainWorksAfterDescriptorZeroWasClosed) {
  ::close(0);
  Connect();
  ASSERT_EQ(Count(), 4);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(Call("Cam_reset_dll"), 0);
    ASSERT_EQ(Op<int32_t(int32_t)>("Cam_set_port")(160), 160) << i;
    EXPECT_EQ(Count(), 4) << i;
  }
  EXPECT_EQ(Camera("sessions"), "3");
}

// A camera that answers busy to a capture keeps libgphoto2 waiting for ever: the call is
// cancelled and interrupted, fails within the limit, and the next call reconnects and works.
TEST_F(PtpIpTest, ACaptureAnsweredBusyFailsWithinTheLimitAndTheNextCallWorks) {
  ::setenv("VELTROP_GPHOTO_TIMEOUT", "3", 1);
  Connect();
  ASSERT_EQ(Count(), 4);
  Camera("busy=InitiateCapture");
  EXPECT_EQ(Call("Cam_take_pic"), GP_ERROR_TIMEOUT);
  Camera("busy=InitiateCapture:0");
  EXPECT_EQ(Count(), 4);
  EXPECT_EQ(Call("Cam_take_pic"), 0);
  EXPECT_EQ(Count(), 5);
  EXPECT_EQ(Camera("sessions"), "2");
}

// A body that answers busy to everything for a second after each shot, while it writes its card:
// two captures half a second apart take two pictures, neither reported refused.
TEST_F(PtpIpTest, TwoCapturesOnABodyBusyAfterEachShotTakeTwoPictures) {
  SKIP_WHERE_THE_DRIVER_LEAKS();
  Connect();
  ASSERT_EQ(Count(), 4);
  Camera("busy_after_capture=1000");
  EXPECT_EQ(Call("Cam_take_pic"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(Call("Cam_take_pic"), 0);
  EXPECT_EQ(Asked("InitiateCapture"), 2u);
  ASSERT_EQ(Count(), 6);
  EXPECT_EQ(Name(3), "IMG_0003.JPG");
  EXPECT_EQ(Name(4), "IMG_0004.JPG");
}

// Every picture arrives in parts that each come well within the time limit, however slow the
// link, and a copy is complete only when it holds the whole file: a camera that announces less
// than the file holds, or more, fails the transfer (the card is then kept) rather than give a
// short copy.
TEST_F(PtpIpTest, APictureIsCopiedWholeOverASlowLinkAndNeverCutShort) {
  SKIP_WHERE_THE_DRIVER_LEAKS();
  ::setenv("VELTROP_GPHOTO_TIMEOUT", "2", 1);
  struct Case {
    const char* name;
    uint64_t size, announced, rate;
    bool whole;  // the copy succeeds, byte for byte
  };
  constexpr uint64_t kMiB = 1 << 20;
  const std::vector<Case> cases = {
      {"A.JPG", 3 * kMiB, 3 * kMiB, 0, true},
      {"B.JPG", kMiB + 1, kMiB + 1, 512 * 1024, true},  // 1 MiB at once would take 2 s
      {"C.JPG", 40000, 40000, 512 * 1024, true},
      {"D.JPG", 3 * kMiB, 2 * kMiB, 0, false},      // read in parts up to the announced size
      {"E.JPG", 3 * kMiB, 2 * kMiB - 1, 0, false},  // not at a part's border
      {"F.JPG", 3000, 2000, 0, false},              // small enough to be read whole
      {"G.JPG", 2 * kMiB, 2 * kMiB + 100, 0, false},
      {"H.JPG", 3000, 3500, 0, false},
  };
  for (const Case& c : cases) {
    const std::string path = std::string("DCIM/102SIMUL/") + c.name;
    Camera("file=1:" + path + ":" + std::to_string(c.size));
    Camera("announce=1:" + path + ":" + std::to_string(c.announced));
  }
  Connect();
  ASSERT_EQ(Count(), 4 + int32_t(cases.size()));
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const int32_t index = 4 + int32_t(i);  // after DCIM/100SIMUL and 101SIMUL
    ASSERT_EQ(Name(index), c.name);
    Camera("rate=" + std::to_string(c.rate));
    const auto to = root_ / "got";
    if (c.whole) {
      EXPECT_EQ(Download(index, to), 0);
      EXPECT_EQ(Read(to), Content(1, std::string("DCIM/102SIMUL/") + c.name));
    } else {
      EXPECT_LT(Download(index, to), 0);
    }
  }
}

// Busy answers for a moment (a camera still writing its card) are asked again.
TEST_F(PtpIpTest, BusyAnswersForAMomentAreRetried) {
  SKIP_WHERE_THE_DRIVER_LEAKS();
  Connect();
  ASSERT_EQ(Count(), 4);
  Camera("busy=GetPartialObject:2");
  EXPECT_EQ(Download(2, root_ / "got"), 0);
  EXPECT_EQ(Read(root_ / "got"), Content(1, kBig));
  // In the middle of the file: it is read again from its start.
  Camera("busy=GetPartialObject:1:2");
  EXPECT_EQ(Download(2, root_ / "got"), 0);
  EXPECT_EQ(Read(root_ / "got"), Content(1, kBig));
  EXPECT_EQ(Camera("sessions"), "1");
}

TEST_F(PtpIpTest, AStorageReadAnsweredBusyIsAskedAgain) {
  SKIP_WHERE_THE_DRIVER_LEAKS();
  Connect();
  Camera("busy=GetStorageInfo:2");
  std::vector<int32_t> memory(23);
  EXPECT_EQ(Op<int32_t(int32_t*)>("Cam_get_memory_info")(memory.data()), 0);
  EXPECT_EQ(Camera("sessions"), "1");
}

// libgphoto2's PTP driver makes a setting it could not read for a busy answer a missing one
// (-6); its log tells the busy answer, and the read is asked again.
TEST_F(PtpIpTest, ASettingReadAnsweredBusyIsAskedAgain) {
  SKIP_WHERE_THE_DRIVER_LEAKS();
  Connect();
  Camera("busy=GetDevicePropDesc:3");
  EXPECT_EQ(Call("Cam_get_battery_status"), 87);
  EXPECT_EQ(Camera("sessions"), "1");
}

// An answer slower than libgphoto2 waits on PTP/IP: the call fails, and the late answer is not
// taken for the next request's: the next call reconnects.
TEST_F(PtpIpTest, AnAnswerTooSlowForLibgphoto2FailsThatCallAndTheNextOneReconnects) {
  ::setenv("VELTROP_GPHOTO_TIMEOUT", "10", 1);
  Connect();
  ASSERT_EQ(Count(), 4);
  Camera("delay=GetPartialObject:4000");  // picture 1 comes in parts
  EXPECT_LT(Download(1, root_ / "got"), 0);
  Camera("delay=GetPartialObject:0");
  EXPECT_EQ(Download(1, root_ / "got"), 0);
  EXPECT_EQ(Read(root_ / "got"), Content(1, "DCIM/100SIMUL/IMG_0001.JPG"));
  EXPECT_EQ(Download(3, root_ / "got"), 0);
  EXPECT_EQ(Read(root_ / "got"), Content(1, "DCIM/101SIMUL/IMG_0003.JPG"));
}

// Closing the camera (as the program does when its window closes) during a download cancels the
// transfer at its next block; the failed call leaves the card as it was.
TEST_F(PtpIpTest, ResetFromAnotherThreadCancelsTheTransferInProgress) {
  Connect();
  ASSERT_EQ(Count(), 4);
  Camera("rate=200000");  // 3 MiB take some 15 s
  const auto to = root_ / "got";
  std::atomic<int32_t> result{1};
  std::thread download([&] { result = Download(2, to); });
  while (!std::filesystem::exists(to) || std::filesystem::file_size(to) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(Call("Cam_reset_dll"), 0);
  download.join();
  EXPECT_EQ(result, GP_ERROR_CANCEL);
  EXPECT_LT(std::filesystem::file_size(to), 3u * 1024 * 1024);
  Camera("rate=0");
  const std::string files = Camera("files");
  EXPECT_EQ(std::count(files.begin(), files.end(), ','), 3) << files;
  ASSERT_EQ(Op<int32_t(int32_t)>("Cam_set_port")(160), 160);
  EXPECT_EQ(Count(), 4);
}

TEST_F(PtpIpTest, UnloadingWithACameraOpenNeitherHangsNorCrashes) {
  ExpectUnloadingWithACameraOpenEnds(4);
  EXPECT_EQ(Camera("sessions"), "1");
}

// The gphoto2 command-line client against the same camera: what libgphoto2's PTP driver makes
// of the simulator, without our library.
class PtpIpCommandLineTest : public PtpIpTest {
 protected:
  // Runs gphoto2 with `args` in the test's folder; its output and exit status.
  std::pair<std::string, int> Gphoto2(const std::string& args) {
    const std::string command = "cd '" + root_.string() + "' && HOME='" + root_.string() +
                                "' gphoto2 --port " + camera_->port() +
                                " --camera 'PTP/IP Camera' " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return {"", -1};
    std::string out;
    std::array<char, 4096> block;
    for (size_t n; (n = std::fread(block.data(), 1, block.size(), pipe)) > 0;)
      out.append(block.data(), n);
    const int status = ::pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  }
};

TEST_F(PtpIpCommandLineTest, Gphoto2SummarisesListsAndDownloadsTheSimulatedCamera) {
  auto [summary, status] = Gphoto2("--summary");
  ASSERT_EQ(status, 0) << summary;
  EXPECT_NE(summary.find(std::string("Manufacturer: ") + ptpip::kMaker), std::string::npos);
  EXPECT_NE(summary.find(std::string("Model: ") + ptpip::kModel), std::string::npos);
  EXPECT_NE(summary.find("store_00020001"), std::string::npos);

  auto [listing, listed] = Gphoto2("--list-files");
  ASSERT_EQ(listed, 0) << listing;
  for (const char* line : {"There are 2 files in folder '/store_00010001/DCIM/100SIMUL'",
                           "There is 1 file in folder '/store_00010001/DCIM/101SIMUL'",
                           "There is 1 file in folder '/store_00020001/DCIM/100SIMUL'"}) {
    EXPECT_NE(listing.find(line), std::string::npos) << line << "\n" << listing;
  }

  auto [got, downloaded] = Gphoto2("--get-all-files --filename 'got/%n-%f.%C'");
  ASSERT_EQ(downloaded, 0) << got;
  const std::map<std::string, std::pair<int, std::string>> files = {
      {"1-IMG_0001.JPG", {1, "DCIM/100SIMUL/IMG_0001.JPG"}},
      {"2-IMG_0002.JPG", {1, kBig}},
      {"3-IMG_0003.JPG", {1, "DCIM/101SIMUL/IMG_0003.JPG"}},
      {"4-IMG_0001.JPG", {2, "DCIM/100SIMUL/IMG_0001.JPG"}}};
  for (const auto& [name, where] : files) {
    EXPECT_EQ(Read(root_ / "got" / name), Content(where.first, where.second)) << name;
  }
}

}  // namespace
}  // namespace veltrop::gphoto
