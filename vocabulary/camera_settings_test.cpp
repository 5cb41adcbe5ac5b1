/*
 * Checks that settings written as text read back equal, that malformed texts give nullopt, and
 * that range numbers print short and without an exponent.
 */
#include "vocabulary/camera_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace veltrop {
namespace {

TEST(CameraSettingsTextTest, ListingAndReadingsReadBackAsWritten) {
  const std::vector<SettingInfo> list = {
      {"f-number", "Aperture", "Capture Settings", SettingKind::kChoice},
      {"batterylevel", "Battery\tLevel", "Status", SettingKind::kReadOnly},
  };
  const auto read = ParseSettingList(FormatSettingList(list));
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ((*read)[0], list[0]);
  EXPECT_EQ((*read)[1].label, "Battery Level");  // a tab in a text would split the line

  SettingValue choice{SettingKind::kChoice, "1/125 s", {"1/250 s", "1/125 s", "Bulb  mode"}};
  EXPECT_EQ(ParseSettingValue(FormatSettingValue(choice)), choice);
  // Comes back equal because these bounds have at most six decimals; RangeNumber would round a
  // longer one.
  SettingValue range{SettingKind::kRange, "-0.333", {}, -3, 3, 0.333};
  EXPECT_EQ(ParseSettingValue(FormatSettingValue(range)), range);
  SettingValue text{SettingKind::kText, "Jane Doé", {}};
  EXPECT_EQ(ParseSettingValue(FormatSettingValue(text)), text);
}

TEST(CameraSettingsTextTest, RefusesWhatDoesNotRead) {
  // In turn: an unknown kind, two fields instead of four, an empty name.
  for (const char* bad : {"f-number\tAperture\tCapture\tdial\n", "f-number\tAperture\n",
                          "\tAperture\tCapture\tchoice\n"}) {
    EXPECT_FALSE(ParseSettingList(bad).has_value()) << bad;
  }
  // In turn: no line at all, no value line, an unknown kind, low above high, a bound that is no
  // number, no line of bounds.
  for (const char* bad :
       {"", "choice\n", "dial\nx\n", "range\n5\n1\t0\t1\n", "range\n5\n0\tx\t1\n", "range\n5\n"}) {
    EXPECT_FALSE(ParseSettingValue(bad).has_value()) << bad;
  }
}

TEST(CameraSettingsTextTest, RangeNumbersAreShortAndPlain) {
  // The sum with 0.333f is a float, and 0.1 + 0.2 is slightly more than 0.3, so both need the
  // rounding to print short.
  const std::pair<double, const char*> cases[] = {
      {5, "5"}, {-0.0, "0"}, {-3 + 0.333f, "-2.667"}, {1000000, "1000000"}, {0.1 + 0.2, "0.3"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(RangeNumber(value), text) << value;
}

}  // namespace
}  // namespace veltrop
