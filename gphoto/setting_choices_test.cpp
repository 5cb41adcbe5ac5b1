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
  const std::vector<Case> cases = {
      {"label, case ignored", TableRows(kIsoTable), {"Auto", "100", "200", "400"}, 0, 0},
      {"label", TableRows(kIsoTable), {"Auto", "400", "200", "100"}, 1, 3},
      {"label", TableRows(kLightSourceTable), balance, 4, 4},
      {"no label: position", TableRows(kLightSourceTable), balance, 2, 2},
      {"no label: position", TableRows(kLightSourceTable), balance, 6, 6},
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

TEST(SettingChoicesTest, ChoicesReadBackAsTheFirstCodeThatSelectsThem) {
  const std::vector<std::string> sizes = {"640x480", "1024x768", "2048x1536"};
  EXPECT_EQ(CodeForChoice(TableRows(kResolutionTable), sizes, 0), 1);  // "640x480 Norm"
  EXPECT_EQ(CodeForChoice(TableRows(kResolutionTable), sizes, 2), 2);  // "2048x1536 Norm"
  const std::vector<std::string> focus = {"Macro", "Auto", "Infinity"};
  EXPECT_EQ(CodeForChoice(TableRows(kFocusTable), focus, 1), 2);  // "Normal", by position
  EXPECT_EQ(CodeForChoice(TableRows(kFocusTable), focus, 2), 3);
  EXPECT_EQ(CodeForChoice(TableRows(kBeeperTable), {"Off", "On", "Loud", "Louder"}, 3),
            std::nullopt);
}

}  // namespace
}  // namespace veltrop::gphoto
