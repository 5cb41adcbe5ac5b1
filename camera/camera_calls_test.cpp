/*
 * Runs the camera wrappers against the simulated library (camsim) and checks what each call
 * returns, what it leaves in the state cache and status word, and which library operations it
 * caused. A test sets the simulator's answers, puts marker values in the cache, makes the call and
 * compares. The simulator's settings and call log are global, so the loops reset them on every
 * pass before touching the cache. One table covers the wrappers with simple rules; Connect,
 * TakePic, SetFlashMode and RefreshAll have tests of their own, and the last tests check that
 * ReadPicture keeps other threads out between its two library calls.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_test_support.h"
#include "camsim/camsim.h"

namespace veltrop {
namespace {

using testing_support::CallNames;
using testing_support::CallsOf;
using testing_support::ChangeState;
using WrapperTest = testing_support::CameraTest;

// No simulated answer here equals this number, so finding it after a call proves that the wrapper
// left the status alone.
constexpr int32_t kUntouchedStatus = 12345;
// Negated, it also serves as the positive error code 7 for wrappers that accept only 0.
constexpr int32_t kFailure = -7;

// Values the cache holds before each call, so that an unchanged member is visible.
void Prefill(CCamera& camera) {
  // Works on a copy and stores it back whole, so members not set below, cam_type_text among them,
  // keep what the previous call left.
  CameraState state = camera.State();
  for (int32_t* member :
       {&state.focus, &state.iso_speed, &state.special_function, &state.sharpness,
        &state.resolution, &state.memory_left, &state.light_source, &state.flash_mode,
        &state.compression, &state.color_mode, &state.beep_mode, &state.battery, &state.audio}) {
    *member = -100;
  }
  // The two counts differ from each other and from the simulator's 12 and 88, so a swapped,
  // skipped or unexpected read shows up.
  state.picture_count = 33;
  state.remaining_count = 44;
  state.status = kUntouchedStatus;
  state.id_text = "old id";
  state.version_text = "old version";
  state.maker_text = "old maker";
  state.serial_text = "old serial";
  camera.cache().SetStateForTesting(state);
  // The focal-length record is reached through the cache itself and is not part of CameraState, so
  // it needs its own marker.
  camera.cache().FocalLength() = FocalLengthRecord{{-100, -100}};
}

std::string Str(int32_t value) { return std::to_string(value); }

// What one call should leave behind, with the returned value and the cached member both written as
// text so that number and string wrappers fit one table. A cache of "-" marks a wrapper with no
// cached member to look at.
struct Outcome {
  std::string returned;
  std::string cache;
  std::optional<int32_t> status;  // nullopt: unchanged
};

// One row of the table: `call` runs the wrapper, and `cache` reads back the member it may change,
// which makes sense only after `call` has run.
struct WrapperCase {
  const char* wrapper;
  const char* op;  // the library operation, failed with kFailure for the second outcome
  std::function<std::string(CCamera&)> call;
  std::function<std::string(CCamera&)> cache;
  Outcome success;
  Outcome failure;
  std::vector<int32_t> args;  // what the library is handed
  // Only 0 is success: a positive result fails like a negative one (returned, cache and status
  // as in `failure`, with the positive code in place of kFailure).
  bool only_zero_succeeds = false;
};

// Each row runs with a successful answer, then with -7, and with +7 too if only 0 counts as
// success. The rules differ between wrappers that look alike, so a change made to one of them
// should alter just its own row.
TEST_F(WrapperTest, EachWrapperKeepsItsOwnCacheStatusAndReturnRule) {
  auto none = [](CCamera&) { return std::string("-"); };
  // This record and the buffers below are captured by reference in the table's lambdas, so they
  // must live until the loop has ended.
  FocalLengthRecord wanted{{120, 5}};
  char name[CameraCalls::kFileNameSize];
  char info[CameraCalls::kPictureInfoSize];
  std::vector<char> picture;
  // Stored pictures are numbered from 1, picture 0 being the preview, so the first entry of the
  // list is the picture the rows below ask for as 1.
  const int32_t picture_size = static_cast<int32_t>(camsim::Pictures().at(0).bytes.size());
  std::FILE* sink = std::tmpfile();
  ASSERT_NE(sink, nullptr);
  // The descriptor still belongs to `sink`, which therefore stays open until the last row has run.
  const int sink_fd = ::fileno(sink);

  // Rows read: wrapper, operation, call, cache, then {returned, cached, status} for success and
  // for failure, then the arguments. Some rules are easy to break by tidying: a failed
  // GetPictureCount caches -7 but returns -1 and sets the status to -1; GetColorMode puts even a
  // good reading of 2 in the status; GetAudio ends with status 5, the simulated error value,
  // whether or not get_audio failed; SetLightSource caches 4 even when refused, while SetFocus
  // caches nothing even when accepted.
  const std::vector<WrapperCase> cases = {
      {"Error",
       "error",
       [](CCamera& c) { return Str(c.calls().Error()); },
       none,
       {"5", "-", 5},
       {"-7", "-", -7},
       {}},
      {"GetAudio",
       "get_audio",
       [](CCamera& c) { return Str(c.calls().GetAudio()); },
       [](CCamera& c) { return Str(c.State().audio); },
       {"2", "2", 5},
       {"-7", "-7", 5},
       {}},
      {"GetBatteryStatus",
       "get_battery_status",
       [](CCamera& c) { return Str(c.calls().GetBatteryStatus()); },
       [](CCamera& c) { return Str(c.State().battery); },
       {"87", "87", {}},
       {"-7", "-7", {}},
       {}},
      {"GetBeepMode",
       "get_beep_mode",
       [](CCamera& c) { return Str(c.calls().GetBeepMode()); },
       [](CCamera& c) { return Str(c.State().beep_mode); },
       {"1", "1", {}},
       {"-7", "-7", -7},
       {}},
      {"GetCamType",
       "get_cam_type",
       [](CCamera& c) { return c.calls().GetCamType(); },
       [](CCamera& c) { return c.State().cam_type_text; },
       {"Type X", "Type X", 0},
       {"UNKNOWN", "UNKNOWN", -7},
       {}},
      {"GetCgain",
       "get_cgain",
       [](CCamera& c) { return Str(c.calls().GetCgain()); },
       none,
       {"128", "-", {}},
       {"-7", "-", {}},
       {}},
      {"GetColorBal",
       "get_color_bal",
       [](CCamera& c) { return Str(c.calls().GetColorBal()); },
       none,
       {"0", "-", 0},
       {"-7", "-", -7},
       {}},
      {"GetColorMode",
       "get_color_mode",
       [](CCamera& c) { return Str(c.calls().GetColorMode()); },
       [](CCamera& c) { return Str(c.State().color_mode); },
       {"2", "2", 2},
       {"-7", "-7", -7},
       {}},
      {"GetCompression",
       "get_compression",
       [](CCamera& c) { return Str(c.calls().GetCompression()); },
       [](CCamera& c) { return Str(c.State().compression); },
       {"1", "1", 0},
       {"-7", "-7", -7},
       {}},
      {"GetDatablockSize",
       "get_datablock_size",
       [](CCamera& c) { return Str(c.calls().GetDatablockSize()); },
       none,
       {"4096", "-", {}},
       {"-7", "-", {}},
       {}},
      {"GetDigitalZoom",
       "get_digital_zoom",
       [](CCamera& c) { return Str(c.calls().GetDigitalZoom()); },
       none,
       {"3", "-", {}},
       {"-7", "-", {}},
       {}},
      {"GetFlashMode",
       "get_flash_mode",
       [](CCamera& c) { return Str(c.calls().GetFlashMode()); },
       [](CCamera& c) { return Str(c.State().flash_mode); },
       {"9", "9", 0},
       {"-7", "-7", -7},
       {}},
      {"GetFocalLength",
       "get_focal_length",
       [](CCamera& c) { return Str(c.calls().GetFocalLength()); },
       [](CCamera& c) {
         // Shows both words, so a read that fills only the first is caught: success gives 100/42,
         // and a failure must leave -100/-100.
         return Str(c.cache().FocalLength().words[0]) + "/" + Str(c.cache().FocalLength().words[1]);
       },
       {"0", "100/42", 0},
       {"-7", "-100/-100", -7},
       {}},
      {"GetFocus",
       "get_focus",
       [](CCamera& c) { return Str(c.calls().GetFocus()); },
       [](CCamera& c) { return Str(c.State().focus); },
       {"3", "3", 0},
       {"-7", "-7", -7},
       {}},
      {"GetId",
       "get_id",
       [](CCamera& c) { return Str(c.calls().GetId()); },
       [](CCamera& c) { return c.State().id_text; },
       {"0", "ID-9", {}},
       {"-7", "UNKNOWN", {}},
       {},
       true},
      {"GetIsoSpeedRatings",
       "get_iso_speed_ratings",
       [](CCamera& c) { return Str(c.calls().GetIsoSpeedRatings()); },
       [](CCamera& c) { return Str(c.State().iso_speed); },
       {"2", "2", 0},
       {"-7", "-7", -1},
       {}},
      {"GetLightSource",
       "get_light_source",
       [](CCamera& c) { return Str(c.calls().GetLightSource()); },
       [](CCamera& c) { return Str(c.State().light_source); },
       {"0", "3", 0},
       {"-7", "-7", -7},
       {}},
      {"GetMaker",
       "get_maker",
       [](CCamera& c) { return Str(c.calls().GetMaker()); },
       [](CCamera& c) { return c.State().maker_text; },
       {"0", "Maker M", 0},
       {"-7", "old maker", -7},
       {}},
      {"GetMemoryInfo",
       "get_memory_info",
       [](CCamera& c) { return Str(c.calls().GetMemoryInfo()); },
       [](CCamera& c) { return Str(c.State().memory_left); },
       {"0", "6144", 0},
       {"-7", "0", -7},
       {},
       true},
      {"GetPictureCount",
       "get_picture_count",
       [](CCamera& c) { return Str(c.calls().GetPictureCount()); },
       [](CCamera& c) { return Str(c.State().picture_count); },
       {"0", "12", 0},
       {"-1", "-7", -1},
       {}},
      {"GetRemainingCount",
       "get_remaining_count",
       [](CCamera& c) { return Str(c.calls().GetRemainingCount()); },
       [](CCamera& c) { return Str(c.State().remaining_count); },
       {"0", "88", 0},
       {"-1", "-7", -1},
       {}},
      {"GetResolution",
       "get_resolution",
       [](CCamera& c) { return Str(c.calls().GetResolution()); },
       [](CCamera& c) { return Str(c.State().resolution); },
       {"0", "2", {}},
       {"-7", "-7", -7},
       {}},
      {"GetSerialNo",
       "get_serial_no",
       [](CCamera& c) { return c.calls().GetSerialNo(); },
       [](CCamera& c) { return c.State().serial_text; },
       {"SN-1", "SN-1", 0},
       {"old serial", "old serial", -7},
       {}},
      {"GetSharpness",
       "get_sharpness",
       [](CCamera& c) { return Str(c.calls().GetSharpness()); },
       [](CCamera& c) { return Str(c.State().sharpness); },
       {"2", "2", 0},
       {"-7", "-7", -7},
       {}},
      {"GetSpecialFunction",
       "get_special_function",
       [](CCamera& c) { return Str(c.calls().GetSpecialFunction()); },
       [](CCamera& c) { return Str(c.State().special_function); },
       {"1", "1", 0},
       {"-7", "-7", -7},
       {}},
      {"GetVersion",
       "get_version",
       [](CCamera& c) { return Str(c.calls().GetVersion()); },
       [](CCamera& c) { return c.State().version_text; },
       {"0", "v9", 0},
       {"-7", "old version", -7},
       {}},
      {"GetPictureSize",
       "get_picture_size",
       [](CCamera& c) { return Str(c.calls().GetPictureSize(1)); },
       none,
       {Str(picture_size), "-", {}},
       {"-7", "-", {}},
       {1}},
      {"GetPictureBuffer",
       "get_picture_buffer",
       [&](CCamera& c) {
         // The buffer must hold exactly the picture's size, and it is filled with zeros again
         // before each call.
         picture.assign(static_cast<size_t>(picture_size), '\0');
         return Str(c.calls().GetPictureBuffer(1, picture.data()));
       },
       none,
       {"0", "-", {}},
       {"-7", "-", {}},
       {1}},
      {"GetPictureFile",
       "get_picture_file",
       [&](CCamera& c) { return Str(c.calls().GetPictureFile(1, sink_fd)); },
       none,
       {"0", "-", {}},
       {"-7", "-", {}},
       {sink_fd, 1}},
      {"GetPictureFileName",
       "get_picture_file_name",
       [&](CCamera& c) {
         // Written again before each call because the successful pass leaves PICT0002.BMP here;
         // the failing pass must find its own marker still in place.
         std::snprintf(name, sizeof name, "untouched");
         return Str(c.calls().GetPictureFileName(2, name));
       },
       [&](CCamera&) { return std::string(name); },
       {"0", "PICT0002.BMP", {}},
       {"-7", "untouched", {}},
       {2}},
      {"GetPictureInfo",
       "get_picture_info",
       [&](CCamera& c) { return Str(c.calls().GetPictureInfo(3, info)); },
       none,
       {"0", "-", {}},
       {"-7", "-", {}},
       {3}},
      {"EraseAll",
       "erase_all",
       [](CCamera& c) { return Str(c.calls().EraseAll()); },
       [](CCamera& c) {
         // Success zeroes only the picture count. The remaining count stays at its marker 44,
         // which shows that erasing does not read the counts back.
         return Str(c.State().picture_count) + "/" + Str(c.State().remaining_count);
       },
       {"0", "0/44", 0},
       {"-7", "33/44", -7},
       {},
       true},
      {"SetAudio",
       "set_audio",
       [](CCamera& c) { return Str(c.calls().SetAudio(2)); },
       [](CCamera& c) { return Str(c.State().audio); },
       {"0", "2", 0},
       {"-7", "-100", -7},
       {2},
       true},
      {"SetBeepMode",
       "set_beep_mode",
       [](CCamera& c) { return Str(c.calls().SetBeepMode(1)); },
       [](CCamera& c) { return Str(c.State().beep_mode); },
       {"0", "1", 0},
       {"-7", "-100", -7},
       {1},
       true},
      {"SetColorMode",
       "set_color_mode",
       [](CCamera& c) { return Str(c.calls().SetColorMode(2)); },
       [](CCamera& c) { return Str(c.State().color_mode); },
       {"0", "2", 0},
       {"-7", "-100", -7},
       {2},
       true},
      {"SetFocalLength",
       "set_focal_length",
       [&](CCamera& c) { return Str(c.calls().SetFocalLength(&wanted)); },
       [](CCamera& c) {
         // On success both words come from `wanted`; a refused record must not reach the cache
         // even in part.
         return Str(c.cache().FocalLength().words[0]) + "/" + Str(c.cache().FocalLength().words[1]);
       },
       {"0", "120/5", 0},
       {"-7", "-100/-100", -7},
       {120, 5},
       true},
      {"SetFocus",
       "set_focus",
       [](CCamera& c) { return Str(c.calls().SetFocus(3)); },
       [](CCamera& c) { return Str(c.State().focus); },
       {"0", "-100", {}},
       {"-7", "-100", {}},
       {3}},
      {"SetIsoSpeedRatings",
       "set_iso_speed_ratings",
       [](CCamera& c) { return Str(c.calls().SetIsoSpeedRatings(2)); },
       [](CCamera& c) { return Str(c.State().iso_speed); },
       {"0", "-100", {}},
       {"-7", "-100", {}},
       {2}},
      {"SetLightSource",
       "set_light_source",
       [](CCamera& c) { return Str(c.calls().SetLightSource(4)); },
       [](CCamera& c) { return Str(c.State().light_source); },
       {"0", "4", 0},
       {"-7", "4", -7},
       {4}},
      {"SetResolution",
       "set_resolution",
       [](CCamera& c) { return Str(c.calls().SetResolution(5)); },
       [](CCamera& c) { return Str(c.State().resolution); },
       {"0", "-100", {}},
       {"-7", "-100", {}},
       {5}},
      {"TakePreview",
       "take_preview",
       [](CCamera& c) { return Str(c.calls().TakePreview()); },
       none,
       {"0", "-", 0},
       {"-7", "-", -7},
       {}},
  };

  // One camera serves all rows, so each pass has to set up the cache again before its call.
  CCamera camera;
  // Without the binding every call would answer -1 and each row would fail for the same reason, so
  // the test stops here.
  ASSERT_TRUE(camera.IsBound());
  enum class Answer { kSuccess, kNegative, kPositive };
  for (const WrapperCase& c : cases) {
    for (const Answer answer : {Answer::kSuccess, Answer::kNegative, Answer::kPositive}) {
      // For a getter such as GetBatteryStatus a positive answer is a reading, for example 87, so
      // +7 is tried only on rows that treat it as a failure.
      if (answer == Answer::kPositive && !c.only_zero_succeeds) continue;
      const bool fail = answer != Answer::kSuccess;
      const int32_t code = answer == Answer::kPositive ? -kFailure : kFailure;
      SCOPED_TRACE(std::string(c.wrapper) + " answering " + (fail ? Str(code) : "success"));
      // Drops the previous pass's failure and logged calls. Otherwise the -7 set on "error" by the
      // first row would still be there when GetAudio expects status 5, and the count of one call
      // per operation would not hold.
      camsim::Reset();
      // These are the readings the success column expects. Those not set here, such as battery 87,
      // compression 1 and the counts 12 and 88, are the simulator's values after a reset.
      for (auto [key, value] :
           std::vector<std::pair<const char*, int32_t>>{{"error", 5},
                                                        {"audio", 2},
                                                        {"color_mode", 2},
                                                        {"digital_zoom", 3},
                                                        {"flash_mode", 9},
                                                        {"focal_length", 100},
                                                        {"focal_word1", 42},
                                                        {"focus", 3},
                                                        {"iso", 2},
                                                        {"light_source", 3},
                                                        {"resolution", 2},
                                                        {"sharpness", 2},
                                                        {"special_function", 1}}) {
        // Stops at a value the simulator did not take, rather than letting it appear later as a
        // wrong reading.
        ASSERT_TRUE(camsim::SetValue(key, value));
      }
      camsim::SetText("cam_type", "Type X");
      camsim::SetText("id", "ID-9");
      camsim::SetText("maker", "Maker M");
      camsim::SetText("serial", "SN-1");
      camsim::SetText("version", "v9");
      // Only the row's own operation fails; a further library call made by the same wrapper still
      // succeeds.
      if (fail) camsim::SetFailure(c.op, code);
      Prefill(camera);
      // Prefill does not touch this text, so after the successful GetCamType pass it would still
      // read "Type X" when the failing pass begins.
      ChangeState(camera, [&](CameraState& s) { s.cam_type_text = "UNKNOWN"; });

      // A positive code changes only the places where the code itself is passed on. For SetAudio
      // the result and status become 7 while the cache stays -100; for GetId the result becomes 7
      // and the status stays untouched.
      Outcome want = fail ? c.failure : c.success;
      if (answer == Answer::kPositive) {
        want.returned = Str(code);
        if (want.status == kFailure) want.status = code;
      }
      // The call has to come first, since the two checks after it look at what it left behind.
      EXPECT_EQ(c.call(camera), want.returned);
      EXPECT_EQ(c.cache(camera), want.cache);
      EXPECT_EQ(camera.State().status, want.status.value_or(kUntouchedStatus));
      // Counts the row's own operation alone, so a silent retry fails the test but GetAudio's
      // second library call does not.
      const std::vector<camsim::Call> calls = CallsOf(c.op);
      ASSERT_EQ(calls.size(), 1u);
      // Arguments are compared in the library's order, which may differ from the wrapper's:
      // GetPictureFile(1, sink_fd) arrives as {sink_fd, 1}. Buffers are not listed, while a
      // focal-length record appears as its two words.
      EXPECT_EQ(calls[0].args, c.args);
    }
  }
  // Also closes `sink_fd` and deletes the temporary file, so it must follow the last
  // GetPictureFile call.
  std::fclose(sink);
}

// Requests port 0 each time and varies the answer. A returned 0 does not by itself mean connected:
// the second case returns 0 with `connected` cleared.
TEST_F(WrapperTest, ConnectTurnsAutoIntoUsbAndTellsConnectedFromRefused) {
  struct Case {
    std::optional<int32_t> answer;  // nullopt: the camera answers with the requested port
    int32_t connected, camera_port, status, returned;
  };
  const Case cases[] = {
      {std::nullopt, 1, 160, kUntouchedStatus, 0},  // 160 to the request 0
      {0, 0, 0, 0, 0},                              // not connected, start-up goes on
      {3, 0, 3, 3, 3},                              // another port: the failure
  };
  CCamera camera;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.value_or(-1));
    camsim::Reset();
    camsim::SetPortAnswer(c.answer);
    // Only the status is set again. `connected` carries over, so the second case must really clear
    // the 1 that the first one stored.
    ChangeState(camera, [&](CameraState& s) { s.status = kUntouchedStatus; });
    EXPECT_EQ(camera.Connect(0), c.returned);
    EXPECT_EQ(camera.State().connected, c.connected);
    EXPECT_EQ(camera.State().camera_port, c.camera_port);
    EXPECT_EQ(camera.State().status, c.status);
    ASSERT_EQ(CallsOf("set_port").size(), 1u);
    // The library has to see 160 in every case; the 0 of the request is replaced before the call.
    EXPECT_EQ(CallsOf("set_port")[0].args, std::vector<int32_t>{160});
  }
}

// Starts from chosen cached counts, takes one picture, and tells from the call log whether the
// counts were read back.
TEST_F(WrapperTest, TakePicCountsEveryPictureAndReadsCountsBackByTheRule) {
  struct Case {
    int32_t pictures, remaining;
    bool refused;
    bool reads_back;
    int32_t want_pictures, want_remaining;  // without a read-back
  };
  // The rule looks at the counts after the picture. From 40/60 they become 41/59, which sum to 100
  // and are read back; from 40/61 they become 41/60, sum 101, and are kept. With INT32_MAX the sum
  // itself passes the 32-bit limit, so it has to be formed in a wider type to stay above 100.
  const Case cases[] = {
      {40, 60, false, true, 0, 0},                 // sum 100: read back
      {40, 61, false, false, 41, 60},              // sum 101, new count 41
      {49, 200, false, true, 0, 0},                // new count 50
      {5, 200, true, false, 6, 199},               // refused, counted anyway
      {-11, 1000, false, true, 0, 0},              // new count -10 is a multiple of 10
      {INT32_MAX, 5, false, false, INT32_MAX, 4},  // saturates instead of overflowing
      {7, INT32_MIN, false, true, 0, 0},           // remaining saturates; sum <= 100
  };
  CCamera camera;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pictures) + "/" + std::to_string(c.remaining));
    camsim::Reset();
    if (c.refused) camsim::SetFailure("take_pic", -5);
    ChangeState(camera, [&](CameraState& s) { s.picture_count = c.pictures; });
    ChangeState(camera, [&](CameraState& s) { s.remaining_count = c.remaining; });
    const int32_t returned = camera.calls().TakePic();
    if (c.reads_back) {
      // The picture comes first and the picture count is read before the remaining count. Having
      // started at 12 and 88, the simulator then reports 13 and 87, whatever the cache held.
      EXPECT_EQ(CallNames(),
                std::vector<std::string>({"take_pic", "get_picture_count", "get_remaining_count"}));
      EXPECT_EQ(camera.State().picture_count, 13);  // the camera's own counts after its picture
      EXPECT_EQ(camera.State().remaining_count, 87);
      EXPECT_EQ(returned, 0);
    } else {
      EXPECT_EQ(CallNames(), std::vector<std::string>({"take_pic"}));
      EXPECT_EQ(camera.State().picture_count, c.want_pictures);
      EXPECT_EQ(camera.State().remaining_count, c.want_remaining);
      // With no read-back nothing overwrites the status, so the refused picture's -5 is returned
      // although the picture was counted.
      EXPECT_EQ(returned, c.refused ? -5 : 0);
    }
    EXPECT_EQ(camera.State().status, returned);
  }
}

// Requests mode 6, of which only the low two bits may reach the library: 6 & 3 = 2. The cached
// value must come from the read-back and not from the request.
TEST_F(WrapperTest, SetFlashModeSendsTheModeBitsAndCachesTheReadBack) {
  CCamera camera;
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused);
    camsim::Reset();
    camsim::SetValue("flash_mode", 12);  // slow synchro bits set in the camera
    if (refused) camsim::SetFailure("set_flash_mode", -2);
    // 15 is a result of neither case, so a cache that was not updated is noticed.
    ChangeState(camera, [&](CameraState& s) { s.flash_mode = 15; });
    EXPECT_EQ(camera.calls().SetFlashMode(6), refused ? -2 : 0);
    EXPECT_EQ(CallsOf("set_flash_mode").at(0).args, std::vector<int32_t>{2});
    EXPECT_EQ(CallNames(), std::vector<std::string>({"set_flash_mode", "get_flash_mode"}));
    EXPECT_EQ(camera.State().flash_mode, refused ? 0 : 2);  // (12 | 2) & 3, or 12 & 3
    // The read-back succeeds in both cases, yet the status must keep the setter's -2 when the mode
    // was refused.
    EXPECT_EQ(camera.State().status, refused ? -2 : 0);
  }
}

// Makes two operations in the sequence fail and expects the full call list all the same, with 0
// returned.
TEST_F(WrapperTest, RefreshAllMakesTheTwentyFiveCallsInOrderAndIgnoresFailures) {
  CCamera camera;
  // Leaves in the log only what RefreshAll does, since the whole log is compared below.
  camsim::ClearCalls();
  camsim::SetFailure("get_id", -3);
  camsim::SetFailure("get_memory_info", -1);
  EXPECT_EQ(camera.RefreshAll(), 0);
  EXPECT_EQ(CallNames(), testing_support::kRefreshAllCalls);
  // The two failed reads leave their own fallback values, and the members checked after them hold
  // normal readings, so a failure does not stop the refresh.
  EXPECT_EQ(camera.State().id_text, "UNKNOWN");
  EXPECT_EQ(camera.State().memory_left, 0);
  EXPECT_EQ(camera.State().cam_type_text, "Digital still camera DS-21");
  EXPECT_EQ(camera.State().battery, 87);
  EXPECT_EQ(camera.State().picture_count, 12);
}

// Both texts are 300 characters long, more than either buffer takes. They are cut to 127 and 255
// characters, leaving room for the closing null in 128 and 256 bytes, and the cut is not reported
// as an error.
TEST_F(WrapperTest, TextGettersNeverReadPastTheirBuffers) {
  CCamera camera;
  camsim::SetText("id", std::string(300, 'i'));
  camsim::SetText("maker", std::string(300, 'm'));
  EXPECT_EQ(camera.calls().GetId(), 0);
  EXPECT_EQ(camera.State().id_text, std::string(127, 'i'));
  EXPECT_EQ(camera.calls().GetMaker(), 0);
  EXPECT_EQ(camera.State().maker_text, std::string(255, 'm'));
}

}  // namespace
}  // namespace veltrop

namespace veltrop {
namespace {

using PictureReadTest = testing_support::CameraTest;

// Starts a TakePreview from inside the buffer callback, the one moment between the size read and
// the byte read, and checks that it runs only after both.
TEST_F(PictureReadTest, ReadsSizeAndBytesWithNoCallInBetween) {
  CCamera camera;
  const std::vector<uint8_t> preview = camsim::MakeBmp(20, 10, 3);
  camsim::SetPreview(preview);
  camsim::ClearCalls();
  // A preview asked for on another thread once the size is known must wait for the bytes; the
  // pause gives it every chance to get in between.
  std::thread other;
  std::vector<uint8_t> bytes;
  // The callback runs while ReadPicture holds the library lock. It must not wait for `other`,
  // which needs that lock: both threads would then wait for ever.
  const int32_t size = camera.calls().ReadPicture(0, [&](int32_t n) -> void* {
    other = std::thread([&camera] { camera.calls().TakePreview(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The library writes here after the callback has returned, so the vector is declared outside
    // it and has to keep its size until ReadPicture ends.
    bytes.resize(static_cast<size_t>(n));
    return bytes.data();
  });
  // ReadPicture has released the lock by now, so the other thread can finish. Joining before the
  // log is compared makes sure that its take_preview is already in it.
  other.join();
  EXPECT_EQ(size, static_cast<int32_t>(preview.size()));
  EXPECT_EQ(bytes, preview);
  EXPECT_EQ(CallNames(),
            (std::vector<std::string>{"get_picture_size", "get_picture_buffer", "take_preview"}));
}

// Covers the two ways to end without bytes: the callback declines with nullptr, or the size cannot
// be read. Both return 0.
TEST_F(PictureReadTest, NoBufferMeansNoBytesRead) {
  CCamera camera;
  camsim::ClearCalls();
  EXPECT_EQ(camera.calls().ReadPicture(0, [](int32_t) -> void* { return nullptr; }), 0);
  camsim::SetFailure("get_picture_size", -2);
  bool asked = false;
  EXPECT_EQ(camera.calls().ReadPicture(0,
                                       [&asked](int32_t) -> void* {
                                         asked = true;
                                         return nullptr;
                                       }),
            0);
  // A failed size read must not reach the callback, which would otherwise be asked for a buffer of
  // a negative size.
  EXPECT_FALSE(asked);
  // One size read for each of the two calls, and no get_picture_buffer from either.
  EXPECT_EQ(CallNames(), (std::vector<std::string>{"get_picture_size", "get_picture_size"}));
}

}  // namespace
}  // namespace veltrop
