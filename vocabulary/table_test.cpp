#include "vocabulary/table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "vocabulary/commands.h"

namespace veltrop {
namespace {

// What the readers of the table take for granted of every row.
TEST(TableTest, EveryRowIsConsistent) {
  std::set<Command> commands;
  std::set<int> boxes;
  for (const CommandEntry& entry : CommandTable()) {
    const std::string row =
        entry.keyword.empty() ? std::string(entry.reads) : std::string(entry.keyword);
    SCOPED_TRACE(row);
    // A command: a keyword, an action, a Command of its own; a setting alone: none of them.
    const bool is_command = !entry.keyword.empty();
    EXPECT_EQ(entry.command != Command::kNone, is_command);
    EXPECT_EQ(entry.action != Action::kNone, is_command);
    if (is_command) {
      EXPECT_TRUE(commands.insert(entry.command).second);
    }

    // Arguments: a list ended by kNone, the text last, no more required than there are.
    const size_t count = ArgumentCount(entry);
    for (size_t i = count; i < kMaxArguments; ++i) {
      EXPECT_EQ(entry.arguments[i], ArgumentKind::kNone);
    }
    for (size_t i = 0; i + 1 < count; ++i) {
      EXPECT_NE(entry.arguments[i], ArgumentKind::kText);
    }
    EXPECT_LE(entry.required, count);
    const bool takes_number = count >= 1 && entry.arguments[0] == ArgumentKind::kInteger;
    if (!is_command) {
      EXPECT_EQ(count, 0u);
    }

    // What the interpreter calls.
    if (entry.action == Action::kCall) {
      EXPECT_TRUE(takes_number);
      EXPECT_TRUE(entry.calls.starts_with("Cam_set_")) << entry.calls;
    }
    if (entry.action == Action::kNextColourMode) {
      EXPECT_FALSE(ChoicesOf(entry).empty());
      EXPECT_NE(entry.outcome, nullptr);
    }
    if (!entry.calls.empty()) {
      EXPECT_TRUE(entry.calls.starts_with("Cam_")) << entry.calls;
    }
    if (!entry.reads.empty()) {
      EXPECT_TRUE(entry.reads.starts_with("Cam_get_")) << entry.reads;
    }

    // Choices: labels and values each once, so that a box and the tree can tell them apart.
    std::set<std::string_view> labels;
    std::set<int32_t> values;
    for (const SettingsRow& choice : ChoicesOf(entry)) {
      EXPECT_TRUE(labels.insert(choice.label).second) << choice.label;
      EXPECT_TRUE(values.insert(choice.value).second) << choice.value;
    }
    // The tree's choice items post "<keyword> <value>": only a command that takes a number.
    if (is_command && entry.choices != nullptr) {
      EXPECT_TRUE(takes_number);
    }
    if (entry.choices == nullptr) {
      EXPECT_TRUE(entry.choice_prefix.empty());
    }

    // The box: its own, showing what the row reads; one that posts posts the row's number.
    if (entry.box.id == 0) {
      EXPECT_FALSE(entry.box.posts || entry.box.editable);
      continue;
    }
    EXPECT_TRUE(boxes.insert(entry.box.id).second) << entry.box.id;
    EXPECT_FALSE(entry.reads.empty());
    EXPECT_GE(entry.box.shift, 0);
    EXPECT_LT(entry.box.shift, 31);
    if (entry.box.posts || entry.box.editable) {
      EXPECT_TRUE(takes_number);
      EXPECT_NE(entry.choices, nullptr);  // a box without rows offers nothing to choose
    }
    if (entry.box.editable) {
      EXPECT_NE(entry.box.name, nullptr);
    }
  }
  // Every Command names a row.
  EXPECT_EQ(commands.size(), static_cast<size_t>(Command::kNone));
  EXPECT_EQ(boxes.size(), 11u);  // the thirteen settings boxes but the two ports
}

}  // namespace
}  // namespace veltrop
