#include "tools/start_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace veltrop::tools {
namespace {

namespace fs = std::filesystem;

// The start line asks for the simulated camera only where the program's default library is not
// the simulated one and the simulated one is installed.
TEST(StartLineTest, TheSimulatedCameraIsAskedForWhereItIsInstalledBesideARealCameraDefault) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // made under the folder
    const char* library_dir;         // as the build gives it
    const char* kind;
  };
  const std::vector<Case> cases = {
      {"build tree",
       {"bin/veltrop", "bin/libolcamapi.so", "bin/libolcamapi_simulated.so"},
       "../lib/x86_64-linux-gnu/veltrop",
       ""},
      {"installed",
       {"usr/bin/veltrop", "usr/lib/x86_64-linux-gnu/veltrop/libolcamapi_simulated.so",
        "usr/lib/x86_64-linux-gnu/veltrop/libolcamapi_gphoto.so"},
       "../lib/x86_64-linux-gnu/veltrop",
       "simulated"},
      {"installed without the simulated camera",
       {"usr/bin/veltrop", "usr/lib/x86_64-linux-gnu/veltrop/libolcamapi_gphoto.so"},
       "../lib/x86_64-linux-gnu/veltrop",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir("veltrop-start-line");
    ASSERT_TRUE(dir.ok());
    for (const std::string& file : c.files) {
      fs::create_directories(fs::path(dir.File(file)).parent_path());
      std::ofstream(dir.File(file)) << "x";
    }
    const std::string program = dir.File(c.files[0]);
    EXPECT_EQ(
        CameraKindForStartLine(QString::fromStdString(program), QString::fromLatin1(c.library_dir))
            .toStdString(),
        c.kind);
  }
}

}  // namespace
}  // namespace veltrop::tools
