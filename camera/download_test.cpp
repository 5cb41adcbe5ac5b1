/*
 * Runs the camera's download against the simulated camera and a real scratch directory, then
 * judges it by three traces: the files on disk, the simulator's call log, and the status and
 * picture count the camera caches. The fixture gives each test an empty card and an empty
 * directory; a test adds pictures, may arrange a failure, and starts the download directly or
 * through "FLUSH". The simulator's pictures, failures and log are global, so they have to be
 * arranged before the download starts. The last test adds a second thread, to see that other
 * camera work can get in between.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_test_support.h"
#include "camsim/camsim.h"
#include "testing/recording_main_window.h"

namespace veltrop {
namespace {

namespace fs = std::filesystem;
using testing_support::CallNames;
using testing_support::CallsOf;

// Bytes('a', 9) is "abcdefgab". Another fill letter or length gives different content, so mixed-up
// or cut pictures fail a comparison.
std::vector<uint8_t> Bytes(char fill, size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(fill + i % 7);
  return bytes;
}

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as empty, so comparing it with a picture's bytes fails
  // instead of throwing.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Everything below `dir`, relative to it.
std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  // Folders are listed as well as files, and nested entries keep their path: seen from the root, a
  // picture appears as "dl/A.BMP".
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    names.insert(fs::relative(entry.path(), dir).string());
  }
  return names;
}

// The download directory is <root>/dl, so that anything escaping it shows up in <root>.
class DownloadTest : public testing_support::CameraTest {
 protected:
  void SetUp() override {
    testing_support::CameraTest::SetUp();
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/veltrop-download-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    dir_ = root_ / "dl";
    fs::create_directory(dir_);
    camera_.download_directory = dir_.string();
    camsim::ClearPictures();
    // Tests that compare the call log need it to start with their own first call.
    camsim::ClearCalls();
  }
  void TearDown() override {
    // Removing the root and not just dl also clears whatever was written beside dl.
    fs::remove_all(root_);
    testing_support::CameraTest::TearDown();
  }
  void AddThreePictures() {
    camsim::AddPicture("A.BMP", Bytes('a', 300));
    camsim::AddPicture("B.BMP", Bytes('b', 500));
    camsim::AddPicture("C.BMP", Bytes('c', 700));
  }
  fs::path root_;
  fs::path dir_;
  CCamera camera_;
};

// Pictures are numbered from 1 up to the count, so with a count of 0 the saving loop never runs,
// yet the erase is still reached.
TEST_F(DownloadTest, EmptyCardCreatesNothingAndStillErases) {
  camera_.Execute("FLUSH");
  EXPECT_TRUE(Listing(dir_).empty());
  EXPECT_EQ(CallNames(),
            std::vector<std::string>({"get_color_bal", "get_picture_count", "erase_all"}));
  EXPECT_EQ(camera_.picture_count, 0);
  EXPECT_EQ(camera_.status, 0);
}

TEST_F(DownloadTest, SavesEveryPictureInOrderThenErasesTheCard) {
  AddThreePictures();
  // An older file of the same name is emptied and overwritten.
  std::ofstream(dir_ / "B.BMP") << std::string(5000, 'x');
  camera_.DownloadAll();
  EXPECT_EQ(Listing(dir_), std::set<std::string>({"A.BMP", "B.BMP", "C.BMP"}));
  EXPECT_EQ(ReadFile(dir_ / "A.BMP"), Bytes('a', 300));
  EXPECT_EQ(ReadFile(dir_ / "B.BMP"), Bytes('b', 500));
  EXPECT_EQ(ReadFile(dir_ / "C.BMP"), Bytes('c', 700));
  std::vector<int32_t> transferred;
  // Argument 1 of a logged transfer is the picture's index, counted from 1.
  for (const camsim::Call& call : CallsOf("get_picture_file")) transferred.push_back(call.args[1]);
  EXPECT_EQ(transferred, std::vector<int32_t>({1, 2, 3}));
  EXPECT_EQ(CallNames().back(), "erase_all");
  // One erase in all, and that one last in the log, means that no transfer came after it.
  EXPECT_EQ(CallsOf("erase_all").size(), 1u);
  EXPECT_EQ(camera_.picture_count, 0);
  EXPECT_EQ(camera_.status, 0);
  EXPECT_TRUE(camsim::Pictures().empty());
}

// The download fills its name buffer with 14 characters and a NUL before the first picture. A name
// call that succeeds without writing leaves them there, and they pass as a plain file name.
TEST_F(DownloadTest, UntouchedNameBufferGivesTheInitialName) {
  camsim::AddPicture(camsim::Picture{"IGNORED.BMP", Bytes('q', 64), false, 0});
  camera_.DownloadAll();
  EXPECT_EQ(Listing(dir_), std::set<std::string>({"0123456789ABCD"}));
  EXPECT_EQ(ReadFile(dir_ / "0123456789ABCD"), Bytes('q', 64));
  EXPECT_EQ(camera_.picture_count, 0);
}

TEST_F(DownloadTest, EraseRefusedAfterSavingKeepsTheCount) {
  AddThreePictures();
  camsim::SetFailure("erase_all", -4);
  camera_.DownloadAll();
  EXPECT_EQ(Listing(dir_).size(), 3u);
  // The status is the erase's own result, -4; the download sets -1 only when it stops before
  // erasing.
  EXPECT_EQ(camera_.status, -4);
  EXPECT_EQ(camera_.picture_count, 3);
}

// Every way picture 2 of 3 can fail to be saved in full: the download stops there with status
// -1, the card is not erased, picture 1's file stays and nothing of picture 3 is made, and
// nothing appears outside the download directory.
TEST_F(DownloadTest, StopsWithoutErasingWhenAPictureIsNotSavedInFull) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& dir)> arrange;  // runs after AddThreePictures
    std::set<std::string> kept;                        // complete files left in the directory
    // The cached count expected afterwards. Rows that leave out the last two fields expect the 3
    // pictures still on the card.
    int32_t picture_count = 3;
    std::string partial = "B.BMP";  // the failing picture's file, which may stay as written
  };
  // Makes an arrange step that alters picture 2 only. Pictures() is edited as a copy, so the card
  // is emptied and refilled in the same order. `change` is captured by value because the step runs
  // long after this call has returned.
  auto second = [](std::function<void(camsim::Picture&)> change) {
    return [change](const fs::path&) {
      std::vector<camsim::Picture> pictures = camsim::Pictures();
      change(pictures[1]);
      camsim::ClearPictures();
      for (camsim::Picture& p : pictures) camsim::AddPicture(p);
    };
  };
  // The name without NUL has 16 characters, too many for the 15-byte buffer. With writes_name
  // false, the buffer still holds "A.BMP" from picture 1, which counts as a repeat. SetFailure
  // applies to an operation and not to one picture, so those rows already fail before picture 1 is
  // saved and keep nothing.
  const std::vector<Case> cases = {
      {"file cannot be created",
       [](const fs::path& dir) { fs::create_directory(dir / "B.BMP"); },
       {"A.BMP"}},
      {"name leaves the directory", second([](camsim::Picture& p) { p.name = "../x"; }), {"A.BMP"}},
      {"name with a slash", second([](camsim::Picture& p) { p.name = "a/b"; }), {"A.BMP"}},
      {"name with a backslash", second([](camsim::Picture& p) { p.name = "a\\b"; }), {"A.BMP"}},
      {"absolute name", second([](camsim::Picture& p) { p.name = "/tmp/x"; }), {"A.BMP"}},
      {"empty name", second([](camsim::Picture& p) { p.name = ""; }), {"A.BMP"}},
      {"dot", second([](camsim::Picture& p) { p.name = "."; }), {"A.BMP"}},
      {"dot dot", second([](camsim::Picture& p) { p.name = ".."; }), {"A.BMP"}},
      {"name without NUL",
       second([](camsim::Picture& p) { p.name = "ABCDEFGHIJKLMNOP"; }),
       {"A.BMP"}},
      {"same name as picture 1", second([](camsim::Picture& p) { p.name = "A.BMP"; }), {"A.BMP"}},
      {"name left as picture 1's",
       second([](camsim::Picture& p) { p.writes_name = false; }),
       {"A.BMP"}},
      {"short transfer", second([](camsim::Picture& p) { p.short_by = 10; }), {"A.BMP"}},
      {"failed transfer",
       [](const fs::path&) { camsim::SetFailure("get_picture_file", -2); },
       {},
       3,
       "A.BMP"},
      {"failed name call",
       [](const fs::path&) { camsim::SetFailure("get_picture_file_name", -2); },
       {},
       3,
       ""},
      {"failed count",
       [](const fs::path&) { camsim::SetFailure("get_picture_count", -3); },
       {},
       -3,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp runs once for the whole table, so each row rebuilds the card and the directories;
    // files or failures of the row before would otherwise count against it.
    camsim::Reset();
    camsim::ClearPictures();
    fs::remove_all(root_);
    fs::create_directories(dir_);
    AddThreePictures();
    c.arrange(dir_);
    camsim::ClearCalls();

    camera_.DownloadAll();

    EXPECT_EQ(camera_.status, -1);
    EXPECT_EQ(camera_.picture_count, c.picture_count);
    EXPECT_TRUE(CallsOf("erase_all").empty());
    EXPECT_EQ(camsim::Pictures().size(), 3u);
    // "../x" taken from <root>/dl is <root>/x, which this listing would show as "x".
    EXPECT_EQ(Listing(root_).count("x"), 0u);  // nothing escaped
    const std::set<std::string> files = Listing(dir_);
    for (const std::string& name : c.kept) EXPECT_EQ(files.count(name), 1u) << name;
    if (c.kept.count("A.BMP") != 0) {
      EXPECT_EQ(ReadFile(dir_ / "A.BMP"), Bytes('a', 300));
    }
    for (const std::string& name : files) {
      // C.BMP is neither kept nor partial in any row, so a download that went on to picture 3 is
      // caught here.
      if (c.kept.count(name) == 0 && name != c.partial) ADD_FAILURE() << "unexpected " << name;
    }
  }
}

TEST_F(DownloadTest, PreviewDoesNotWaitForTheWholeDownload) {
  for (int i = 0; i < 6; ++i) camsim::AddPicture("P" + std::to_string(i) + ".BMP", Bytes('p', 64));
  camsim::SetDelay("get_picture_file", 30);
  std::thread download([&] { camera_.Execute("FLUSH"); });
  // Once the first transfer has begun, a preview from another thread gets in between.
  EXPECT_TRUE(testkit::WaitUntil([] { return !CallsOf("get_picture_file_name").empty(); },
                                 std::chrono::seconds(20)));
  // Only EXPECT is used until the join: an ASSERT that failed would return and destroy a running
  // thread, which ends the program.
  EXPECT_EQ(camera_.TakePreview(), 0);
  download.join();
  const std::vector<std::string> names = CallNames();
  const auto preview = std::find(names.begin(), names.end(), "take_preview");
  const auto erase = std::find(names.begin(), names.end(), "erase_all");
  ASSERT_NE(preview, names.end());
  // A missing erase would be end(), which lies after the preview, and the comparison below would
  // pass without proving anything.
  ASSERT_NE(erase, names.end());
  EXPECT_LT(preview, erase);
  // The preview ran between two library calls of the download, not during one.
  EXPECT_EQ(camsim::MaxOverlap(), 1);
}

}  // namespace
}  // namespace veltrop
