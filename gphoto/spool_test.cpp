// The spool folder's record: what it lists, what it refuses, and how it shrinks.
#include "gphoto/spool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/temp_dir.h"

namespace veltrop::gphoto {
namespace {

using Listing = std::vector<std::pair<std::string, int64_t>>;

class SpoolRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    ASSERT_EQ(::mkdir(folder_.c_str(), 0700), 0);
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ + "/" + name, std::ios::binary) << text;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(folder_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  testkit::TempDir temp_{"veltrop-spool"};
  const std::string folder_ = temp_.File("spool");
};

// A name with a NUL or a control byte in the record names nothing: cut at the NUL it would be
// another file's ("foo"), which must never be listed, read or deleted.
TEST_F(SpoolRecordTest, ALineWithANulOrAControlByteIsRefusedByItsNumber) {
  struct Case {
    const char* name;
    std::string record;
    const char* told;
  };
  const Case cases[] = {
      {"NUL", std::string("5 capt0001.jpg\n5 foo\0bar\n", 25),
       "line 2 of %/.captures holds a NUL byte; it is left out"},
      {"escape", "5 foo\x1b[2J\n5 capt0001.jpg\n",
       "line 1 of %/.captures holds a control character; it is left out"},
      {"carriage return", "5 foo\r\n5 capt0001.jpg\n",
       "line 1 of %/.captures holds a control character; it is left out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("foo", "other");  // someone else's file of the same size
    Write("capt0001.jpg", "12345");
    Write(".captures", c.record);
    std::unique_ptr<Spool> spool = Spool::Open(folder_, false);
    ASSERT_NE(spool, nullptr);
    EXPECT_EQ(spool->List(), (Listing{{"capt0001.jpg", 5}}));
    std::string told = c.told;
    told.replace(told.find('%'), 1, folder_);
    EXPECT_EQ(spool->TakeProblems(), std::vector<std::string>{told});
    EXPECT_EQ(spool->OpenForReading("foo"), -1);
    EXPECT_EQ(spool->Remove({"foo"}), 0);
    EXPECT_EQ(Read("foo"), "other");
    // Told once: the record no longer holds the line.
    EXPECT_EQ(spool->List(), (Listing{{"capt0001.jpg", 5}}));
    EXPECT_TRUE(spool->TakeProblems().empty());
  }
}

// The record shrinks as its captures leave, so that a count costs what the spool holds.
TEST_F(SpoolRecordTest, TheRecordKeepsOnlyTheCapturesStillThere) {
  std::string record;
  for (int i = 0; i < 5000; ++i) record += "3 gone" + std::to_string(i) + ".jpg\n";
  record += "3 kept.jpg\n3 kept.jpg\n3 resized.jpg\n3 torn";
  Write(".captures", record);
  Write("kept.jpg", "abc");
  Write("resized.jpg", "abcdef");
  std::unique_ptr<Spool> spool = Spool::Open(folder_, false);
  ASSERT_NE(spool, nullptr);
  EXPECT_EQ(spool->List(), (Listing{{"kept.jpg", 3}}));
  EXPECT_EQ(Read(".captures"), "3 kept.jpg\n");
  EXPECT_EQ(Read("resized.jpg"), "abcdef");  // not ours any more, and left alone

  // A capture removed, and one that left on its own, both leave the record.
  Write("second.jpg", "xy");
  Write(".captures", "3 kept.jpg\n2 second.jpg\n");
  std::filesystem::remove(folder_ + "/second.jpg");
  EXPECT_EQ(spool->Remove({"kept.jpg"}), 0);
  EXPECT_EQ(Read(".captures"), "");
}

}  // namespace
}  // namespace veltrop::gphoto
