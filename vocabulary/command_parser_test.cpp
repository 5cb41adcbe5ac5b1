/*
 * Runs tables of cases through the word splitter, the readers of single words and the two readers
 * of whole lines. The first test fixes where a line is parted and cut. The second sets
 * ReadInteger's lenient value beside the strict result for the same word. The third gives each
 * line to both ReadCommand and ParseCommand, and holds them to one expected command or to the
 * exact reason for refusal. It uses rows of the command table and a small table of its own, which
 * brings in decimals, steps, settings and texts.
 */
#include "vocabulary/command_parser.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "vocabulary/commands.h"

namespace veltrop {
namespace {

// A row names only what it has; every other member keeps its default. GCC 12 warns of the
// members a designated initializer leaves out all the same.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

// Rows of the kinds no command of the table has yet, as the coming commands will use them.
constexpr CommandEntry kComingRows[] = {
    {.keyword = "INTERVAL",
     .arguments = {ArgumentKind::kDecimal, ArgumentKind::kInteger},
     .required = 1},
    {.keyword = "STEP", .arguments = {ArgumentKind::kSetting, ArgumentKind::kStep}, .required = 2},
    {.keyword = "SET", .arguments = {ArgumentKind::kSetting, ArgumentKind::kText}, .required = 2},
};
// These go by position in kComingRows, so a row moved or inserted there must be followed here.
const CommandEntry& kInterval = kComingRows[0];
const CommandEntry& kStepRow = kComingRows[1];
const CommandEntry& kSetRow = kComingRows[2];

// Each helper sets the kind and the one member that kind uses. The others keep their defaults,
// which matters because Argument's == compares all members.
Argument Integer(int32_t n) { return {.kind = ArgumentKind::kInteger, .number = n}; }
Argument Decimal(double d) { return {.kind = ArgumentKind::kDecimal, .decimal = d}; }
Argument Step(int32_t n) { return {.kind = ArgumentKind::kStep, .number = n}; }
Argument Setting(std::string name) { return {.kind = ArgumentKind::kSetting, .text = name}; }
Argument Text(std::string text) { return {.kind = ArgumentKind::kText, .text = text}; }

TEST(CommandParserTest, SplitsAtRunsOfSpacesIntoFourWordsOf127Bytes) {
  struct Case {
    std::string line;
    std::vector<std::string> words;
  };
  const std::string long_word(200, 'L');
  // Six words give a count of 4, with E and F dropped. A word of 200 bytes is cut to 127, while
  // one of exactly 127 stays whole and the word after it is still read.
  const std::vector<Case> cases = {
      {"", {}},
      {"     ", {}},
      {"  TAKE   ", {"TAKE"}},
      {"ZOOM  100", {"ZOOM", "100"}},
      {"ZOOM\t100", {"ZOOM\t100"}},  // only the space parts words
      {"A B C D E F", {"A", "B", "C", "D"}},
      {"X " + long_word, {"X", std::string(127, 'L')}},
      {std::string(127, 'K') + " 5", {std::string(127, 'K'), "5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const CommandWords split = SplitCommandWords(c.line);
    // The count alone does not show what lies beyond it, so the loop below goes over all four
    // slots and wants the unused ones empty.
    ASSERT_EQ(split.count, c.words.size());
    for (size_t i = 0; i < kCommandWords; ++i) {
      EXPECT_EQ(split.words[i], i < c.words.size() ? c.words[i] : "") << i;
    }
  }
}

TEST(CommandParserTest, EachKindReadsItsWordsAndRefusesOthers) {
  struct Case {
    ArgumentKind kind;
    std::string word;
    std::optional<Argument> strict;  // nullopt: refused
    int32_t lenient;                 // ReadInteger's value, for whole numbers
  };
  // The strict column refuses what the lenient one bends. "0x10" is 0 leniently because the digits
  // stop at 'x', and "3.9" is 3 because they stop at the point. "\t\v42" is 42 leniently, since
  // that white space is skipped, but strictly a tab is neither sign nor digit. The decimal and
  // step rows carry a lenient value too, because ReadInteger is run on each word: "-0.5" gives 0.
  const std::vector<Case> cases = {
      {ArgumentKind::kInteger, "12", Integer(12), 12},
      {ArgumentKind::kInteger, "+7", Integer(7), 7},
      {ArgumentKind::kInteger, "-5", Integer(-5), -5},
      {ArgumentKind::kInteger, "007", Integer(7), 7},
      {ArgumentKind::kInteger, "2147483647", Integer(INT32_MAX), INT32_MAX},
      {ArgumentKind::kInteger, "-2147483648", Integer(INT32_MIN), INT32_MIN},
      {ArgumentKind::kInteger, "2147483648", std::nullopt, INT32_MAX},  // saturates
      {ArgumentKind::kInteger, "99999999999999999999", std::nullopt, INT32_MAX},
      {ArgumentKind::kInteger, "-99999999999999999999", std::nullopt, INT32_MIN},
      {ArgumentKind::kInteger, "12abc", std::nullopt, 12},
      {ArgumentKind::kInteger, "3.9", std::nullopt, 3},
      {ArgumentKind::kInteger, "0x10", std::nullopt, 0},
      {ArgumentKind::kInteger, "abc", std::nullopt, 0},
      {ArgumentKind::kInteger, "+", std::nullopt, 0},
      {ArgumentKind::kInteger, "+-2", std::nullopt, 0},
      {ArgumentKind::kInteger, "\t\v42", std::nullopt, 42},  // white space inside the word
      {ArgumentKind::kInteger, "", std::nullopt, 0},
      {ArgumentKind::kDecimal, "1.5", Decimal(1.5), 1},
      {ArgumentKind::kDecimal, "2", Decimal(2), 2},
      {ArgumentKind::kDecimal, "+0.25", Decimal(0.25), 0},
      {ArgumentKind::kDecimal, "-0.5", Decimal(-0.5), 0},
      {ArgumentKind::kDecimal, "1.", std::nullopt, 1},
      {ArgumentKind::kDecimal, ".5", std::nullopt, 0},
      {ArgumentKind::kDecimal, "1.5.2", std::nullopt, 1},
      {ArgumentKind::kDecimal, "1e3", std::nullopt, 1},
      {ArgumentKind::kDecimal, "+-1", std::nullopt, 0},
      {ArgumentKind::kDecimal, "inf", std::nullopt, 0},
      {ArgumentKind::kStep, "+1", Step(1), 1},
      {ArgumentKind::kStep, "-2", Step(-2), -2},
      {ArgumentKind::kStep, "+2147483647", Step(INT32_MAX), INT32_MAX},
      {ArgumentKind::kStep, "+2147483648", std::nullopt, INT32_MAX},
      {ArgumentKind::kStep, "1", std::nullopt, 1},  // the sign is what makes it a step
      {ArgumentKind::kStep, "+", std::nullopt, 0},
      {ArgumentKind::kStep, "+1x", std::nullopt, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(ReadInteger(c.word), c.lenient);
    // Stays empty when the strict reader refuses, which is what nullopt in the case stands for.
    std::optional<Argument> strict;
    switch (c.kind) {
      case ArgumentKind::kInteger:
        if (auto n = ParseInteger(c.word)) strict = Integer(*n);
        break;
      case ArgumentKind::kDecimal:
        if (auto d = ParseDecimal(c.word)) strict = Decimal(*d);
        break;
      case ArgumentKind::kStep:
        if (auto n = ParseStep(c.word)) strict = Step(*n);
        break;
      default:
        // Settings and texts have no strict reader of their own to call, so a case of such a kind
        // is a mistake in the table and ends the test.
        FAIL();
    }
    EXPECT_EQ(strict, c.strict);
  }
}

// People's text against the camera's reading, over the table and the coming rows: what people's
// text accepts the camera reads alike; what it refuses the camera may still read (leniently).
TEST(CommandParserTest, PeoplesTextIsTheCamerasReadingOrRefusedWithWhy) {
  struct Case {
    std::string line;
    const CommandEntry* entry;  // the camera's reading; nullptr: does nothing
    // Those given, in order; the slots after them are expected to be default Arguments of kind
    // kNone.
    std::vector<Argument> arguments;
    const char* reason;  // nullptr: people's text accepts it
  };
  // The rows are taken by address because ParsedCommand's == compares `entry` as a pointer: a copy
  // of the row with the same contents would not be equal.
  const CommandEntry* take = &EntryOf(Command::kTake);
  const CommandEntry* flash = &EntryOf(Command::kFlash);
  const CommandEntry* zoom = &EntryOf(Command::kZoom);
  const CommandEntry* iso = &EntryOf(Command::kIso);
  const CommandEntry* res = &EntryOf(Command::kResolution);
  // The escape \xA4 ends at the 'u', which is no hexadecimal digit; a letter from a to f there
  // would be read as part of it.
  const std::string utf8_value = "Bl\xC3\xA4ulich  kalt ";  // spaces and UTF-8, trailing kept
  // Where a reason stands beside an entry, the two readings part. "TAKE 1" still takes a picture
  // because the surplus word is passed over, and "FLASH 2x" reads as 2. The ISO line with 130
  // zeros and a 5 loses the 5 in the cut to 127 bytes, so the camera reads 0 where the full word
  // means 5. "STEP f-number 2" does nothing even for the camera, since a required step without a
  // sign does not read.
  const std::vector<Case> cases = {
      {"TAKE", take, {}, nullptr},
      {"  TAKE  ", take, {}, nullptr},
      {"TAKEP", &EntryOf(Command::kTakePreview), {}, nullptr},
      {"FLASH 2", flash, {Integer(2)}, nullptr},
      {"FLASH   2 ", flash, {Integer(2)}, nullptr},
      {"RES", res, {}, nullptr},  // the tree's "Change resolution"
      {"ZOOM -7", zoom, {Integer(-7)}, nullptr},
      {"ZOOM +7", zoom, {Integer(7)}, nullptr},
      {"ZOOM 1000", zoom, {Integer(1000)}, nullptr},  // the camera refuses it; the line is fine
      {"ISO 2147483647", iso, {Integer(INT32_MAX)}, nullptr},
      {"ISO -2147483648", iso, {Integer(INT32_MIN)}, nullptr},
      {"CMODE 1", &EntryOf(Command::kColourMode), {Integer(1)}, nullptr},
      {"", nullptr, {}, "there is no command"},
      {"   ", nullptr, {}, "there is no command"},
      {"take", nullptr, {}, "there is no such command (commands are spelt in capitals)"},
      {"TAKES", nullptr, {}, "there is no such command (commands are spelt in capitals)"},
      {"TAKE 1", take, {}, "TAKE takes no number or other word"},  // the camera takes a picture
      {"FLASH 2 3", flash, {Integer(2)}, "FLASH takes one whole number at most"},
      {"FLASH 1 2 3 4 5", flash, {Integer(1)}, "FLASH takes one whole number at most"},
      {"FLASH two", flash, {Integer(0)}, "FLASH takes one whole number at most"},
      {"FLASH 2x", flash, {Integer(2)}, "FLASH takes one whole number at most"},
      {"FLASH +-2", flash, {Integer(0)}, "FLASH takes one whole number at most"},
      {"FLASH -", flash, {Integer(0)}, "FLASH takes one whole number at most"},
      {"FLASH\t2", nullptr, {}, "there is no such command (commands are spelt in capitals)"},
      {"ISO 2147483648", iso, {Integer(INT32_MAX)}, "ISO takes one whole number at most"},
      // The camera cuts the word at 127 bytes; people's text is refused rather than read so.
      {"ISO " + std::string(130, '0') + "5",
       iso,
       {Integer(0)},
       "ISO takes one whole number at most"},
      {"INTERVAL 1.5", &kInterval, {Decimal(1.5)}, nullptr},
      {"INTERVAL 2 10", &kInterval, {Decimal(2), Integer(10)}, nullptr},
      {"INTERVAL 0", &kInterval, {Decimal(0)}, nullptr},
      {"INTERVAL",
       nullptr,
       {},
       "INTERVAL takes a number such as 1.5 and optionally a whole number"},
      {"INTERVAL fast",
       nullptr,
       {},
       "INTERVAL takes a number such as 1.5 and optionally a whole number"},
      {"INTERVAL 1 2 3",
       &kInterval,
       {Decimal(1), Integer(2)},
       "INTERVAL takes a number such as 1.5 and optionally a whole number"},
      {"STEP shutterspeed -1", &kStepRow, {Setting("shutterspeed"), Step(-1)}, nullptr},
      {"STEP   f-number   +2", &kStepRow, {Setting("f-number"), Step(2)}, nullptr},
      {"STEP f-number 2", nullptr, {}, "STEP takes a setting's name and a step such as +1 or -2"},
      {"STEP f-number", nullptr, {}, "STEP takes a setting's name and a step such as +1 or -2"},
      {"SET f-number f/5.6", &kSetRow, {Setting("f-number"), Text("f/5.6")}, nullptr},
      {"SET  whitebalance   " + utf8_value,
       &kSetRow,
       {Setting("whitebalance"), Text(utf8_value)},
       nullptr},
      // The value runs past the camera's four words and 127 bytes.
      {"SET name a b c d " + std::string(200, 'v'),
       &kSetRow,
       {Setting("name"), Text("a b c d " + std::string(200, 'v'))},
       nullptr},
      {"SET f-number", nullptr, {}, "SET takes a setting's name and a value"},
      {"SET", nullptr, {}, "SET takes a setting's name and a value"},
  };
  // The coming rows are a table of their own, so that the real rows keep their addresses.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Goes by the start of the line, so that a bare "SET" or "INTERVAL" is included. A case for
    // the command table whose keyword begins with one of these would be sent to the wrong rows.
    const bool coming =
        c.line.starts_with("INTERVAL") || c.line.starts_with("STEP") || c.line.starts_with("SET");
    const std::span<const CommandEntry> rows =
        coming ? std::span<const CommandEntry>(kComingRows) : CommandTable();
    // One expectation serves both readers, which is how the test holds them to the same command.
    ParsedCommand expected{.entry = c.entry};
    // With a null entry the list is empty, so the comparison also shows that a failed reading
    // leaves no half-read arguments behind, such as the name in "STEP f-number 2".
    for (size_t i = 0; i < c.arguments.size(); ++i) expected.arguments[i] = c.arguments[i];
    // Checked for refused lines too, because the camera may still act on them.
    EXPECT_EQ(ReadCommand(c.line, rows), expected);
    const CommandOrReason parsed = ParseCommand(c.line, rows);
    if (c.reason == nullptr) {
      // Must stop the case here on failure, since the next line dereferences the command; the
      // printed reason tells why it was refused.
      ASSERT_TRUE(parsed.command) << parsed.reason;
      EXPECT_EQ(*parsed.command, expected);
      EXPECT_EQ(parsed.reason, "");
    } else {
      EXPECT_FALSE(parsed.command);
      // Compares the exact wording, so a change to Usage or Describe in the parser needs the
      // reasons in the table changed with it.
      EXPECT_EQ(parsed.reason, c.reason);
    }
  }
}

}  // namespace
}  // namespace veltrop
