/*
 * Runs command strings through a CCamera against the simulated camera, then compares the library
 * calls it recorded, the cached state and the previews handed on with what each command should
 * cause. Most tests are tables of cases fed to the fixture's Run, which empties the call record,
 * executes one command and strips the leading colour-balance read. The simulator's settings
 * outlast a single command, so a failure set in a test holds for the commands after it until it is
 * cleared or the simulator is reset.
 */
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_test_support.h"
#include "camsim/camsim.h"

namespace veltrop {
namespace {

using testing_support::CallsOf;
using testing_support::ChangeState;

// Gives each test its own camera with known counts and an empty call record.
class InterpreterTest : public testing_support::CameraTest {
 protected:
  void SetUp() override {
    testing_support::CameraTest::SetUp();
    camsim::ClearCalls();  // the reset at binding
    // Counts that a picture neither reads back nor fills up.
    ChangeState(camera_, [&](CameraState& s) { s.picture_count = 40; });
    // TakeUpdatesCountsAndFlushDownloads builds on these numbers: one picture turns 40 and 61 into
    // 41 and 60.
    ChangeState(camera_, [&](CameraState& s) { s.remaining_count = 61; });
  }
  // Runs the command; returns the calls it made after the colour-balance read, which it
  // checks comes first.
  std::vector<camsim::Call> Run(const std::string& command) {
    // Without this the record would still hold the calls of earlier commands, and the check of the
    // first call would look at the wrong one.
    camsim::ClearCalls();
    camera_.Execute(command);
    std::vector<camsim::Call> calls = camsim::Calls();
    EXPECT_FALSE(calls.empty());
    // EXPECT_FALSE reports but does not stop, and front() on an empty vector is undefined. An
    // ASSERT cannot stand here, because the function returns a value.
    if (calls.empty()) return calls;
    EXPECT_EQ(calls.front().op, "get_color_bal") << command;
    calls.erase(calls.begin());
    return calls;
  }
  CCamera camera_;
};

// Covers splitting alone, with no command carried out. Only the space separates words: a tab stays
// inside its word, so "ZOOM\t100" is one word.
TEST_F(InterpreterTest, TokenizeSplitsAtSpacesOnly) {
  struct Case {
    std::string command;
    std::vector<std::string> words;
  };
  // Longer than the 127 bytes a word may keep, so the case below shows the cut.
  const std::string long_word(200, 'L');
  const std::vector<Case> cases = {
      {"", {}},
      {"     ", {}},
      {"  TAKE   ", {"TAKE"}},
      {"ZOOM  100", {"ZOOM", "100"}},
      {"ZOOM\t100", {"ZOOM\t100"}},
      {"take 5", {"take", "5"}},
      {"A B C D E F", {"A", "B", "C", "D"}},             // surplus words dropped
      {"X " + long_word, {"X", std::string(127, 'L')}},  // long words cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Fills all four slots first, so that a word left over from the previous command would show up
    // after a shorter one.
    camera_.interpreter().Tokenize("OLD WORDS FROM BEFORE");
    camera_.interpreter().Tokenize(c.command);
    ASSERT_EQ(camera_.interpreter().TokenCount(), static_cast<int32_t>(c.words.size()));
    // Goes through every slot, not just the counted ones: those past the last word must be empty.
    for (size_t i = 0; i < CommandInterpreter::kTokenWords; ++i) {
      EXPECT_EQ(camera_.interpreter().TokenWords()[i], i < c.words.size() ? c.words[i] : "") << i;
    }
  }
}

// Uses "RES" because it passes its number on unchanged in a single call. Reading stops at the
// first character that does not belong to the number, so "0x10" gives 0 and "3.9" gives 3; a word
// without leading digits gives 0.
TEST_F(InterpreterTest, ArgumentRule) {
  struct Case {
    std::string command;
    int32_t argument;
  };
  const std::vector<Case> cases = {
      {"RES 12abc", 12},
      {"RES -5", -5},
      {"RES +7", 7},
      {"RES 0x10", 0},
      {"RES 3.9", 3},
      {"RES abc", 0},
      {"RES", 0},
      {"RES \t\v42", 42},  // white space inside the word is skipped
      {"RES +", 0},
      {"RES 2147483647", INT32_MAX},
      {"RES 99999999999999999999", INT32_MAX},  // saturates
      {"RES -2147483648", INT32_MIN},
      {"RES -99999999999999999999", INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::vector<camsim::Call> calls = Run(c.command);
    // Stops the test here if the count is wrong, since calls[0] is read next.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].op, "set_resolution");
    EXPECT_EQ(calls[0].args, std::vector<int32_t>{c.argument});
  }
}

// Keywords match in full and in upper case: "take" and "TAKEX" cause nothing beyond the
// colour-balance read. Surplus arguments are ignored, and "FLASH" is the one setter here that
// reads its value back.
TEST_F(InterpreterTest, KeywordsAreExactAndEachCallsItsOperation) {
  struct Case {
    std::string command;
    std::vector<std::string> ops;  // after the colour-balance read
    std::vector<int32_t> args;     // of the first call, when there is one
  };
  const std::vector<Case> cases = {
      {"", {}, {}},
      {"    ", {}, {}},
      {"  TAKE   ", {"take_pic"}, {}},
      {"TAKE 5", {"take_pic"}, {}},
      {"take", {}, {}},
      {"TAKEX", {}, {}},
      {"ZOOM\t100", {}, {}},
      {"TAKEP", {"take_preview"}, {}},
      {"FLASH 1 2 3", {"set_flash_mode", "get_flash_mode"}, {1}},
      {"FLASH +2", {"set_flash_mode", "get_flash_mode"}, {2}},
      {"FLASH 3", {"set_flash_mode", "get_flash_mode"}, {3}},
      {"FLASH x", {"set_flash_mode", "get_flash_mode"}, {0}},
      {"FOCUS 3", {"set_focus"}, {3}},
      {"LSRC 2", {"set_light_source"}, {2}},
      {"AUDIO 1", {"set_audio"}, {1}},
      {"BEEP 1", {"set_beep_mode"}, {1}},
      {"ISO", {"set_iso_speed_ratings"}, {0}},
      {"ISO 2", {"set_iso_speed_ratings"}, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::vector<camsim::Call> calls = Run(c.command);
    std::vector<std::string> ops;
    for (const camsim::Call& call : calls) ops.push_back(call.op);
    EXPECT_EQ(ops, c.ops);
    // A command that made no call has no arguments to compare.
    if (!calls.empty()) {
      EXPECT_EQ(calls[0].args, c.args);
    }
  }
}

// "ZOOM" outside 65 to 195 is refused without a call, and a missing number counts as 0, so it is
// refused too. The steps are 10 and clamp only in their own direction: "ZOOMP" takes 190 to 195
// but 40 to 50, and "ZOOMM" takes 70 to 65 but 300 to 290. The extreme starting values check that
// the sum does not overflow.
TEST_F(InterpreterTest, ZoomCommands) {
  struct Case {
    int32_t start;
    std::string command;
    int32_t focal;  // afterwards
    bool calls;     // whether a focal-length call was made
  };
  const std::vector<Case> cases = {
      {100, "ZOOM 64", 100, false}, {100, "ZOOM 65", 65, true},
      {100, "ZOOM 195", 195, true}, {100, "ZOOM 196", 100, false},
      {100, "ZOOM", 100, false},    {100, "ZOOM abc", 100, false},
      {80, "ZOOM 100x", 100, true}, {80, "ZOOM  100", 100, true},
      {185, "ZOOMP", 195, true},    {190, "ZOOMP", 195, true},
      {195, "ZOOMP", 195, false},   {40, "ZOOMP", 50, true},
      {300, "ZOOMP", 195, true},    {INT32_MAX, "ZOOMP", 195, true},
      {75, "ZOOMM", 65, true},      {70, "ZOOMM", 65, true},
      {65, "ZOOMM", 65, false},     {40, "ZOOMM", 65, true},
      {300, "ZOOMM", 290, true},    {INT32_MIN, "ZOOMM", 65, true},
      {100, "ZOOMP 50", 110, true},  // the argument is ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " " + c.command);
    // The second word, 42, is a marker: the commands change only the first, and the whole record
    // goes to the camera.
    camera_.cache().FocalLength() = FocalLengthRecord{{c.start, 42}};
    const std::vector<camsim::Call> calls = Run(c.command);
    EXPECT_EQ(camera_.cache().FocalLength().words[0], c.focal);
    EXPECT_EQ(camera_.cache().FocalLength().words[1], 42);
    if (c.calls) {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].op, "set_focal_length");
      EXPECT_EQ(calls[0].args, std::vector<int32_t>({c.focal, 42}));
    } else {
      EXPECT_TRUE(calls.empty());
    }
  }
}

// The interpreter stores the new focal length before it calls the camera and does not restore it
// on an error, so the cache can run ahead of the lens.
TEST_F(InterpreterTest, RefusedZoomKeepsTheNewFocalLength) {
  camsim::SetFailure("set_focal_length", -4);
  camera_.cache().FocalLength() = FocalLengthRecord{{100, 42}};
  Run("ZOOMP");
  EXPECT_EQ(camera_.cache().FocalLength().words[0], 110);
  EXPECT_EQ(camera_.State().status, -4);
  Run("ZOOMP");
  EXPECT_EQ(camera_.cache().FocalLength().words[0], 120);  // steps on from the unconfirmed value
}

// The next mode is the current one plus 1, or 0 when that passes the largest choice, 2. So 7 gives
// 8 and wraps to 0, -1 gives 0 by plain addition, and INT32_MAX wraps because the sum is made in
// 64 bits.
TEST_F(InterpreterTest, ColourModeStepsOnceWhateverTheArgument) {
  struct Case {
    int32_t start;
    std::string command;
    int32_t mode;
  };
  const std::vector<Case> cases = {
      {0, "CMODE", 1},    {0, "CMODE 2", 1},       {1, "CMODE", 2},   {2, "CMODE", 0},
      {2, "CMODE 2", 0},  {7, "CMODE", 0},         {7, "CMODE 1", 0}, {-1, "CMODE", 0},
      {-1, "CMODE 9", 0}, {INT32_MAX, "CMODE", 0},
  };
  for (const bool refused : {false, true}) {
    // Both passes begin with the default simulated camera; the second then makes it refuse the
    // mode.
    camsim::Reset();
    if (refused) camsim::SetFailure("set_color_mode", -6);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.start) + " " + c.command + (refused ? " refused" : ""));
      // Set for each case, because the command before it left its own mode in the cache.
      ChangeState(camera_, [&](CameraState& s) { s.color_mode = c.start; });
      const std::vector<camsim::Call> calls = Run(c.command);
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0].op, "set_color_mode");
      EXPECT_EQ(calls[0].args, std::vector<int32_t>{c.mode});
      EXPECT_EQ(camera_.State().color_mode, c.mode);  // set before the call, kept either way
      // The setter's answer replaces the status of the colour-balance read that came before it.
      EXPECT_EQ(camera_.State().status, refused ? -6 : 0);
    }
  }
}

TEST_F(InterpreterTest, ArgumentsDoNotCarryOverAndStatusFollowsTheColourBalanceRead) {
  // A distinctive answer, to tell the colour-balance read's status from that of the setters.
  camsim::SetFailure("get_color_bal", -9);
  for (const char* command : {"RES 5", "RES", "ISO 3 4", "ISO", "FOCUS 2", "nothing at all"}) {
    // Overwritten before each command, so that -9 afterwards must come from this command's own
    // read and not from the last one.
    ChangeState(camera_, [&](CameraState& s) { s.status = 1; });
    Run(command);
    EXPECT_EQ(camera_.State().status, -9) << command;  // these leave the colour-balance result
  }
  camsim::ClearCalls();
  // The same keyword with and without a number, in turn: the bare one must send 0, not the 5 or 3
  // sent just before.
  camera_.Execute("RES 5");
  camera_.Execute("RES");
  camera_.Execute("ISO 3 4");
  camera_.Execute("ISO");
  std::vector<std::vector<int32_t>> args;
  for (const camsim::Call& call : camsim::Calls()) {
    if (call.op != "get_color_bal") args.push_back(call.args);
  }
  EXPECT_EQ(args, std::vector<std::vector<int32_t>>({{5}, {0}, {3}, {0}}));
}

TEST_F(InterpreterTest, TakeUpdatesCountsAndFlushDownloads) {
  camsim::ClearPictures();
  // The folder cannot be opened, so the download has to fail.
  camera_.SetDownloadDirectory("/nonexistent-veltrop-dir");
  Run("TAKE");
  EXPECT_EQ(camera_.State().picture_count, 41);
  EXPECT_EQ(camera_.State().remaining_count, 60);
  // FLUSH reads the count first; the missing directory stops it before anything is erased.
  const std::vector<camsim::Call> calls = Run("FLUSH");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].op, "get_picture_count");
  // "FLUSH" reports through the cached status, which here holds the failed download's -1.
  EXPECT_EQ(camera_.State().status, -1);
  // Pictures that could not be saved must stay on the card.
  EXPECT_TRUE(CallsOf("erase_all").empty());
}

// The preview is read on the camera worker right after "TAKEP" and handed on; the window never
// calls the library for it.
TEST_F(InterpreterTest, TakePreviewHandsPictureZeroToTheSink) {
  const std::vector<uint8_t> bmp = camsim::MakeBmp(8, 6, 1);
  // What the simulator gives out as picture 0, which the sink should receive byte for byte.
  camsim::SetPreview(bmp);
  std::vector<std::vector<uint8_t>> delivered;
  camera_.SetPreviewSink(
      [&](std::vector<uint8_t> bytes) { delivered.push_back(std::move(bytes)); });
  std::vector<std::string> ops;
  for (const camsim::Call& call : Run("TAKEP")) ops.push_back(call.op);
  EXPECT_EQ(ops,
            (std::vector<std::string>{"take_preview", "get_picture_size", "get_picture_buffer"}));
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0], bmp);

  // A refused preview still reads picture 0 (the camera may hold none); absurd sizes read no bytes.
  for (int32_t size : {0, -1, INT32_MIN, static_cast<int32_t>(CCamera::kMaxPreviewBytes + 1)}) {
    SCOPED_TRACE(size);
    // The forced answer of the call is taken as the size. The last value of the loop is one byte
    // over the largest preview accepted.
    camsim::SetFailure("get_picture_size", size);
    // The sink appends, so the earlier delivery has to go before the next one is counted.
    delivered.clear();
    ops.clear();
    for (const camsim::Call& call : Run("TAKEP")) ops.push_back(call.op);
    EXPECT_EQ(ops, (std::vector<std::string>{"take_preview", "get_picture_size"}));
    // The sink is still called once, with no bytes, so the receiver learns that there is no
    // preview to show.
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_TRUE(delivered[0].empty());
  }

  // Without a sink "TAKEP" reads nothing beyond the preview itself.
  camsim::ClearFailure("get_picture_size");
  // The size can be read normally again by now, so the reads missing below are due to the absent
  // sink alone.
  camera_.SetPreviewSink(nullptr);
  ops.clear();
  for (const camsim::Call& call : Run("TAKEP")) ops.push_back(call.op);
  EXPECT_EQ(ops, std::vector<std::string>{"take_preview"});
}

}  // namespace
}  // namespace veltrop
