// The simulated camera through its C interface, as the program reaches it.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "camsim/camsim.h"
#include "camsim/state.h"
#include "platform/dynamic_library.h"
#include "testing/temp_dir.h"

namespace camsim {
namespace {

// Gives each test a freshly reset camera and a loaded library. The camera is shared by the whole
// process, so what a test sets through the control functions is what the looked-up operations see.
class CamsimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    library_ = veltrop::platform::LoadLibraryByName("Olcamapi.dll");
    // A fatal failure here skips the test body but not TearDown, which therefore checks for null.
    ASSERT_NE(library_, nullptr);
  }
  void TearDown() override {
    if (library_ != nullptr) veltrop::platform::UnloadLibrary(library_);
  }
  // F is a plain function type such as int32_t(char*), and must match the export exactly, since
  // the cast checks nothing.
  template <typename F>
  F* Op(const char* name) {
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns a pointer.
    void* address = veltrop::platform::LookUpExport(library_, name);
    EXPECT_NE(address, nullptr) << name;
    return reinterpret_cast<F*>(address);
  }
  // What a program gets for one preview: take it, then read picture index 0.
  std::vector<uint8_t> TakeAndReadPreview() {
    EXPECT_EQ(Op<int32_t()>("Cam_take_preview")(), 0);
    const int32_t size = Op<int32_t(int32_t)>("Cam_get_picture_size")(0);
    // A failed size call gives a negative number, which would turn into a huge size_t. Clamping to
    // 0 gives an empty vector instead.
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max(size, 0)));
    EXPECT_EQ(Op<int32_t(void*, int32_t)>("Cam_get_picture_buffer")(bytes.data(), 0), 0);
    return bytes;
  }
  void* library_ = nullptr;
};

// Each buffer is followed by guard elements with a known value, so a write past the documented
// size shows up as a changed guard.
TEST_F(CamsimTest, TextsAndNamesStayInsideTheirBuffers) {
  SetText("id", std::string(500, 'i'));
  SetText("maker", std::string(500, 'm'));
  ClearPictures();
  AddPicture("ABCDEFGHIJKLMNOPQRST", {1, 2, 3});  // longer than the 15-byte buffer
  AddPicture("SHORT.BMP", {4});

  std::vector<char> id(128 + 16, '#');
  EXPECT_EQ(Op<int32_t(char*)>("Cam_get_id")(id.data()), 0);
  // 500 characters are cut to 127, and the 128th byte holds the NUL.
  EXPECT_EQ(std::string(id.data()), std::string(127, 'i'));
  EXPECT_EQ(std::string(id.begin() + 128, id.end()), std::string(16, '#'));

  std::vector<char> maker(256 + 16, '#');
  EXPECT_EQ(Op<int32_t(char*)>("Cam_get_maker")(maker.data()), 0);
  EXPECT_EQ(std::string(maker.data()), std::string(255, 'm'));
  EXPECT_EQ(std::string(maker.begin() + 256, maker.end()), std::string(16, '#'));

  auto* name_of = Op<int32_t(char*, int32_t)>("Cam_get_picture_file_name");
  // Fifteen bytes of buffer and four guards. The 20-character name fills exactly the fifteen, so
  // the whole vector is compared rather than read as a C string.
  std::vector<char> name(15 + 4, '#');
  EXPECT_EQ(name_of(name.data(), 1), 0);
  EXPECT_EQ(std::string(name.begin(), name.end()), "ABCDEFGHIJKLMNO####");  // no NUL, no more
  EXPECT_EQ(name_of(name.data(), 2), 0);
  EXPECT_STREQ(name.data(), "SHORT.BMP");
  EXPECT_EQ(name_of(name.data(), 3), -1);  // no such picture

  // The record has 23 words, 0 to 22; words 23 and 24 are the guards.
  std::vector<int32_t> memory(23 + 2, -5);
  EXPECT_EQ(Op<int32_t(int32_t*)>("Cam_get_memory_info")(memory.data()), 0);
  // Word 18 holds the memory_left value. The filler would have put 18 here, so this also shows
  // that the value is written after the filler.
  EXPECT_EQ(memory[18], 6144);
  EXPECT_EQ(memory[23], -5);
  EXPECT_EQ(memory[24], -5);
}

// Picture B has four bytes and falls short by three, so only its first byte, 7, reaches the file.
TEST_F(CamsimTest, PictureFileHoldsThePictureOrFallsShortWhenAsked) {
  ClearPictures();
  AddPicture(Picture{"A.BMP", {1, 2, 3, 4, 5, 6}, true, 0});
  AddPicture(Picture{"B.BMP", {7, 8, 9, 10}, true, 3});
  auto* file_of = Op<int32_t(int32_t, int32_t)>("Cam_get_picture_file");
  for (auto [index, want] :
       std::vector<std::pair<int32_t, std::vector<uint8_t>>>{{1, {1, 2, 3, 4, 5, 6}}, {2, {7}}}) {
    FILE* file = ::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file_of(::fileno(file), index), 0);
    std::vector<uint8_t> got(16);
    // The write leaves the file offset at the end, so pread reads from offset 0 without moving it.
    // The 16-byte vector is larger than either picture, so surplus bytes would be seen.
    got.resize(::pread(::fileno(file), got.data(), got.size(), 0));
    EXPECT_EQ(got, want) << index;
    ::fclose(file);
  }
  // The reported size stays 4 although the file got one byte, which is how a caller can notice the
  // short transfer.
  EXPECT_EQ(Op<int32_t(int32_t)>("Cam_get_picture_size")(2), 4);
  EXPECT_EQ(Op<int32_t(int32_t)>("Cam_get_picture_size")(0),
            static_cast<int32_t>(MakeBmp(160, 120, 1000).size()));
}

// A forced failure returns its code, leaves the caller's buffer alone and is still recorded as a
// call.
TEST_F(CamsimTest, FailuresPortAnswerAndCallLog) {
  SetFailure("get_id", -3);
  char id[128] = "untouched";
  EXPECT_EQ(Op<int32_t(char*)>("Cam_get_id")(id), -3);
  EXPECT_STREQ(id, "untouched");
  ClearFailure("get_id");
  auto* set_port = Op<int32_t(int32_t)>("Cam_set_port");
  EXPECT_EQ(set_port(160), 160);
  SetPortAnswer(0);
  EXPECT_EQ(set_port(160), 0);
  int32_t record[2] = {120, 7};
  EXPECT_EQ(Op<int32_t(int32_t*)>("Cam_set_focal_length")(record), 0);
  // Only the first word of the record is the focal length; the second is kept under another key.
  EXPECT_EQ(GetValue("focal_length"), 120);
  // Operations are recorded without the Cam_ prefix. Buffers leave no argument behind, so get_id
  // has an empty list, while the focal length record is listed by its two words.
  EXPECT_EQ(Calls(), (std::vector<Call>{{"get_id", {}, -3},
                                        {"set_port", {160}, 160},
                                        {"set_port", {160}, 0},
                                        {"set_focal_length", {120, 7}, 0}}));
}

TEST_F(CamsimTest, DefaultPicturesAreDistinctImages) {
  const std::vector<Picture> pictures = Pictures();
  ASSERT_EQ(pictures.size(), 12u);
  for (size_t i = 0; i < pictures.size(); ++i) {
    // The number is padded to four digits: i = 8 gives PICT0009.BMP and i = 9 gives PICT0010.BMP.
    EXPECT_EQ(pictures[i].name,
              "PICT" + std::string(i < 9 ? "000" : "00") + std::to_string(i + 1) + ".BMP");
    // A BMP has a 14-byte file header and a 40-byte info header, so more than 54 bytes means there
    // is pixel data.
    ASSERT_GT(pictures[i].bytes.size(), 54u);
    EXPECT_EQ(pictures[i].bytes[0], 'B');
    EXPECT_EQ(pictures[i].bytes[1], 'M');
    for (size_t j = 0; j < i; ++j) EXPECT_NE(pictures[i].bytes, pictures[j].bytes) << i << j;
  }
}

// Covers the still preview, the moving one, a repeated read and a refused take, in that order; the
// frame numbers expected later depend on the takes before them.
TEST_F(CamsimTest, PreviewMovesFromOneTakeToTheNextOnlyWhenAskedTo) {
  const std::vector<uint8_t> still = MakeBmp(160, 120, kDefaultPreviewSeed);
  EXPECT_EQ(TakeAndReadPreview(), still);
  EXPECT_EQ(TakeAndReadPreview(), still);

  // Switching sets the frame counter to 0, so the next take yields frame 1.
  SetMovingPreview(true);
  const std::vector<uint8_t> first = TakeAndReadPreview();
  const std::vector<uint8_t> second = TakeAndReadPreview();
  EXPECT_EQ(first, MakePreviewFrame(160, 120, 1));
  EXPECT_EQ(second, MakePreviewFrame(160, 120, 2));
  EXPECT_NE(first, second);
  EXPECT_NE(first, still);
  EXPECT_EQ(first.size(), still.size());  // still a 160x120 BMP
  // Reading again without taking a new preview gives the same frame.
  std::vector<uint8_t> again(second.size());
  EXPECT_EQ(Op<int32_t(void*, int32_t)>("Cam_get_picture_buffer")(again.data(), 0), 0);
  EXPECT_EQ(again, second);
  // A preview the camera refuses to take is no new frame.
  SetFailure("take_preview", -2);
  // The refused take must not advance the counter, so the next successful one is frame 3, not 4.
  EXPECT_EQ(Op<int32_t()>("Cam_take_preview")(), -2);
  ClearFailure("take_preview");
  EXPECT_EQ(TakeAndReadPreview(), MakePreviewFrame(160, 120, 3));
}

// Frames far apart differ too: the counter is drawn, not only the bar, which comes round again.
TEST(MovingPreviewTest, FramesShowTheirNumber) {
  EXPECT_NE(MakePreviewFrame(160, 120, 1), MakePreviewFrame(160, 120, 161));
}

}  // namespace
}  // namespace camsim

namespace camsim {
namespace {

// Resident memory of this process in KiB.
long ResidentKib() {
  // The wanted line starts with the six characters VmRSS:, which substr(6) removes. std::stol then
  // skips the blanks and stops at the unit. The result is -1 when there is no such line.
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

TEST_F(CamsimTest, ThousandsOfPicturesAreMadeWhenReadNotAtStart) {
  const long before = ResidentKib();
  // picture_count is not a stored value: setting it resizes the picture list.
  ASSERT_TRUE(SetValue("picture_count", 9999));
  // ResidentKib counts in KiB, so the limit is 64 MiB.
  EXPECT_LT(ResidentKib() - before, 64 * 1024);  // 9999 pictures held whole would be 568 MB
  auto* size_of = Op<int32_t(int32_t)>("Cam_get_picture_size");
  // A generated picture is drawn from its own number, so picture 9999 must equal the image made
  // from seed 9999.
  const std::vector<uint8_t> last = MakeBmp(160, 120, 9999);
  EXPECT_EQ(size_of(9999), static_cast<int32_t>(last.size()));
  std::vector<uint8_t> got(last.size());
  EXPECT_EQ(Op<int32_t(void*, int32_t)>("Cam_get_picture_buffer")(got.data(), 9999), 0);
  EXPECT_EQ(got, last);
}

TEST_F(CamsimTest, OnePictureCanFailAloneAndATransferCanFailAfterAFullFile) {
  ClearPictures();
  AddPicture("A.BMP", {1, 2, 3});
  Picture late{"B.BMP", {4, 5}, true, 0};
  // transfer_result is returned after the bytes are written, unlike SetFailure, which stops the
  // transfer before it starts.
  late.transfer_result = 3;
  AddPicture(late);
  // An operation name followed by a dot and an index limits the failure to that one picture.
  SetFailure("get_picture_file.1", -3);
  auto* file_of = Op<int32_t(int32_t, int32_t)>("Cam_get_picture_file");
  FILE* file = ::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file_of(::fileno(file), 1), -3);
  EXPECT_EQ(::lseek(::fileno(file), 0, SEEK_END), 0);  // the failed transfer wrote nothing
  EXPECT_EQ(file_of(::fileno(file), 2), 3);
  EXPECT_EQ(::lseek(::fileno(file), 0, SEEK_END), 2);  // a whole file, and still a failure
  ::fclose(file);
  EXPECT_EQ(Op<int32_t(int32_t)>("Cam_get_picture_size")(1), 3);  // other calls unaffected
}

// Works on a CameraState of its own, not on the shared camera, so these tests need neither the
// library nor Reset.
class ScenarioFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ok());
    dir_ = temp_.path();
    state_ = internal::DefaultState();
  }
  veltrop::testkit::TempDir temp_{"camsim-scenario"};
  std::string dir_;
  internal::CameraState state_;
};

// Any value but 0 and 1 tried here, namely 2, must be refused.
TEST_F(ScenarioFileTest, MovingPreviewKeyTakesZeroOrOne) {
  EXPECT_FALSE(state_.moving_preview);
  EXPECT_TRUE(internal::ApplySetting(state_, "moving_preview", "1"));
  EXPECT_TRUE(state_.moving_preview);
  EXPECT_FALSE(internal::ApplySetting(state_, "moving_preview", "2"));
  EXPECT_TRUE(internal::ApplySetting(state_, "moving_preview", "0"));
  EXPECT_FALSE(state_.moving_preview);
}

TEST_F(ScenarioFileTest, APreviewFileBecomesPictureZero) {
  // The inner block closes the stream, so the bytes are on disk before the setting reads them.
  const std::string path = dir_ + "/preview.jpg";
  {
    std::ofstream out(path, std::ios::binary);
    out << "\xff\xd8 not really a JPEG";
  }
  EXPECT_TRUE(internal::ApplySetting(state_, "preview_file", path));
  EXPECT_EQ(std::string(state_.preview.bytes.begin(), state_.preview.bytes.end()),
            "\xff\xd8 not really a JPEG");
  // Zero marks a picture whose stored bytes count, not one drawn from a number.
  EXPECT_EQ(state_.preview.generated, 0);
  const std::vector<uint8_t> before = state_.preview.bytes;
  // A missing file, an endless device and an empty path are each refused, and a refusal keeps the
  // preview loaded before.
  for (const std::string& bad : {path + ".missing", std::string("/dev/zero"), std::string("")}) {
    EXPECT_FALSE(internal::ApplySetting(state_, "preview_file", bad)) << bad;
    EXPECT_EQ(state_.preview.bytes, before);
  }
}

// Reading /dev/zero would never end, and a plain open of a FIFO for reading waits for a writer, so
// a missing check could hang the test.
TEST_F(ScenarioFileTest, ASpecialFileIsRefusedInOneLineWithoutBeingRead) {
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {std::string("/dev/zero"), fifo}) {
    const std::string report = internal::ApplyScenarioFile(state_, path.c_str());
    EXPECT_EQ(report, "camsim: CAMSIM_SCENARIO file " + path + " is not a regular file; ignored\n");
  }
}

TEST_F(ScenarioFileTest, WhatIsReadAndEchoedIsBounded) {
  const std::string path = dir_ + "/scenario";
  {
    std::ofstream out(path, std::ios::binary);
    out << "battery=12\n" << std::string(300, 'z') << "\x01\n";
    // The run of # is as long as the whole limit, which pushes battery=99 beyond it. What is read
    // of the run is a comment and earns no message.
    out << std::string(internal::kMaxScenarioBytes, '#') << "\nbattery=99\n";
  }
  const std::string report = internal::ApplyScenarioFile(state_, path.c_str());
  EXPECT_EQ(state_.values["battery"], 12);  // the line beyond the limit was not read
  EXPECT_EQ(report,
            "camsim: " + path + ": only the first " + std::to_string(internal::kMaxScenarioBytes) +
                " bytes are read\n" + "camsim: " + path +
                ":2: not understood: " + std::string(internal::kMaxEchoBytes, 'z') + "...\n");
  std::ofstream(path, std::ios::binary) << "id\x1b[2J\n";
  EXPECT_EQ(internal::ApplyScenarioFile(state_, path.c_str()),
            "camsim: " + path + ":1: not understood: id\\x1b[2J\n");
}

}  // namespace
}  // namespace camsim
