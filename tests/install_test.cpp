// `cmake --install` into a staging directory: what lands where, and that the installed program
// starts and finds its camera library on its own.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "tests/program_test.h"

namespace veltrop::e2e {
namespace {

namespace fs = std::filesystem;

class InstallTest : public ProgramTest {
 protected:
  void SetUp() override {
    // Paths from mkdtemp and the build's own paths hold no quote characters.
    const std::string command = "DESTDIR='" + stage() + "' '" VELTROP_E2E_CMAKE "' --install '" +
                                VELTROP_E2E_BUILD_DIR + "' --prefix /usr > '" +
                                dir_.File("install.log") + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(dir_.File("install.log"));
  }

  std::string stage() const { return dir_.File("stage"); }
  std::string Installed(const std::string& path) const { return stage() + "/usr/" + path; }
};

TEST_F(InstallTest, PutsEachFileInItsUsualPlaceAndNothingElse) {
  std::set<std::string> got;
  for (const auto& entry : fs::recursive_directory_iterator(stage())) {
    if (!entry.is_directory()) got.insert(fs::relative(entry.path(), stage()));
  }
  const std::set<std::string> want = {
      "usr/bin/veltrop",
      "usr/bin/veltrop-remote",
      "usr/lib/veltrop/libolcamapi.so",
      "usr/lib/veltrop/libcamsim.so",
      "usr/share/applications/veltrop.desktop",
      "usr/share/icons/hicolor/16x16/apps/veltrop.png",
      "usr/share/icons/hicolor/32x32/apps/veltrop.png",
  };
  EXPECT_EQ(got, want);

  const std::string desktop = ReadFile(Installed("share/applications/veltrop.desktop"));
  EXPECT_NE(desktop.find("\nExec=veltrop\n"), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("\nIcon=veltrop\n"), std::string::npos) << desktop;
}

TEST_F(InstallTest, IconsAreTheProgramsOwnIconPixelForPixel) {
  QImageReader reader(QStringLiteral(VELTROP_E2E_BUILD_DIR "/resources/images/app.ico"));
  std::map<int, QImage> ico;
  for (int i = 0; i < reader.imageCount(); ++i) {
    reader.jumpToImage(i);
    const QImage image = reader.read();
    ico[image.width()] = image.convertToFormat(QImage::Format_ARGB32);
  }
  for (int size : {16, 32}) {
    SCOPED_TRACE(size);
    ASSERT_TRUE(ico.count(size)) << "the build's icon has no image of this size";
    const std::string path = Installed("share/icons/hicolor/" + std::to_string(size) + "x" +
                                       std::to_string(size) + "/apps/veltrop.png");
    const QImage png = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(png.size(), QSize(size, size));
    EXPECT_EQ(png, ico[size]);
  }
}

// A sanitizer runtime intercepts dlopen, which then searches the runtime's own paths instead of
// the program's RUNPATH ($ORIGIN/../lib/veltrop); the program itself only adds the folder it
// lies in, which is where the build tree keeps the library. So an installed sanitizer build
// does not find its camera library: these two run only in normal builds.
#if VELTROP_E2E_SANITIZED
#define SKIP_IF_SANITIZED() \
  GTEST_SKIP() << "an installed sanitizer build cannot find its camera library"
#else
#define SKIP_IF_SANITIZED() static_cast<void>(0)
#endif

TEST_F(InstallTest, InstalledProgramFindsItsCameraLibrary) {
  SKIP_IF_SANITIZED();
  // A camera that refuses the port: the library was found and asked, so the connection message
  // comes, not the library message.
  Start("port_answer=1\n", Installed("bin/veltrop"));
  ASSERT_TRUE(run_->WaitForExit()) << "the program did not end";
  EXPECT_EQ(run_->MessageBoxes(), std::vector<std::string>{kConnectMessage}) << run_->Stderr();
  EXPECT_EQ(FirstCall(Calls(), "set_port"), 1);
}

TEST_F(InstallTest, InstalledProgramShowsTheCamera) {
  SKIP_IF_SANITIZED();
  Start("", Installed("bin/veltrop"));
  ASSERT_TRUE(WindowUp());
  EXPECT_EQ(driver_.Call("text 1023"), "DS-21 demo camera");
  EXPECT_EQ(Close(), std::optional<int>(0));
}

}  // namespace
}  // namespace veltrop::e2e
