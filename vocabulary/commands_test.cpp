/*
 * Checks the command table from three sides: which lines the parser accepts, whether lines built
 * from each entry parse back to that entry, and whether the tree's items and labels match the
 * expected texts. The table tests walk Commands() and CommandItems() themselves, so a new row is
 * covered without being listed here, though the fixed totals of commands and items must then be
 * changed.
 */
#include "vocabulary/commands.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace veltrop {
namespace {

TEST(CommandsTest, FindCommandKnowsWellFormedLinesOnly) {
  struct Case {
    const char* line;
    std::optional<Command> command;  // nullopt: refused
    std::optional<int32_t> number;
  };
  // The ISO lines probe both ends of the 32-bit range: 2147483647 and -2147483648 are accepted,
  // 2147483648 is refused. The lowest value is written as -2147483647 - 1 because 2147483648 does
  // not fit an int before the minus is applied.
  const std::vector<Case> cases = {
      {"TAKE", Command::kTake, std::nullopt},
      {"  TAKE  ", Command::kTake, std::nullopt},
      {"TAKEP", Command::kTakePreview, std::nullopt},
      {"FLASH 2", Command::kFlash, 2},
      {"FLASH   2 ", Command::kFlash, 2},
      {"RES", Command::kResolution, std::nullopt},  // the tree's "Change resolution"
      {"ZOOM -7", Command::kZoom, -7},
      {"ZOOM +7", Command::kZoom, 7},
      {"ZOOM 1000", Command::kZoom, 1000},  // the camera side refuses it, the line is fine
      {"ISO 2147483647", Command::kIso, 2147483647},
      {"ISO -2147483648", Command::kIso, -2147483647 - 1},
      {"CMODE 1", Command::kColourMode, 1},
      {"", std::nullopt, std::nullopt},
      {"   ", std::nullopt, std::nullopt},
      {"take", std::nullopt, std::nullopt},  // keywords are case-sensitive
      {"TAKES", std::nullopt, std::nullopt},
      {"TAKE 1", std::nullopt, std::nullopt},  // TAKE takes no number
      {"FLASH 2 3", std::nullopt, std::nullopt},
      {"FLASH two", std::nullopt, std::nullopt},
      {"FLASH 2x", std::nullopt, std::nullopt},
      {"FLASH +-2", std::nullopt, std::nullopt},
      {"FLASH -", std::nullopt, std::nullopt},
      {"FLASH\t2", std::nullopt, std::nullopt},  // only spaces part words
      {"ISO 2147483648", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<KnownCommand> known = FindCommand(c.line);
    // Ends the test on a mismatch, so below, a line that was understood is sure to have an
    // expected command to dereference.
    ASSERT_EQ(known.has_value(), c.command.has_value()) << '"' << c.line << '"';
    if (!known) continue;
    EXPECT_EQ(known->entry->command, *c.command) << c.line;
    EXPECT_EQ(known->number, c.number) << c.line;
  }
}

TEST(CommandsTest, EveryCommandHasOneKeywordAndLinesReadBack) {
  std::set<std::string_view> keywords;
  for (const CommandEntry& entry : Commands()) {
    // insert() reports false in `second` when the keyword is already in the set, which is how a
    // duplicate shows.
    EXPECT_TRUE(keywords.insert(entry.keyword).second) << entry.keyword;
    // Addresses are compared, not contents: lookup must return the very row of the table. A
    // command used by two rows would fail here, since EntryOf stops at the first.
    EXPECT_EQ(&EntryOf(entry.command), &entry);
    EXPECT_EQ(FindKeyword(entry.keyword), &entry);
    const std::optional<KnownCommand> alone = FindCommand(CommandLine(entry.command));
    ASSERT_TRUE(alone) << entry.keyword;
    EXPECT_EQ(alone->entry, &entry);
    // The same line with a 5 added must parse exactly for the entries that take a number: "FLASH
    // 5" does, "TAKE 5" does not.
    EXPECT_EQ(FindCommand(CommandLine(entry.command, 5)).has_value(), entry.takes_number)
        << entry.keyword;
  }
  EXPECT_EQ(keywords.size(), 14u);
}

TEST(CommandsTest, TreeItemsAreTheFortyEightInOrderAndAllWellFormed) {
  const std::vector<CommandItem> items = CommandItems();
  ASSERT_EQ(items.size(), 48u);
  // A sample of the items in tree order; those between them are skipped by the search below.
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
  // Kept across the loop and never moved back, so an item that comes earlier than expected is not
  // found and the position runs to the end of the list.
  size_t at = 0;
  for (const auto& [label, command] : expected_some) {
    while (at < items.size() && items[at].command != command) ++at;
    ASSERT_LT(at, items.size()) << command << " missing or out of order";
    EXPECT_EQ(items[at].label, label);
  }
  EXPECT_EQ(items.back().command, "AUDIO 2");
  // Whatever the tree offers must be a line the parser accepts.
  for (const CommandItem& item : items) EXPECT_TRUE(FindCommand(item.command)) << item.command;
}

TEST(CommandsTest, CommandLabelIsTheTreesLabelLetterForLetter) {
  EXPECT_EQ(CommandLabel("FLASH 2"), "Flash Off");
  EXPECT_EQ(CommandLabel("CMODE 1"), "Black&White");  // leading space dropped
  EXPECT_EQ(CommandLabel("FLASH  2"), "");
  // A well-formed line, but ZOOM has neither a name nor a table, so the tree holds no item for it.
  EXPECT_EQ(CommandLabel("ZOOM 100"), "");
  EXPECT_EQ(CommandLabel("TAKE"), "Take picture");
}

}  // namespace
}  // namespace veltrop
