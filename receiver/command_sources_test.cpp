// Every place a command comes from reads it through the one parser: a text that any of them
// accepts is the same command from each, and the places that take people's text refuse the
// same texts for the same reason.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "receiver/key_store.h"
#include "vocabulary/command_parser.h"
#include "vocabulary/commands.h"

namespace veltrop {
namespace {

constexpr char kCode[] = "4A1B2C3D4E5F";

struct Case {
  std::string text;
  const char* reason;  // nullptr: people's text accepts it
};

// The texts the program itself posts (the tree's items, the buttons, the boxes' choices), then
// texts people write, well and badly.
std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const CommandItem& item : CommandItems()) cases.push_back({item.command, nullptr});
  for (Command c : {Command::kTake, Command::kTakePreview, Command::kFlush}) {
    cases.push_back({CommandLine(c), nullptr});
  }
  for (const CommandEntry& entry : CommandTable()) {
    if (!entry.box.posts && !entry.box.editable) continue;
    for (const SettingsRow& choice : ChoicesOf(entry)) {
      cases.push_back({CommandLine(entry.command, choice.value), nullptr});
    }
  }
  const std::vector<Case> written = {
      {"  FLASH   2 ", nullptr},
      {"FLASH +2", nullptr},
      {"ISO 007", nullptr},
      {"ZOOM -7", nullptr},
      {"ZOOM 1000", nullptr},
      {"ISO -2147483648", nullptr},
      {"RES", nullptr},
      {"CMODE 2", nullptr},
      {"TAKE 5", "TAKE takes no number or other word"},  // the camera would take a picture
      {"take", "there is no such command (commands are spelt in capitals)"},
      {"ZOOMX 1", "there is no such command (commands are spelt in capitals)"},
      {"FLASH 2x", "FLASH takes one whole number at most"},  // the camera would read 2
      {"FLASH 1 2", "FLASH takes one whole number at most"},
      {"ISO 2147483648", "ISO takes one whole number at most"},  // the camera would saturate
      {"ZOOM 1.5", "ZOOM takes one whole number at most"},
  };
  cases.insert(cases.end(), written.begin(), written.end());
  return cases;
}

TEST(CommandSourcesTest, WhatAnySourceAcceptsIsTheSameCommandFromEach) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE('"' + c.text + '"');
    // The camera's queue: what the interpreter carries out; it refuses nothing.
    const ParsedCommand queued = ReadCommand(c.text);
    // People's text (the command line, the browser): the same parser, strict.
    const CommandOrReason typed = ParseCommand(c.text);
    // The key file: a binding line; the camera later reads the command it keeps.
    const LoadedKeys loaded = ParseKeyFile(std::string(kCode) + " " + c.text + "\n");
    const auto kept = loaded.keys.find(kCode);

    if (c.reason == nullptr) {
      ASSERT_TRUE(typed.command) << typed.reason;
      EXPECT_NE(queued.entry, nullptr);
      EXPECT_EQ(*typed.command, queued);
      ASSERT_NE(kept, loaded.keys.end());
      EXPECT_EQ(ReadCommand(kept->second), queued) << kept->second;
      EXPECT_EQ(loaded.skipped_count, 0u);
    } else {
      EXPECT_FALSE(typed.command);
      EXPECT_EQ(typed.reason, c.reason);
      EXPECT_EQ(kept, loaded.keys.end());
      ASSERT_EQ(loaded.skipped.size(), 1u);
      EXPECT_EQ(loaded.skipped[0].reason, c.reason);
    }
  }
}

}  // namespace
}  // namespace veltrop
