// The test camera under the real libgphoto2 for a program under test: a card folder with three
// pictures (two of them named IMG_0001.JPG) and the environment that makes the program drive it
// through the camera library for real cameras.
#ifndef VELTROP_TESTS_TEST_CAMERA_H_
#define VELTROP_TESTS_TEST_CAMERA_H_

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "gphoto/testcam/testcam.h"
#include "tests/e2e_support.h"

namespace veltrop::e2e {

class TestCamera {
 public:
  // Lays the card out in `folder`.
  explicit TestCamera(const std::string& folder) : folder_(folder) {
    const std::pair<const char*, size_t> pictures[] = {{"DCIM/100A/IMG_0001.JPG", 70000},
                                                       {"DCIM/100A/IMG_0002.JPG", 1234},
                                                       {"DCIM/101B/IMG_0001.JPG", 300000}};
    for (auto [path, size] : pictures) {
      std::string bytes(size, '\0');
      for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 + size);
      std::filesystem::create_directories(std::filesystem::path(card() + "/" + path).parent_path());
      WriteFile(card() + "/" + path, bytes);
    }
    std::filesystem::create_directories(card() + "/DCIM/100TEST");
    Scenario("");
  }

  std::string card() const { return folder_ + "/card"; }
  std::string spool() const { return folder_ + "/spool"; }
  void Scenario(const std::string& more) const {
    WriteFile(folder_ + "/testcam", "card=" + card() + "\n" + more);
  }

  // For ProgramRun: the camera library for real cameras, libgphoto2 with only the test driver
  // and the disk and serial port drivers, the test camera on the card's disk port.
  std::map<std::string, std::optional<std::string>> Env(bool choose_library = true) const {
    std::map<std::string, std::optional<std::string>> env = {
        {"CAMLIBS", TESTCAM_DIR},
        {"IOLIBS", IOLIBS_DIR},
        {testcam::kScenarioVariable, folder_ + "/testcam"},
        {"VELTROP_GPHOTO_PORT", "disk:" + card()},
        {"VELTROP_GPHOTO_MODEL", testcam::kModel},
        {"VELTROP_GPHOTO_SPOOL", spool()}};
    if (choose_library) env["VELTROP_CAMERA"] = "gphoto";
    return env;
  }

 private:
  std::string folder_;
};

}  // namespace veltrop::e2e

#endif  // VELTROP_TESTS_TEST_CAMERA_H_
