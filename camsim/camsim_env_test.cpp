// CAMSIM_SCENARIO and CAMSIM_LOG. Its own program: the variables are read when the camera is
// first used, which must happen inside the test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "camsim/camsim.h"
#include "platform/dynamic_library.h"
#include "testing/temp_dir.h"

namespace camsim {
namespace {

// Builds the camera from a scenario file, drives it through the loaded library's exports, then
// compares the whole log. The scenario and both variables must be in place before the first
// operation, because the camera reads them once, when it is built.
TEST(CamsimEnvironmentTest, ScenarioChangesTheCameraAndLogGetsOneLinePerCall) {
  const veltrop::testkit::TempDir dir("camsim-env");
  ASSERT_TRUE(dir.ok());
  const std::string scenario = dir.File("scenario");
  const std::string log = dir.File("log");
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the camera opens it. Blanks around a key or value are trimmed, and the two lines that are
  // refused do not stop the others.
  std::ofstream(scenario) << "# a test camera\n"
                             "battery = 42\n"
                             "id=CAM 7\n"
                             "port_answer=0\n"
                             "pictures=2\n"
                             "picture.2.name=SECOND.JPG\n"
                             "fail.take_pic=-5\n"
                             "setting.f-number = f/8\n"
                             "setting.shutterspeed=1/250 s\n"
                             "setting.f-number=f/1\n"  // not one of its choices: not understood
                             "no_such_key=1\n";
  ::setenv("CAMSIM_SCENARIO", scenario.c_str(), 1);
  ::setenv("CAMSIM_LOG", log.c_str(), 1);

  void* library = veltrop::platform::LoadLibraryByName("Olcamapi.dll");
  ASSERT_NE(library, nullptr);
  // The export names carry the 32-bit stdcall decoration: the number after @ is the size of the
  // arguments in bytes, 4 apiece, so @8 takes two and @12 three.
  auto* battery = reinterpret_cast<int32_t (*)()>(
      veltrop::platform::LookUpExport(library, "_Cam_get_battery_status@0"));
  auto* get_id = reinterpret_cast<int32_t (*)(char*)>(
      veltrop::platform::LookUpExport(library, "_Cam_get_id@4"));
  auto* set_port = reinterpret_cast<int32_t (*)(int32_t)>(
      veltrop::platform::LookUpExport(library, "_Cam_set_port@4"));
  auto* take_pic =
      reinterpret_cast<int32_t (*)()>(veltrop::platform::LookUpExport(library, "_Cam_take_pic@0"));
  auto* set_focal = reinterpret_cast<int32_t (*)(int32_t*)>(
      veltrop::platform::LookUpExport(library, "_Cam_set_focal_length@4"));
  auto* name_of = reinterpret_cast<int32_t (*)(char*, int32_t)>(
      veltrop::platform::LookUpExport(library, "_Cam_get_picture_file_name@8"));
  // The first operation: it builds the camera, which reads the scenario here.
  EXPECT_EQ(battery(), 42);
  char id[128];
  EXPECT_EQ(get_id(id), 0);
  EXPECT_STREQ(id, "CAM 7");
  EXPECT_EQ(set_port(160), 0);
  // The forced -5 replaces the operation's own work, so no picture is added and the count below is
  // still 2.
  EXPECT_EQ(take_pic(), -5);
  int32_t record[2] = {100, -3};
  EXPECT_EQ(set_focal(record), 0);
  char name[15];
  EXPECT_EQ(name_of(name, 2), 0);
  EXPECT_STREQ(name, "SECOND.JPG");
  EXPECT_EQ(Pictures().size(), 2u);
  // The settings channel beside the 45, starting where the scenario put it.
  auto* get_setting = reinterpret_cast<int32_t (*)(const char*, char*, int32_t)>(
      veltrop::platform::LookUpExport(library, "_Veltrop_get_setting@12"));
  auto* set_setting = reinterpret_cast<int32_t (*)(const char*, const char*)>(
      veltrop::platform::LookUpExport(library, "_Veltrop_set_setting@8"));
  ASSERT_NE(get_setting, nullptr);
  ASSERT_NE(set_setting, nullptr);
  char reading[1024];
  const int32_t length = get_setting("f-number", reading, sizeof reading);
  ASSERT_GT(length, 0);
  // The reply opens with the kind and the current value: with their newlines, "choice" takes 7
  // characters and "f/8" takes 4, which makes 11. The refused f/1 left f/8 in place.
  EXPECT_EQ(std::string(reading).substr(0, 11), "choice\nf/8\n");
  EXPECT_EQ(GetSetting("shutterspeed"), "1/250 s");
  EXPECT_EQ(set_setting("exposurecompensation", "-1"), 0);
  EXPECT_EQ(set_setting("exposurecompensation", "-1.5"), -2);
  veltrop::platform::UnloadLibrary(library);

  std::ifstream in(log);
  std::stringstream lines;
  lines << in.rdbuf();
  // Calls stand in order, the forced failure and the refused value included. Pictures() and
  // GetSetting() read the state directly and leave no line.
  EXPECT_EQ(lines.str(),
            "Cam_get_battery_status -> 42\n"
            "Cam_get_id buf -> 0\n"
            "Cam_set_port 160 -> 0\n"
            "Cam_take_pic -> -5\n"
            "Cam_set_focal_length 100 -3 -> 0\n"
            "Cam_get_picture_file_name buf 2 -> 0\n"
            "Veltrop_get_setting f-number buf -> " +
                std::to_string(length) +
                "\n"
                "Veltrop_set_setting exposurecompensation -1 -> 0\n"
                "Veltrop_set_setting exposurecompensation -1.5 -> -2\n");
}

}  // namespace
}  // namespace camsim
