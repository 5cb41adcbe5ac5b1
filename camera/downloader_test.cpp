#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_observer.h"
#include "camera/camera_test_support.h"
#include "camsim/camsim.h"
#include "platform/file.h"
#include "platform/sleep.h"
#include "testing/recording_main_window.h"
#include "testing/temp_dir.h"

namespace veltrop {
namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::CallNames;
using testing_support::CallsOf;
using testing_support::ReadFile;

// Everything below `dir`, relative to it.
std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    names.insert(fs::relative(entry.path(), dir).string());
  }
  return names;
}

// The real file system, with a log of what the download did to the folder and optional faults.
// Descriptors are named by what they were opened as: "folder" or the file's name.
class RecordingFileSystem : public platform::FileSystem {
 public:
  int OpenFolder(const std::string& path) override {
    const int fd = FileSystem::OpenFolder(path);
    if (fd >= 0) names_[fd] = "folder";
    return fd;
  }
  int CreateNewFile(int folder, const std::string& name) override {
    if (Fails("create")) return -1;
    const int fd = FileSystem::CreateNewFile(folder, name);
    if (fd >= 0) names_[fd] = name;
    Log("create " + name);
    return fd;
  }
  int RenameNoReplace(int folder, const std::string& from, const std::string& to) override {
    if (Fails("rename")) return -1;
    const int r = FileSystem::RenameNoReplace(folder, from, to);
    if (r == 0) Log("rename " + from + " " + to);
    return r;
  }
  int RemoveFile(int folder, const std::string& name) override {
    const int r = FileSystem::RemoveFile(folder, name);
    if (r == 0) Log("remove " + name);
    return r;
  }
  int StartWriteBack(int fd) override {
    Log("write-back " + names_[fd]);
    const int r = FileSystem::StartWriteBack(fd);
    if (on_file_written) on_file_written();
    return r;
  }
  int Sync(int fd) override {
    if (Fails("sync")) return -1;
    // The erase must never come before a sync: a sync that sees it is logged as such.
    Log("sync " + names_[fd] + (CallsOf("erase_all").empty() ? "" : " after the erase"));
    return FileSystem::Sync(fd);
  }
  int Close(int fd) override {
    const std::string name = names_[fd];
    names_.erase(fd);
    const int r = FileSystem::Close(fd);
    if (name != "folder" && !name.empty() && Fails("close")) return -1;
    return r;
  }

  // Makes the n-th call (from 1) of "create", "rename", "sync" or "close" (of a written file)
  // fail after it has done its work (close) or without doing it (the others).
  void FailCall(const std::string& what, int n) { fail_[what] = n; }
  std::function<void()> on_file_written;  // runs when each picture is written and checked
  std::vector<std::string> log;

 private:
  bool Fails(const std::string& what) { return ++counts_[what] == fail_[what]; }
  void Log(std::string line) { log.push_back(std::move(line)); }
  std::map<int, std::string> names_;
  std::map<std::string, int> counts_;
  std::map<std::string, int> fail_;
};

// The download directory is <root>/dl, so that anything escaping it shows up in <root>.
class DownloadTest : public testing_support::CameraTest {
 protected:
  void SetUp() override {
    testing_support::CameraTest::SetUp();
    ASSERT_TRUE(temp_.ok());
    root_ = temp_.path();
    dir_ = root_ / "dl";
    fs::create_directory(dir_);
    camera_.SetDownloadDirectory(dir_.string());
    camera_.downloader().SetDownloadSeams(files_, platform::SleepMs);
    camsim::ClearPictures();
    camsim::ClearCalls();
  }
  void TearDown() override { testing_support::CameraTest::TearDown(); }
  // For each case of a table: an empty card and an empty folder.
  void StartOver() {
    camsim::Reset();
    camsim::ClearPictures();
    fs::remove_all(root_);
    fs::create_directories(dir_);
  }
  void AddThreePictures() {
    camsim::AddPicture("A.BMP", Bytes('a', 300));
    camsim::AddPicture("B.BMP", Bytes('b', 500));
    camsim::AddPicture("C.BMP", Bytes('c', 700));
  }
  testkit::TempDir temp_{"veltrop-download"};
  fs::path root_;
  fs::path dir_;
  RecordingFileSystem files_;
  CCamera camera_;
};

TEST_F(DownloadTest, EmptyCardCreatesNothingAndStillErases) {
  camera_.Execute("FLUSH");
  EXPECT_TRUE(Listing(dir_).empty());
  EXPECT_EQ(CallNames(), std::vector<std::string>({"get_color_bal", "get_picture_count",
                                                   "get_picture_size", "erase_all"}));
  EXPECT_EQ(camera_.State().picture_count, 0);
  EXPECT_EQ(camera_.State().status, 0);
}

TEST_F(DownloadTest, SavesEveryPictureInOrderThenErasesTheCard) {
  AddThreePictures();
  camera_.downloader().DownloadAll();
  EXPECT_EQ(Listing(dir_), std::set<std::string>({"A.BMP", "B.BMP", "C.BMP"}));
  EXPECT_EQ(ReadFile(dir_ / "A.BMP"), Bytes('a', 300));
  EXPECT_EQ(ReadFile(dir_ / "B.BMP"), Bytes('b', 500));
  EXPECT_EQ(ReadFile(dir_ / "C.BMP"), Bytes('c', 700));
  std::vector<int32_t> transferred;
  for (const camsim::Call& call : CallsOf("get_picture_file")) transferred.push_back(call.args[1]);
  EXPECT_EQ(transferred, std::vector<int32_t>({1, 2, 3}));
  EXPECT_EQ(CallNames().back(), "erase_all");
  EXPECT_EQ(CallsOf("erase_all").size(), 1u);
  EXPECT_EQ(camera_.State().picture_count, 0);
  EXPECT_EQ(camera_.State().status, 0);
  EXPECT_TRUE(camsim::Pictures().empty());
}

// Each file's write-back starts once it is written; the batch's files are synced together, then
// named; the folder is synced after the last name, all before the erase (RecordingFileSystem
// marks a sync that comes after it).
TEST_F(DownloadTest, EverySavedFileAndTheFolderReachTheDiskBeforeTheErase) {
  AddThreePictures();
  camera_.downloader().DownloadAll();
  std::vector<std::string> want;
  const std::vector<std::string> names = {"A.BMP", "B.BMP", "C.BMP"};
  auto partial = [](const std::string& name) { return Downloader::PartialFileName(name); };
  for (const std::string& name : names) {
    want.push_back("create " + partial(name));
    want.push_back("write-back " + partial(name));
  }
  for (const std::string& name : names) want.push_back("sync " + partial(name));
  for (const std::string& name : names) want.push_back("rename " + partial(name) + " " + name);
  want.push_back("sync folder");
  EXPECT_EQ(files_.log, want);
  EXPECT_EQ(CallsOf("erase_all").size(), 1u);
}

// More pictures than one batch holds: every picture is synced before it is named, no name comes
// before its own sync, and the card is erased only after the folder's sync.
TEST_F(DownloadTest, ManyPicturesAreSyncedBeforeTheyAreNamedBatchAfterBatch) {
  constexpr int kPictures = 2 * static_cast<int>(Downloader::kBatchPictures) + 22;
  for (int i = 0; i < kPictures; ++i) {
    camsim::AddPicture("P" + std::to_string(1000 + i) + ".BMP", Bytes('p', 40 + i));
  }
  camera_.downloader().SetDownloadSeams(files_, [](uint32_t) {});
  camera_.downloader().DownloadAll();
  ASSERT_EQ(camera_.State().status, 0);
  EXPECT_EQ(Listing(dir_).size(), static_cast<size_t>(kPictures));
  std::map<std::string, size_t> at;  // the position of each line of the log
  for (size_t i = 0; i < files_.log.size(); ++i) at.emplace(files_.log[i], i);
  size_t last_rename = 0;
  size_t first_rename = files_.log.size();
  size_t last_create = 0;
  for (int i = 0; i < kPictures; ++i) {
    const std::string name = "P" + std::to_string(1000 + i) + ".BMP";
    const std::string temp = Downloader::PartialFileName(name);
    SCOPED_TRACE(name);
    ASSERT_EQ(at.count("sync " + temp), 1u);
    ASSERT_EQ(at.count("rename " + temp + " " + name), 1u);
    EXPECT_LT(at["write-back " + temp], at["sync " + temp]);
    EXPECT_LT(at["sync " + temp], at["rename " + temp + " " + name]);
    last_rename = std::max(last_rename, at["rename " + temp + " " + name]);
    first_rename = std::min(first_rename, at["rename " + temp + " " + name]);
    last_create = std::max(last_create, at["create " + temp]);
    EXPECT_EQ(ReadFile(dir_ / name), Bytes('p', 40 + i));
  }
  EXPECT_LT(first_rename, last_create) << "all pictures waited in one batch";
  EXPECT_EQ(files_.log.back(), "sync folder");
  EXPECT_LT(last_rename, at["sync folder"]);
  EXPECT_EQ(CallsOf("erase_all").size(), 1u);
}

// The pauses as the download makes them, each placed before the library call that follows it.
std::vector<std::string>& PauseLog() {
  static std::vector<std::string> log;
  return log;
}
void RecordPause(uint32_t ms) {
  PauseLog().push_back(std::to_string(camsim::Calls().size()) + " pause " + std::to_string(ms));
}
// The library calls of the download with its pauses among them.
std::vector<std::string> CallsAndPauses() {
  std::vector<std::string> merged;
  const std::vector<std::string> calls = CallNames();
  size_t pause = 0;
  for (size_t i = 0; i <= calls.size(); ++i) {
    for (; pause < PauseLog().size() && PauseLog()[pause].starts_with(std::to_string(i) + " ");
         ++pause) {
      merged.push_back(PauseLog()[pause].substr(PauseLog()[pause].find(' ') + 1));
    }
    if (i < calls.size()) merged.push_back(calls[i]);
  }
  return merged;
}

// A vendor's library gets the pauses between the calls for each picture: 1 ms before its info,
// 0 before its name, 0 and 1 before its transfer, 1 after it and 1 once it is checked. A library
// that says it needs none gets none, and the same calls.
TEST_F(DownloadTest, PausesBetweenTheCallsOnlyWhereTheLibraryNeedsThem) {
  // The fixture's camera holds the simulated camera's library; the other runs on the same card.
  CCamera unpaced("Olcamapi_unpaced.dll");
  ASSERT_TRUE(unpaced.IsBound());
  struct Case {
    const char* library;
    CCamera& camera;
    bool pauses;
  };
  for (const Case& c :
       {Case{"Olcamapi.dll", camera_, true}, Case{"Olcamapi_unpaced.dll", unpaced, false}}) {
    SCOPED_TRACE(c.library);
    StartOver();
    CCamera& camera = c.camera;
    EXPECT_EQ(camera.downloader().PausesBetweenCalls(), c.pauses);
    camera.SetDownloadDirectory(dir_.string());
    camera.downloader().SetDownloadSeams(files_, RecordPause);
    camsim::AddPicture("A.BMP", Bytes('a', 30));
    camsim::AddPicture("B.BMP", Bytes('b', 50));
    camsim::ClearCalls();
    PauseLog().clear();

    camera.downloader().DownloadAll();

    std::vector<std::string> want = {"get_picture_count"};
    for (int picture = 0; picture < 2; ++picture) {
      const std::vector<std::string> steps = {
          "pause 1", "get_picture_info", "pause 0", "get_picture_file_name", "pause 0",
          "pause 1", "get_picture_file", "pause 1", "get_picture_size",      "pause 1"};
      for (const std::string& step : steps) {
        if (c.pauses || !step.starts_with("pause")) want.push_back(step);
      }
    }
    want.insert(want.end(), {"get_picture_size", "erase_all"});
    EXPECT_EQ(CallsAndPauses(), want);
    EXPECT_EQ(Listing(dir_), std::set<std::string>({"A.BMP", "B.BMP"}));
  }
}

TEST_F(DownloadTest, UntouchedNameBufferGivesTheInitialName) {
  camsim::AddPicture(camsim::Picture{"IGNORED.BMP", Bytes('q', 64), false, 0});
  camera_.downloader().DownloadAll();
  EXPECT_EQ(Listing(dir_), std::set<std::string>({"0123456789ABCD"}));
  EXPECT_EQ(ReadFile(dir_ / "0123456789ABCD"), Bytes('q', 64));
  EXPECT_EQ(camera_.State().picture_count, 0);
}

TEST_F(DownloadTest, EraseRefusedAfterSavingKeepsTheCount) {
  AddThreePictures();
  camsim::SetFailure("erase_all", -4);
  camera_.downloader().DownloadAll();
  EXPECT_EQ(Listing(dir_).size(), 3u);
  EXPECT_EQ(camera_.State().status, -4);
  EXPECT_EQ(camera_.State().picture_count, 3);
}

// What the folder already holds under picture B's name never changes, whatever it is, and
// nothing outside the folder changes: B is saved under a free name beside it, or counts as
// saved when a regular file there holds exactly its bytes. The card is erased each time.
TEST_F(DownloadTest, NeverReplacesWritesIntoOrFollowsWhatTheFolderHolds) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& dir, const fs::path& outside)> arrange;
    std::string b_saved_as;  // the file that holds B's bytes afterwards
  };
  const std::vector<uint8_t> b = Bytes('b', 500);
  auto write = [](const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  };
  const std::vector<Case> cases = {
      {"nothing", [](const fs::path&, const fs::path&) {}, "B.BMP"},
      {"the same picture", [&](const fs::path& dir, const fs::path&) { write(dir / "B.BMP", b); },
       "B.BMP"},
      {"another picture",
       [&](const fs::path& dir, const fs::path&) { write(dir / "B.BMP", Bytes('x', 500)); },
       "B-1.BMP"},
      {"another picture, read-only",
       [&](const fs::path& dir, const fs::path&) {
         write(dir / "B.BMP", Bytes('x', 50));
         fs::permissions(dir / "B.BMP", fs::perms::owner_read);
       },
       "B-1.BMP"},
      {"other pictures under the numbered names too",
       [&](const fs::path& dir, const fs::path&) {
         write(dir / "B.BMP", Bytes('x', 50));
         write(dir / "B-1.BMP", Bytes('y', 50));
       },
       "B-2.BMP"},
      {"the picture saved beside another by an earlier download",
       [&](const fs::path& dir, const fs::path&) {
         write(dir / "B.BMP", Bytes('x', 50));
         write(dir / "B-1.BMP", b);
       },
       "B-1.BMP"},
      {"a link to a file outside",
       [](const fs::path& dir, const fs::path& outside) {
         fs::create_symlink(outside, dir / "B.BMP");
       },
       "B-1.BMP"},
      {"a link to a file outside with the same bytes",
       [&](const fs::path& dir, const fs::path& outside) {
         write(outside, b);
         fs::create_symlink(outside, dir / "B.BMP");
       },
       "B-1.BMP"},
      {"a dangling link",
       [](const fs::path& dir, const fs::path& outside) {
         fs::create_symlink(outside.parent_path() / "nowhere", dir / "B.BMP");
       },
       "B-1.BMP"},
      {"a hard link to a file outside",
       [](const fs::path& dir, const fs::path& outside) {
         fs::create_hard_link(outside, dir / "B.BMP");
       },
       "B-1.BMP"},
      {"a FIFO",
       [](const fs::path& dir, const fs::path&) {
         ASSERT_EQ(::mkfifo((dir / "B.BMP").c_str(), 0600), 0);
       },
       "B-1.BMP"},
      {"a folder",
       [](const fs::path& dir, const fs::path&) { fs::create_directory(dir / "B.BMP"); },
       "B-1.BMP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartOver();
    const fs::path outside = root_ / "outside";
    write(outside, Bytes('o', 40));
    c.arrange(dir_, outside);
    const std::vector<uint8_t> outside_before = ReadFile(outside);
    const std::set<std::string> before = Listing(dir_);
    std::map<std::string, std::vector<uint8_t>> contents_before;
    for (const std::string& name : before) {
      if (fs::is_regular_file(fs::symlink_status(dir_ / name)))
        contents_before[name] = ReadFile(dir_ / name);
    }
    AddThreePictures();

    camera_.downloader().DownloadAll();

    EXPECT_EQ(camera_.State().status, 0);
    EXPECT_EQ(CallsOf("erase_all").size(), 1u);
    std::set<std::string> want = before;
    want.insert({"A.BMP", "C.BMP", c.b_saved_as});
    EXPECT_EQ(Listing(dir_), want);
    EXPECT_EQ(ReadFile(dir_ / "A.BMP"), Bytes('a', 300));
    EXPECT_EQ(ReadFile(dir_ / c.b_saved_as), b);
    EXPECT_EQ(ReadFile(dir_ / "C.BMP"), Bytes('c', 700));
    for (const auto& [name, bytes] : contents_before)
      EXPECT_EQ(ReadFile(dir_ / name), bytes) << name;
    EXPECT_EQ(ReadFile(outside), outside_before);
    EXPECT_EQ(Listing(root_).count("nowhere"), 0u);
  }
}

// Every way picture 2 of 3 can fail to be saved in full: status -1, the card is not erased,
// picture 1's file stays, nothing of picture 2 (not even its partial file) is left, and nothing
// appears outside the download directory. A fault of the camera's (a name, a transfer) costs
// only that picture: picture 3 is saved all the same; one of the folder's or the disk's stops
// the download there.
TEST_F(DownloadTest, KeepsTheCardWhenAPictureIsNotSavedInFull) {
  struct Case {
    const char* what;
    std::function<void(RecordingFileSystem& files)> arrange;  // runs after AddThreePictures
    std::set<std::string> kept = {"A.BMP"};                   // the files left in the directory
    int32_t picture_count = 3;
  };
  auto second = [](std::function<void(camsim::Picture&)> change) {
    return [change](RecordingFileSystem&) {
      std::vector<camsim::Picture> pictures = camsim::Pictures();
      change(pictures[1]);
      camsim::ClearPictures();
      for (camsim::Picture& p : pictures) camsim::AddPicture(p);
    };
  };
  const std::vector<Case> cases = {
      {"file cannot be created", [](RecordingFileSystem& files) { files.FailCall("create", 2); }},
      {"file cannot be synced", [](RecordingFileSystem& files) { files.FailCall("sync", 2); }},
      {"closing the file fails", [](RecordingFileSystem& files) { files.FailCall("close", 2); }},
      {"file cannot be named", [](RecordingFileSystem& files) { files.FailCall("rename", 2); }},
      {"folder cannot be synced",
       [](RecordingFileSystem& files) { files.FailCall("sync", 4); },
       {"A.BMP", "B.BMP", "C.BMP"}},
      {"name leaves the directory",
       second([](camsim::Picture& p) { p.name = "../x"; }),
       {"A.BMP", "C.BMP"}},
      {"name with a slash", second([](camsim::Picture& p) { p.name = "a/b"; }), {"A.BMP", "C.BMP"}},
      {"name with a backslash",
       second([](camsim::Picture& p) { p.name = "a\\b"; }),
       {"A.BMP", "C.BMP"}},
      {"absolute name", second([](camsim::Picture& p) { p.name = "/tmp/x"; }), {"A.BMP", "C.BMP"}},
      {"empty name", second([](camsim::Picture& p) { p.name = ""; }), {"A.BMP", "C.BMP"}},
      {"dot", second([](camsim::Picture& p) { p.name = "."; }), {"A.BMP", "C.BMP"}},
      {"dot dot", second([](camsim::Picture& p) { p.name = ".."; }), {"A.BMP", "C.BMP"}},
      {"name without NUL",
       second([](camsim::Picture& p) { p.name = "ABCDEFGHIJKLMNOP"; }),
       {"A.BMP", "C.BMP"}},
      {"same name as picture 1",
       second([](camsim::Picture& p) { p.name = "A.BMP"; }),
       {"A.BMP", "C.BMP"}},
      {"name left as picture 1's",
       second([](camsim::Picture& p) { p.writes_name = false; }),
       {"A.BMP", "C.BMP"}},
      {"short transfer", second([](camsim::Picture& p) { p.short_by = 10; }), {"A.BMP", "C.BMP"}},
      {"transfer fails after writing the whole file",
       second([](camsim::Picture& p) { p.transfer_result = -3; }),
       {"A.BMP", "C.BMP"}},
      {"transfer answers a positive code after writing the whole file",
       second([](camsim::Picture& p) { p.transfer_result = 2; }),
       {"A.BMP", "C.BMP"}},
      {"transfer of picture 2 only fails",
       [](RecordingFileSystem&) { camsim::SetFailure("get_picture_file.2", -3); },
       {"A.BMP", "C.BMP"}},
      {"failed transfer",
       [](RecordingFileSystem&) { camsim::SetFailure("get_picture_file", -2); },
       {}},
      {"failed name call",
       [](RecordingFileSystem&) { camsim::SetFailure("get_picture_file_name", -2); },
       {}},
      {"failed count",
       [](RecordingFileSystem&) { camsim::SetFailure("get_picture_count", -3); },
       {},
       -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartOver();
    AddThreePictures();
    RecordingFileSystem files;
    camera_.downloader().SetDownloadSeams(files, platform::SleepMs);
    c.arrange(files);
    camsim::ClearCalls();

    camera_.downloader().DownloadAll();

    EXPECT_EQ(camera_.State().status, -1);
    EXPECT_EQ(camera_.State().picture_count, c.picture_count);
    EXPECT_TRUE(CallsOf("erase_all").empty());
    EXPECT_EQ(camsim::Pictures().size(), 3u);
    EXPECT_EQ(Listing(root_).count("x"), 0u);  // nothing escaped
    EXPECT_EQ(Listing(dir_), c.kept);
    if (c.kept.count("A.BMP") != 0) {
      EXPECT_EQ(ReadFile(dir_ / "A.BMP"), Bytes('a', 300));
    }
  }
}

// A card that holds other pictures than the ones saved is never erased.
// A full disk is the disk's fault, not the camera's: the second picture's file writes into
// /dev/full, as on a disk with no room left.
TEST_F(DownloadTest, AFullDiskIsToldAsSuchAndTheCardIsKept) {
  class FullDisk : public platform::FileSystem {
   public:
    int CreateNewFile(int folder, const std::string& name) override {
      const int fd = FileSystem::CreateNewFile(folder, name);
      if (fd >= 0 && ++created == 2) {
        const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        if (full >= 0) {
          ::dup2(full, fd);
          ::close(full);
        }
      }
      return fd;
    }
    int created = 0;
  };
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  FullDisk files;
  camera_.downloader().SetDownloadSeams(files, [](uint32_t) {});
  struct Told : CameraObserver {
    void OnCommandDone(const std::string&, std::optional<int32_t>) override {}
    void OnDownload(const DownloadEvent& event) override {
      if (event.step == DownloadEvent::Step::kFailed) reason = event.reason;
    }
    std::string reason;
  } told;
  camera_.listeners().Add(&told);
  AddThreePictures();
  camera_.downloader().DownloadAll();
  camera_.listeners().Remove(&told);
  EXPECT_EQ(told.reason, "the disk is full (" + std::string(std::strerror(ENOSPC)) + ")");
  EXPECT_EQ(camera_.State().status, -1);
  EXPECT_TRUE(testing_support::CallsOf("erase_all").empty());
}

// Pictures the camera cannot send are each left out, and the result names the first few; after
// three in a row the download gives up the rest (the camera has most likely gone). The card is
// kept either way, and what was sent is saved.
TEST_F(DownloadTest, PicturesNotSentAreNamedAndThreeInARowEndTheDownload) {
  struct Case {
    const char* what;
    int pictures;
    std::set<int> failing;
    std::string reason;
    size_t transfers;
  };
  const std::string why = ": the camera could not send it (result -3)";
  const std::vector<Case> cases = {
      {"every other one of 14",
       14,
       {2, 4, 6, 8, 10, 12, 14},
       "7 pictures were not saved: picture 2 (P2.BMP)" + why + "; picture 4 (P4.BMP)" + why +
           "; picture 6 (P6.BMP)" + why + "; picture 8 (P8.BMP)" + why + "; picture 10 (P10.BMP)" +
           why + "; and 2 more",
       14},
      {"three in a row of 6",
       6,
       {2, 3, 4},
       "3 pictures were not saved: picture 2 (P2.BMP)" + why + "; picture 3 (P3.BMP)" + why +
           "; picture 4 (P4.BMP)" + why +
           "; the download stopped after picture 4, as the camera sent none of the last 3",
       4},
      {"the last three of 4",
       4,
       {2, 3, 4},
       "3 pictures were not saved: picture 2 (P2.BMP)" + why + "; picture 3 (P3.BMP)" + why +
           "; picture 4 (P4.BMP)" + why,
       4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartOver();
    for (int i = 1; i <= c.pictures; ++i) {
      camsim::AddPicture("P" + std::to_string(i) + ".BMP", Bytes('p', 40 + i));
    }
    for (int i : c.failing) camsim::SetFailure("get_picture_file." + std::to_string(i), -3);
    camsim::ClearCalls();
    struct Told : CameraObserver {
      void OnCommandDone(const std::string&, std::optional<int32_t>) override {}
      void OnDownload(const DownloadEvent& event) override { last = event; }
      DownloadEvent last;
    } told;
    camera_.listeners().Add(&told);
    camera_.downloader().DownloadAll();
    camera_.listeners().Remove(&told);
    EXPECT_EQ(told.last.step, DownloadEvent::Step::kCardKept);
    EXPECT_EQ(told.last.reason, c.reason);
    EXPECT_EQ(CallsOf("get_picture_file").size(), c.transfers);
    EXPECT_TRUE(CallsOf("erase_all").empty());
    EXPECT_EQ(camera_.State().status, -1);
    std::set<std::string> want;
    for (int i = 1; i <= static_cast<int>(c.transfers); ++i) {
      if (!c.failing.contains(i)) want.insert("P" + std::to_string(i) + ".BMP");
    }
    EXPECT_EQ(Listing(dir_), want);
    EXPECT_EQ(told.last.count, static_cast<int32_t>(want.size()));
  }
}

// Where the disk delays its allocation, a full disk shows only when the files are synced: told
// as a full disk too, the card kept.
TEST_F(DownloadTest, ADiskThatFillsUpAtTheSyncIsToldAsFull) {
  class FullAtSync : public platform::FileSystem {
   public:
    int Sync(int fd) override {
      if (FileSize(fd) >= 0) {  // a file, not the folder
        errno = ENOSPC;
        return -1;
      }
      return FileSystem::Sync(fd);
    }
  } files;
  camera_.downloader().SetDownloadSeams(files, [](uint32_t) {});
  struct Told : CameraObserver {
    void OnCommandDone(const std::string&, std::optional<int32_t>) override {}
    void OnDownload(const DownloadEvent& event) override {
      if (event.step == DownloadEvent::Step::kFailed) reason = event.reason;
    }
    std::string reason;
  } told;
  camera_.listeners().Add(&told);
  AddThreePictures();
  camera_.downloader().DownloadAll();
  camera_.listeners().Remove(&told);
  EXPECT_EQ(told.reason, "the disk is full (" + std::string(std::strerror(ENOSPC)) + ")");
  EXPECT_EQ(camera_.State().status, -1);
  EXPECT_TRUE(testing_support::CallsOf("erase_all").empty());
  EXPECT_TRUE(Listing(dir_).empty());
}

TEST_F(DownloadTest, NoEraseWhenTheCardNoLongerHoldsWhatWasSaved) {
  struct Case {
    const char* what;
    std::function<void(RecordingFileSystem& files)> arrange;
    size_t pictures_left;
  };
  const std::vector<Case> cases = {
      {"a picture taken after the first transfer",
       [](RecordingFileSystem& files) {
         files.on_file_written = [&files] {
           camsim::AddPicture("D.BMP", Bytes('d', 100));
           files.on_file_written = nullptr;
         };
       },
       4},
      {"a picture removed during the download",
       [](RecordingFileSystem& files) {
         files.on_file_written = [&files] {
           std::vector<camsim::Picture> pictures = camsim::Pictures();
           pictures.pop_back();
           camsim::ClearPictures();
           for (camsim::Picture& p : pictures) camsim::AddPicture(p);
           files.on_file_written = nullptr;
         };
       },
       2},
      {"a camera that counts one picture fewer than it holds",
       [](RecordingFileSystem&) { camsim::SetFailure("get_picture_count", 2); }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartOver();
    AddThreePictures();
    RecordingFileSystem files;
    camera_.downloader().SetDownloadSeams(files, platform::SleepMs);
    c.arrange(files);

    camera_.downloader().DownloadAll();

    EXPECT_EQ(camera_.State().status, -1);
    EXPECT_TRUE(CallsOf("erase_all").empty());
    EXPECT_EQ(camsim::Pictures().size(), c.pictures_left);
  }
}

TEST_F(DownloadTest, PreviewDoesNotWaitForTheWholeDownload) {
  for (int i = 0; i < 6; ++i) camsim::AddPicture("P" + std::to_string(i) + ".BMP", Bytes('p', 64));
  camsim::SetDelay("get_picture_file", 30);
  std::thread download([&] { camera_.Execute("FLUSH"); });
  // Once the first transfer has begun, a preview from another thread gets in between.
  EXPECT_TRUE(testkit::WaitUntil([] { return !CallsOf("get_picture_file_name").empty(); },
                                 std::chrono::seconds(20)));
  EXPECT_EQ(camera_.calls().TakePreview(), 0);
  download.join();
  const std::vector<std::string> names = CallNames();
  const auto preview = std::find(names.begin(), names.end(), "take_preview");
  const auto erase = std::find(names.begin(), names.end(), "erase_all");
  ASSERT_NE(preview, names.end());
  ASSERT_NE(erase, names.end());
  EXPECT_LT(preview, erase);
  EXPECT_EQ(camsim::MaxOverlap(), 1);
}

// What a killed download left (its partial files, marked as ours) goes at the next download, and
// the observer hears of each; nothing else: not the user's own ".thesis.tex.part", not a name
// that only looks like ours, not a link, not another user's, not one that a download in another
// program still writes.
TEST_F(DownloadTest, TheNextDownloadRemovesOnlyTheLeftoversOfKilledOnes) {
  struct Told : CameraObserver {
    void OnCommandDone(const std::string&, std::optional<int32_t>) override {}
    void OnDownload(const DownloadEvent& event) override {
      if (event.step == DownloadEvent::Step::kLeftoverRemoved) removed.insert(event.name);
    }
    std::set<std::string> removed;
  } told;
  camera_.listeners().Add(&told);
  auto partial = [](const std::string& name) { return Downloader::PartialFileName(name); };
  std::ofstream(root_ / "outside") << "precious";
  std::ofstream(dir_ / partial("A.BMP")) << "half";
  std::ofstream(dir_ / partial("X.JPG-2")) << "half";
  std::string forged = partial("Z.BMP");
  forged[forged.size() - 6] = forged[forged.size() - 6] == '0' ? '1' : '0';  // a wrong tag
  std::set<std::string> kept = {
      ".thesis.tex.part", ".A.BMP.part",    "Y.JPG.part",    ".part", forged,
      partial("L.BMP"),   partial("D.BMP"), partial("W.BMP")};
  for (const char* own : {".thesis.tex.part", ".A.BMP.part", "Y.JPG.part", ".part"}) {
    std::ofstream(dir_ / own) << "the user's own";
  }
  std::ofstream(dir_ / forged) << "looks like ours";
  fs::create_symlink(root_ / "outside", dir_ / partial("L.BMP"));
  fs::create_directory(dir_ / partial("D.BMP"));
  const int folder = platform::DefaultFileSystem().OpenFolder(dir_.string());
  ASSERT_GE(folder, 0);
  const int writing = platform::DefaultFileSystem().CreateNewFile(folder, partial("W.BMP"));
  ASSERT_GE(writing, 0);
  if (geteuid() == 0) {
    std::ofstream(dir_ / partial("O.BMP")) << "another user's";
    ASSERT_EQ(::chown((dir_ / partial("O.BMP")).c_str(), 65534, 65534), 0);
    kept.insert(partial("O.BMP"));
  }
  AddThreePictures();
  camera_.downloader().DownloadAll();
  camera_.listeners().Remove(&told);
  ::close(writing);
  ::close(folder);

  EXPECT_EQ(told.removed, std::set<std::string>({partial("A.BMP"), partial("X.JPG-2")}));
  std::set<std::string> expected = kept;
  expected.insert({"A.BMP", "B.BMP", "C.BMP"});
  std::set<std::string> names;  // the links themselves, not where they lead
  for (const auto& entry : fs::directory_iterator(dir_)) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, expected);
  EXPECT_EQ(ReadFile(root_ / "outside").size(), 8u);
  EXPECT_EQ(camera_.State().status, 0);

  // Pictures the camera names like partial files, ours or anyone's, are saved under visible
  // names, never to be taken for leftovers.
  StartOver();
  camsim::AddPicture(".P.BMP.part", Bytes('p', 100));
  camsim::AddPicture(".Q.veltrop-1", Bytes('q', 100));
  camsim::AddPicture("_P.BMP.part", Bytes('r', 100));  // alike only once made visible
  camera_.downloader().DownloadAll();
  EXPECT_EQ(Listing(dir_), std::set<std::string>({"_P.BMP.part", "_Q.veltrop-1", "_P.BMP-1.part"}));
  EXPECT_EQ(ReadFile(dir_ / "_P.BMP-1.part"), Bytes('r', 100));
  EXPECT_EQ(ReadFile(dir_ / "_P.BMP.part"), Bytes('p', 100));
  EXPECT_TRUE(camsim::Pictures().empty());
  EXPECT_EQ(camera_.State().status, 0);
}

}  // namespace
}  // namespace veltrop
