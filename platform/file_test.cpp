#include "platform/file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace veltrop::platform {
namespace {

namespace fs = std::filesystem;

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "veltrop-file-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(FileTest, CreatesOrEmptiesAFile) {
  const std::string path = (dir_ / "pic.jpg").string();
  std::ofstream(path) << "old contents";
  int fd = CreateFileForWriting(path);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(FileSize(fd), 0);
  ASSERT_EQ(::write(fd, "abc", 3), 3);
  EXPECT_EQ(FileSize(fd), 3);
  EXPECT_EQ(CloseFile(fd), 0);
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "abc");
}

TEST_F(FileTest, CreationInAMissingDirectoryFails) {
  EXPECT_EQ(CreateFileForWriting((dir_ / "missing" / "pic.jpg").string()), -1);
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(FileTest, ClosingABadDescriptorFails) {
  EXPECT_EQ(CloseFile(-1), -1);
  EXPECT_EQ(FileSize(-1), -1);
}

TEST(JoinPathTest, JoinsWithOneSlash) {
  EXPECT_EQ(JoinPath("./", "a.jpg"), "./a.jpg");
  EXPECT_EQ(JoinPath("dir", "a.jpg"), "dir/a.jpg");
  EXPECT_EQ(JoinPath("/tmp/x/", "b"), "/tmp/x/b");
  EXPECT_EQ(JoinPath("", "b"), "b");
}

}  // namespace
}  // namespace veltrop::platform
