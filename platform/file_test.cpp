/*
 * Exercises FileSystem and SameContents on real directory entries. The fixture makes a folder and
 * a file beside it before each test and opens the folder; most operations then take that
 * descriptor with a bare name. Three tests fill the folder with entries of different kinds, try to
 * create, open or rename onto them, and check the returned code as well as what is left on disk.
 * Entries that lead to the outside file would reveal a followed or overwritten link as changed
 * contents there. The other tests cover comparison by content and failing paths and descriptors.
 */
#include "platform/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/temp_dir.h"

namespace veltrop::platform {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as "", so comparing with a non-empty text also fails when the
// file is missing.
std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The folder is <root>/dir; <root>/outside is a file that nothing may change.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    root_ = temp_.path();
    dir_ = root_ / "dir";
    fs::create_directory(dir_);
    outside_ = root_ / "outside";
    std::ofstream(outside_) << "outside";
    folder_ = files_.OpenFolder(dir_.string());
    ASSERT_GE(folder_, 0);
  }
  // GoogleTest runs this even after a failed ASSERT in SetUp; folder_ is then -1 and Close just
  // returns -1.
  void TearDown() override { files_.Close(folder_); }
  // Entries of every kind under the names "file", "link", "dangling", "hard", "fifo", "sub".
  void MakeHostileEntries() {
    std::ofstream(dir_ / "file") << "old";
    fs::create_symlink(outside_, dir_ / "link");
    fs::create_symlink(root_ / "nowhere", dir_ / "dangling");
    // Shares its inode with outside_, so it counts as a regular file, and truncating it would
    // empty outside_ too.
    fs::create_hard_link(outside_, dir_ / "hard");
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir_ / "sub");
  }
  FileSystem files_;
  testkit::TempDir temp_{"veltrop-file"};
  fs::path root_;
  fs::path dir_;
  fs::path outside_;
  int folder_ = -1;
};

constexpr const char* kHostileNames[] = {"file", "link", "dangling", "hard", "fifo", "sub"};

TEST_F(FileTest, CreatesOnlyNewFilesAndNeverOpensAnExistingEntry) {
  MakeHostileEntries();
  for (const char* name : kHostileNames) {
    SCOPED_TRACE(name);
    EXPECT_EQ(files_.CreateNewFile(folder_, name), -1);  // a FIFO would block here if opened
    EXPECT_TRUE(files_.Exists(folder_, name));
  }
  EXPECT_EQ(Contents(dir_ / "file"), "old");
  EXPECT_EQ(Contents(outside_), "outside");
  // Creating through "dangling" would have made the link's target appear here.
  EXPECT_FALSE(fs::exists(root_ / "nowhere"));

  const int fd = files_.CreateNewFile(folder_, "new");
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "abc", 3), 3);
  EXPECT_EQ(files_.FileSize(fd), 3);
  EXPECT_EQ(files_.StartWriteBack(fd), 0);
  EXPECT_EQ(files_.Sync(fd), 0);
  EXPECT_EQ(files_.Close(fd), 0);
  EXPECT_EQ(Contents(dir_ / "new"), "abc");
  EXPECT_EQ(files_.CreateNewFile(folder_, "../escape"), -1);
  EXPECT_FALSE(fs::exists(root_ / "escape"));
}

TEST_F(FileTest, OpensForReadingOnlyRegularFilesThatAreNoLink) {
  MakeHostileEntries();
  for (const char* name : {"link", "dangling", "fifo", "sub", "absent"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(files_.OpenRegularFile(folder_, name), -1);
  }
  // "hard" opens because a hard link is itself a regular file; only symbolic links are refused.
  for (const char* name : {"file", "hard"}) {
    const int fd = files_.OpenRegularFile(folder_, name);
    ASSERT_GE(fd, 0) << name;
    EXPECT_EQ(files_.Close(fd), 0);
  }
  EXPECT_FALSE(files_.Exists(folder_, "absent"));
}

TEST_F(FileTest, RenamesWithoutEverReplacing) {
  MakeHostileEntries();
  std::ofstream(dir_ / "tmp") << "picture";
  // Each refusal must leave "tmp" in place, as the next name and the later rename to "final" use
  // it again.
  for (const char* name : kHostileNames) {
    SCOPED_TRACE(name);
    EXPECT_EQ(files_.RenameNoReplace(folder_, "tmp", name), FileSystem::kNameTaken);
  }
  EXPECT_EQ(Contents(dir_ / "file"), "old");
  EXPECT_EQ(Contents(outside_), "outside");
  // is_symlink looks at the entry itself; exists would follow the link and be false even with the
  // entry intact.
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling"));
  EXPECT_EQ(files_.RenameNoReplace(folder_, "tmp", "final"), 0);
  EXPECT_EQ(Contents(dir_ / "final"), "picture");
  EXPECT_FALSE(fs::exists(dir_ / "tmp"));
  EXPECT_EQ(files_.RenameNoReplace(folder_, "tmp", "other"), -1);  // nothing to rename
  EXPECT_EQ(files_.Sync(folder_), 0);
  EXPECT_EQ(files_.RemoveFile(folder_, "final"), 0);
  EXPECT_EQ(files_.RemoveFile(folder_, "final"), -1);
}

TEST_F(FileTest, SameContentsComparesEveryByte) {
  // 204800 bytes exceed SameContents' 65536-byte chunk: with full reads that is three chunks and a
  // last one of 8192, which is where "c" differs. "d" has 204801 bytes and is refused by size
  // alone.
  const std::string big(200 * 1024, 'x');
  std::ofstream(dir_ / "a") << big;
  std::ofstream(dir_ / "b") << big;
  std::ofstream(dir_ / "c") << big.substr(1) << 'y';  // same size, last byte differs
  std::ofstream(dir_ / "d") << big << 'x';
  const int a = files_.OpenRegularFile(folder_, "a");
  const int b = files_.OpenRegularFile(folder_, "b");
  const int c = files_.OpenRegularFile(folder_, "c");
  const int d = files_.OpenRegularFile(folder_, "d");
  EXPECT_TRUE(SameContents(files_, a, b));
  EXPECT_FALSE(SameContents(files_, a, c));
  EXPECT_FALSE(SameContents(files_, a, d));
  // FileSize(-1) is -1, which cannot equal 204800, so nothing is read.
  EXPECT_FALSE(SameContents(files_, a, -1));
  for (int fd : {a, b, c, d}) files_.Close(fd);
}

TEST_F(FileTest, FolderMustBeAFolderAndBadDescriptorsFail) {
  EXPECT_EQ(files_.OpenFolder(outside_.string()), -1);
  EXPECT_EQ(files_.OpenFolder((root_ / "missing").string()), -1);
  ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0600), 0);
  EXPECT_EQ(files_.OpenFolder((root_ / "fifo").string()), -1);  // without waiting for a writer
  EXPECT_EQ(files_.Close(-1), -1);
  EXPECT_EQ(files_.FileSize(-1), -1);
  EXPECT_EQ(files_.Sync(-1), -1);
  EXPECT_EQ(files_.StartWriteBack(-1), -1);
}

}  // namespace
}  // namespace veltrop::platform
