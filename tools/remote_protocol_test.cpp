/*
 * Pins down the remote's wire rules: how a frame turns into a key code, that the buttons differ in
 * label and code, and how greetings are counted in a byte stream cut into reads. No device or
 * thread is involved.
 */
#include "tools/remote_protocol.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace veltrop::tools {
namespace {

TEST(KeyCodeOfFrameTest, ForcesBit0x40AndIgnoresBytes4And5) {
  struct Case {
    Frame frame;
    const char* code;
  };
  // The code is bytes 3, 2, 1 and 0 in hex, then "0000". In the first row 0x0F | 0x40 gives 0x4F,
  // hence 56 34 12 4F; 0xC3 already has the bit and stays.
  const Case cases[] = {
      {{0x0F, 0x12, 0x34, 0x56, 0x78, 0x9A}, "5634124F0000"},
      {{0x4F, 0x12, 0x34, 0x56, 0x00, 0x00}, "5634124F0000"},
      {{0xC3, 0x00, 0xFF, 0x01, 0x11, 0x22}, "01FF00C30000"},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "000000400000"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, "FFFFFFFF0000"},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyCodeOfFrame(c.frame), c.code);
}

TEST(RemoteButtonsTest, LabelledButtonsWithDistinctKeyCodes) {
  std::set<std::string> labels;
  std::set<std::string> codes;
  for (const RemoteButton& button : RemoteButtons()) {
    labels.insert(std::string(button.label));
    codes.insert(KeyCodeOfFrame(button.frame));
  }
  for (const char* label : {"Power", "1", "5", "9", "Vol+", "Vol-", "OK", "Menu"}) {
    EXPECT_EQ(labels.count(label), 1u) << label;
  }
  EXPECT_EQ(labels.size(), RemoteButtons().size());
  // Veltrop sees only bytes 0-3 with bit 0x40 forced; the buttons must still be told apart.
  EXPECT_EQ(codes.size(), RemoteButtons().size());
}

TEST(GreetingDetectorTest, FindsGreetingsOverSplitReads) {
  struct Case {
    std::vector<std::string> reads;
    size_t greetings;
  };
  // Progress is kept between reads, empty ones included. A repeated "I" still counts as a start,
  // so "IIR" holds one greeting, but another byte between "I" and "R" breaks it.
  const Case cases[] = {
      {{"IR"}, 1},
      {{"I", "R"}, 1},
      {{"I", "", "R"}, 1},
      {{"noise", "I", "R"}, 1},
      {{std::string("\xff\x00I", 3), "R"}, 1},
      {{"IIR"}, 1},
      {{"IRIR"}, 2},
      {{"IR", "I", "R"}, 2},
      {{"IxR"}, 0},
      {{"I", "xR"}, 0},
      {{"RI"}, 0},
      {{"ir"}, 0},
      {{"I"}, 0},
  };
  for (const Case& c : cases) {
    // A fresh detector per row, so an "I" left pending cannot pair with an "R" of the next row.
    GreetingDetector detector;
    size_t seen = 0;
    std::string all;
    for (const std::string& read : c.reads) {
      seen += detector.Feed({reinterpret_cast<const uint8_t*>(read.data()), read.size()});
      all += "[" + read + "]";
    }
    EXPECT_EQ(seen, c.greetings) << all;
  }
}

}  // namespace
}  // namespace veltrop::tools
