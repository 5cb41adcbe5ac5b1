#include "gphoto/setting_choices.h"

#include <gtest/gtest.h>

namespace veltrop::gphoto {
namespace {

TEST(SettingChoicesTest, LabelsMatchWhereTheyCanPositionsElsewhere) {
  struct Case {
    const char* what;
    SettingsRows rows;
    std::vector<std::string> choices;
    int32_t code;
    std::optional<int> choice;
  };
  const std::vector<std::string> balance = {"Auto",        "Daylight", "Cloudy", "Tungsten",
                                            "Fluorescent", "Flash",    "Preset"};
  const std::vector<std::string> sizes = {"640x480", "1024x768", "2048x1536"};
  // The second case lists the speeds out of order: code 1 still finds "100" at index 3, although
  // "400" stands at index 1, so a label wins over a position.
  const std::vector<Case> cases = {
      {"label, case ignored", TableRows(kIsoTable), {"Auto", "100", "200", "400"}, 0, 0},
      {"label", TableRows(kIsoTable), {"Auto", "400", "200", "100"}, 1, 3},
      {"label", TableRows(kLightSourceTable), balance, 4, 4},
      {"another name for the label", TableRows(kLightSourceTable), balance, 2, 2},
      {"another name for the label", TableRows(kLightSourceTable), balance, 6, 6},
      {"no label: position", TableRows(kBeeperTable), {"Off", "On"}, 1, 1},
      {"first word of the label", TableRows(kResolutionTable), sizes, 6, 1},
      {"first word of the label", TableRows(kResolutionTable), sizes, 37, 2},
      {"neither: no choice", TableRows(kResolutionTable), sizes, 7, std::nullopt},
      {"no such code", TableRows(kFlashTable), {"Auto", "On"}, 9, std::nullopt},
      {"position beyond the choices", TableRows(kBeeperTable), {"Off", "On"}, 2, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChoiceForCode(c.rows, c.choices, c.code), c.choice) << c.what << " " << c.code;
  }
}

// The choices libgphoto2's PTP driver offers: every row selects its own choice or none, never a
// neighbour's, and each choice reads back as the row that selected it.
TEST(SettingChoicesTest, ThePtpDriversLabelsMeetTheRightRows) {
  struct Case {
    const char* what;
    SettingsRows rows;
    std::vector<std::string> choices;
    std::vector<std::pair<int32_t, std::optional<int>>> codes;  // code, choice it selects
  };
  // The nullopt entries guard the fallback by position. Without "Auto" in the list, ISO code 0
  // must not settle on "100", because the row of code 1 names that choice.
  const std::vector<Case> cases = {
      {"flash",
       TableRows(kFlashTable),
       {"Automatic Flash", "Flash off", "Fill flash", "Red-eye automatic"},
       {{0, 0}, {1, 2}, {2, 1}, {3, 3}}},
      {"iso",
       TableRows(kIsoTable),
       {"100", "200", "400", "800", "1600"},
       {{0, std::nullopt}, {1, 0}, {2, 1}, {3, 2}}},
      {"iso with auto", TableRows(kIsoTable), {"Auto", "100", "200"}, {{0, 0}, {1, 1}}},
      {"white balance",
       TableRows(kLightSourceTable),
       {"Manual", "Automatic", "Daylight", "Fluorescent", "Tungsten", "Flash"},
       {{0, 1}, {1, 2}, {2, std::nullopt}, {3, 4}, {4, 3}, {5, 5}, {6, 0}}},
      {"focus",
       TableRows(kFocusTable),
       {"Manual", "Automatic", "Automatic Macro"},
       {{1, 2}, {2, 1}, {3, std::nullopt}}},
  };
  for (const Case& c : cases) {
    for (auto [code, choice] : c.codes) {
      EXPECT_EQ(ChoiceForCode(c.rows, c.choices, code), choice) << c.what << " " << code;
      // Only a code that found a choice can be read back; nullopt is no index to ask CodeForChoice
      // about.
      if (choice) {
        EXPECT_EQ(CodeForChoice(c.rows, c.choices, *choice), code) << c.what;
      }
    }
  }
  // A choice no row selects reads back as nothing ("800", "Manual" focus).
  EXPECT_EQ(CodeForChoice(TableRows(kIsoTable), {"100", "200", "400", "800"}, 3), std::nullopt);
  EXPECT_EQ(CodeForChoice(TableRows(kFocusTable), {"Manual", "Automatic", "Automatic Macro"}, 0),
            std::nullopt);
}

// Taken by name only, a size the table lacks is no row's, wherever it stands among the choices;
// by position it would be read as the row at its place.
TEST(SettingChoicesTest, ASizeNoRowNamesIsNoRowsWhenOnlyNamesCount) {
  const std::vector<std::string> sizes = {"640x480", "1024x768", "1600x1200", "2048x1536",
                                          "4000x3000"};
  const SettingsRows rows = TableRows(kResolutionTable);
  EXPECT_EQ(CodeForChoice(rows, sizes, 4), 7);  // at the place of " 1280x960 Norm"
  EXPECT_EQ(CodeForChoice(rows, sizes, 4, Unnamed::kNone), std::nullopt);
  EXPECT_EQ(ChoiceForCode(rows, sizes, 7, Unnamed::kNone), std::nullopt);  // no 1280x960
  EXPECT_EQ(ChoiceForCode(rows, sizes, 9, Unnamed::kNone), 2);             // "1600x1200 Norm"
  EXPECT_EQ(CodeForChoice(rows, sizes, 3, Unnamed::kNone), 2);             // "2048x1536 Norm"
}

TEST(SettingChoicesTest, ChoicesReadBackAsTheFirstCodeThatSelectsThem) {
  const std::vector<std::string> sizes = {"640x480", "1024x768", "2048x1536"};
  EXPECT_EQ(CodeForChoice(TableRows(kResolutionTable), sizes, 0), 1);  // "640x480 Norm"
  // Reading back need not return the code that was set: code 37 also selects "2048x1536" in the
  // first test, yet the choice reads as 2, whose row comes first.
  EXPECT_EQ(CodeForChoice(TableRows(kResolutionTable), sizes, 2), 2);  // "2048x1536 Norm"
  const std::vector<std::string> focus = {"Macro", "Auto", "Infinity"};
  EXPECT_EQ(CodeForChoice(TableRows(kFocusTable), focus, 1), 2);  // "Normal" is "Auto"
  EXPECT_EQ(CodeForChoice(TableRows(kFocusTable), focus, 2), 3);
  // "Louder" at index 3 is neither named by a beeper row nor reached by a row's position.
  EXPECT_EQ(CodeForChoice(TableRows(kBeeperTable), {"Off", "On", "Loud", "Louder"}, 3),
            std::nullopt);
}

}  // namespace
}  // namespace veltrop::gphoto
