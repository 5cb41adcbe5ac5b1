// `cmake --install` into a staging directory: what lands where, and that the installed program
// starts and finds its camera library on its own.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "resources/image_paths.h"
#include "tests/program_test.h"
#include "tests/test_camera.h"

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
    // Lexically: a link keeps its own name.
    if (!entry.is_directory()) got.insert(entry.path().lexically_relative(stage()));
  }
  const std::set<std::string> want = {
      "usr/bin/veltrop",
      "usr/bin/veltrop-remote",
      "usr/lib/veltrop/libolcamapi.so",  // a link to libolcamapi_gphoto.so: real cameras
      "usr/lib/veltrop/libolcamapi_gphoto.so",
      "usr/lib/veltrop/libolcamapi_simulated.so",
      "usr/lib/veltrop/libcamsim.so",
      "usr/share/applications/org.veltrop.veltrop.desktop",
      "usr/share/doc/veltrop/changelog.gz",
      "usr/share/doc/veltrop/copyright",
      "usr/share/icons/hicolor/16x16/apps/veltrop.png",
      "usr/share/icons/hicolor/32x32/apps/veltrop.png",
      "usr/share/icons/hicolor/48x48/apps/veltrop.png",
      "usr/share/icons/hicolor/64x64/apps/veltrop.png",
      "usr/share/icons/hicolor/128x128/apps/veltrop.png",
      "usr/share/icons/hicolor/scalable/apps/veltrop.svg",
      "usr/share/man/man1/veltrop.1.gz",
      "usr/share/man/man1/veltrop-remote.1.gz",
      "usr/share/metainfo/org.veltrop.veltrop.metainfo.xml",
  };
  EXPECT_EQ(got, want);

  const std::string desktop = ReadFile(Installed("share/applications/org.veltrop.veltrop.desktop"));
  EXPECT_NE(desktop.find("\nExec=veltrop --desktop\n"), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("\nIcon=veltrop\n"), std::string::npos) << desktop;
}

// The 16- and 32-pixel icons are the program's own icon 128; the larger ones are the same
// design: transparent corners and the red dot where the design has it.
TEST_F(InstallTest, IconsAreTheProgramsOwnIconPixelForPixel) {
  auto installed = [&](int size) {
    const std::string path = Installed("share/icons/hicolor/" + std::to_string(size) + "x" +
                                       std::to_string(size) + "/apps/veltrop.png");
    return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_ARGB32);
  };
  for (const char* path : resources::kAppIconPaths) {
    SCOPED_TRACE(path);
    const QImage own = QImage(path).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(own.isNull());
    EXPECT_EQ(installed(own.width()), own);
  }
  for (int size : {48, 64, 128}) {
    SCOPED_TRACE(size);
    const QImage icon = installed(size);
    ASSERT_EQ(icon.size(), QSize(size, size));
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(size - 1, size - 1)), 0);
    EXPECT_EQ(icon.pixel(size * 255 / 320, size * 135 / 320), 0xFFFF0000u);  // (25.5, 13.5) of 32
  }
  const std::string svg = ReadFile(Installed("share/icons/hicolor/scalable/apps/veltrop.svg"));
  EXPECT_NE(svg.find("<svg "), std::string::npos);
  EXPECT_NE(svg.find("viewBox=\"0 0 32 32\""), std::string::npos);
}

// The desktop's own checkers accept the installed menu entry and metainfo, and the manual pages
// render without a warning (as lintian renders them).
TEST_F(InstallTest, DesktopEntryMetainfoAndManualPagesPassTheirCheckers) {
  const struct {
    const char* tool;
    std::string file;
    bool quiet;  // says nothing on stderr either
  } checks[] = {
      {"desktop-file-validate", Installed("share/applications/org.veltrop.veltrop.desktop"), false},
      {"appstreamcli validate --no-net --pedantic",
       Installed("share/metainfo/org.veltrop.veltrop.metainfo.xml"), false},
      {"MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z", Installed("share/man/man1/veltrop.1.gz"),
       true},
      {"MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z",
       Installed("share/man/man1/veltrop-remote.1.gz"), true},
  };
  for (const auto& check : checks) {
    SCOPED_TRACE(std::string(check.tool) + " " + check.file);
    const std::string log = dir_.File("validate.log");
    const std::string command = std::string(check.tool) + " '" + check.file + "' " +
                                (check.quiet ? "> /dev/null 2>" : "> ") + "'" + log + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << ReadFile(log);
    if (check.quiet) {
      EXPECT_EQ(ReadFile(log), "");
    }
  }
}

// Software centres show the metainfo's screenshot and link its homepage.
TEST_F(InstallTest, TheMetainfoHasAHomepageAndAScreenshotWithACaption) {
  const std::string metainfo =
      ReadFile(Installed("share/metainfo/org.veltrop.veltrop.metainfo.xml"));
  EXPECT_NE(metainfo.find("<url type=\"homepage\">https://"), std::string::npos);
  const size_t screenshot = metainfo.find("<screenshot type=\"default\">");
  ASSERT_NE(screenshot, std::string::npos);
  const size_t end = metainfo.find("</screenshot>", screenshot);
  const std::string entry = metainfo.substr(screenshot, end - screenshot);
  EXPECT_NE(entry.find("<caption>"), std::string::npos) << entry;
  EXPECT_NE(entry.find("<image>https://"), std::string::npos) << entry;
}

// The installed programs and libraries find what they need from where they are installed: no
// search path into the build tree.
TEST_F(InstallTest, InstalledFilesCarryNoBuildPath) {
  int checked = 0;
  for (const auto& entry : fs::recursive_directory_iterator(stage())) {
    if (entry.is_symlink() || !entry.is_regular_file() ||
        !ReadFile(entry.path()).starts_with("\177ELF")) {
      continue;
    }
    SCOPED_TRACE(entry.path().string());
    ++checked;
    const std::string log = dir_.File("readelf.log");
    const std::string command = "readelf -d '" + entry.path().string() + "' > '" + log + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string dynamic = ReadFile(log);
    EXPECT_EQ(dynamic.find(VELTROP_E2E_BUILD_DIR), std::string::npos) << dynamic;
    EXPECT_NE(dynamic.find("Shared library: [libc.so.6]"), std::string::npos) << dynamic;
  }
  EXPECT_EQ(checked, 5);  // two programs, two camera libraries and libcamsim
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
  Start("port_answer=1\n", Installed("bin/veltrop"), {{"VELTROP_CAMERA", "simulated"}});
  ASSERT_TRUE(run_->WaitForExit()) << "the program did not end";
  EXPECT_EQ(run_->MessageBoxes(), std::vector<std::string>{kConnectMessage}) << run_->Stderr();
  EXPECT_EQ(FirstCall(Calls(), "set_port"), 1);
}

TEST_F(InstallTest, InstalledProgramShowsTheSimulatedCameraWhenAskedTo) {
  SKIP_IF_SANITIZED();
  Start("", Installed("bin/veltrop"), {{"VELTROP_CAMERA", "simulated"}});
  ASSERT_TRUE(WindowUp());
  EXPECT_EQ(driver_.Call("text 1023"), "DS-21 demo camera");
  // The desktop matches the window to the menu entry and the software centre's entry by one id.
  const std::optional<std::string> id = driver_.Call("desktop-file-name");
  EXPECT_EQ(Close(), std::optional<int>(0));
  ASSERT_TRUE(id);
  EXPECT_TRUE(fs::exists(Installed("share/applications/" + *id + ".desktop"))) << *id;
  const std::string metainfo =
      ReadFile(Installed("share/metainfo/org.veltrop.veltrop.metainfo.xml"));
  EXPECT_NE(metainfo.find("<id>" + *id + "</id>"), std::string::npos) << metainfo;
  EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">" + *id + ".desktop</launchable>"),
            std::string::npos)
      << metainfo;
}

// The first line the installed veltrop-remote prints with `args`, read within 20 s; the remote
// is ended then. Empty when none came.
std::string FirstLineOf(const std::string& program, const std::vector<std::string>& args) {
  int out[2];
  if (::pipe(out) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string line;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (spawned == 0 && line.find('\n') == std::string::npos &&
         std::chrono::steady_clock::now() < until) {
    pollfd ready = {out[0], POLLIN, 0};
    if (::poll(&ready, 1, 100) <= 0) continue;
    char buffer[256];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    line.append(buffer, static_cast<size_t>(n));
  }
  ::close(out[0]);
  if (spawned == 0) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  return line.substr(0, line.find('\n'));
}

// The installed virtual remote suggests a start line that works as Veltrop is installed: it asks
// for the simulated camera (the installed default drives a real one), and the program it names
// comes up with it.
TEST_F(InstallTest, TheInstalledRemoteSuggestsAStartLineThatWorks) {
  SKIP_IF_SANITIZED();
  const std::string line = FirstLineOf(Installed("bin/veltrop-remote"), {"--print-command"});
  ASSERT_FALSE(line.empty()) << "the remote printed no start line";
  std::istringstream words(line);
  std::map<std::string, std::optional<std::string>> env;
  std::string word, program;
  while (words >> word) {
    const size_t equals = word.find('=');
    if (equals == std::string::npos) {
      program = word;
    } else if (word.substr(0, equals) != "VELTROP_COM1") {  // the test's own receiver instead
      env[word.substr(0, equals)] = word.substr(equals + 1);
    }
  }
  EXPECT_EQ(program, Installed("bin/veltrop")) << line;
  EXPECT_EQ(env["VELTROP_CAMERA"], std::optional<std::string>("simulated")) << line;
  EXPECT_TRUE(line.starts_with("VELTROP_COM1=/dev/")) << line;
  Start("", program, env);
  ASSERT_TRUE(WindowUp()) << run_->Stderr();
  EXPECT_EQ(driver_.Call("text 1023"), "DS-21 demo camera");
  EXPECT_EQ(Close(), std::optional<int>(0));
}

TEST_F(InstallTest, InstalledProgramDrivesARealCameraByDefault) {
  SKIP_IF_SANITIZED();
  const TestCamera camera(dir_.File("camera"));
  Start("", Installed("bin/veltrop"), camera.Env(/*choose_library=*/false));
  ASSERT_TRUE(WindowUp());
  EXPECT_EQ(driver_.Call("text 1023"), testcam::kModel);
  EXPECT_EQ(Close(), std::optional<int>(0));
}

}  // namespace
}  // namespace veltrop::e2e
