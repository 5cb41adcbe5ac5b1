/*
 * Checks that the command table, the lines built from it and the parser agree with one another.
 * One test walks the rows and sends each keyword through lookup, line building and parsing; the
 * others check the command tree's items and the reverse lookup from a line to its label. Rows are
 * compared by address, which works because every lookup returns a row of the same constant table.
 */
#include "vocabulary/commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "vocabulary/command_parser.h"

namespace veltrop {
namespace {

TEST(CommandsTest, EveryCommandHasOneKeywordAndLinesReadBack) {
  std::set<std::string_view> keywords;
  for (const CommandEntry& entry : CommandTable()) {
    if (entry.keyword.empty()) continue;  // a setting no command changes
    // insert() reports false for a keyword already seen, so two rows sharing a word fail here.
    EXPECT_TRUE(keywords.insert(entry.keyword).second) << entry.keyword;
    EXPECT_EQ(&EntryOf(entry.command), &entry);
    EXPECT_EQ(FindKeyword(entry.keyword), &entry);
    const std::optional<ParsedCommand> alone = ParseCommand(CommandLine(entry.command)).command;
    // The keyword alone is a command unless the row requires arguments.
    EXPECT_EQ(alone.has_value(), entry.required == 0) << entry.keyword;
    if (alone) {
      EXPECT_EQ(alone->entry, &entry);
    }
    // With an argument of each kind it takes, every command reads back as its row.
    std::string full = CommandLine(entry.command);
    for (size_t i = 0; i < ArgumentCount(entry); ++i) {
      // Indexed by the ArgumentKind value, so the examples must stay in the enum's order. SET,
      // taking a setting and a text, becomes "SET f-number f/5.6 and more"; the spaces in the text
      // check that it runs to the end of the line.
      constexpr const char* kExample[] = {"", "5", "1.5", "+1", "f-number", "f/5.6 and more"};
      full += std::string(" ") + kExample[static_cast<size_t>(entry.arguments[i])];
    }
    const std::optional<ParsedCommand> whole = ParseCommand(full).command;
    // ASSERT rather than EXPECT, because the next check dereferences the result.
    ASSERT_TRUE(whole) << full;
    EXPECT_EQ(whole->entry, &entry);
    // A number alone is a whole command when it is all that is required.
    const bool takes_number = (entry.arguments[0] == ArgumentKind::kInteger ||
                               entry.arguments[0] == ArgumentKind::kDecimal) &&
                              entry.required <= 1;
    // 5 need not be one of the row's choices: "FLASH 5" must parse although the flash values end
    // at 3. "TAKE 5" must be refused, as TAKE takes no argument.
    EXPECT_EQ(ParseCommand(CommandLine(entry.command, 5)).command.has_value(), takes_number)
        << entry.keyword;
  }
  EXPECT_EQ(keywords.size(), 18u);
  EXPECT_EQ(FindKeyword(""), nullptr);
}

TEST(CommandsTest, TreeItemsAreTheFortyEightInOrderAndAllWellFormed) {
  const std::vector<CommandItem> items = CommandItems();
  ASSERT_EQ(items.size(), 48u);
  const std::vector<std::pair<std::string, std::string>> expected_some = {
      {"Take picture", "TAKE"},
      {"Zoom +", "ZOOMP"},
      {"Zoom -", "ZOOMM"},
      {"Flush card", "FLUSH"},
      {"Light source Auto", "LSRC 0"},
      {"Light source White preset", "LSRC 6"},
      {"Flash Auto", "FLASH 0"},
      {"Focus Macro", "FOCUS 1"},
      {"Change color mode", "CMODE"},
      {" Normal", "CMODE 0"},
      {"Change resolution", "RES"},
      {"  640x480 Norm", "RES 1"},
      {"Change ISO", "ISO"},
      {"ISO AUTO", "ISO 0"},
      {"Beeper Off", "BEEP 0"},
      {"Audio Off", "AUDIO 2"},
  };
  size_t at = 0;
  // The search only moves forward, so a sample that stands earlier in the tree than the one before
  // it runs off the end and fails. New samples must be added in tree order.
  for (const auto& [label, command] : expected_some) {
    while (at < items.size() && items[at].command != command) ++at;
    ASSERT_LT(at, items.size()) << command << " missing or out of order";
    EXPECT_EQ(items[at].label, label);
  }
  EXPECT_EQ(items.back().command, "AUDIO 2");
  for (const CommandItem& item : items) {
    EXPECT_TRUE(ParseCommand(item.command).command) << item.command;
  }
}

TEST(CommandsTest, CommandLabelIsTheTreesLabelLetterForLetter) {
  EXPECT_EQ(CommandLabel("FLASH 2"), "Flash Off");
  EXPECT_EQ(CommandLabel("CMODE 1"), "Black&White");  // leading space dropped
  // The comparison is on the exact text, so a second space is enough to miss the item.
  EXPECT_EQ(CommandLabel("FLASH  2"), "");
  // ZOOM is a command with a row but no tree item, hence no label.
  EXPECT_EQ(CommandLabel("ZOOM 100"), "");
  EXPECT_EQ(CommandLabel("TAKE"), "Take picture");
}

}  // namespace
}  // namespace veltrop
