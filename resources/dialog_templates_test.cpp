/*
 * Checks the dialog tables for consistency and the string table for its answers to known and
 * unknown ids. The first test takes every template through FindDialogTemplate and FindControl; the
 * next two pin down facts about single dialogs that an edit to the tables could break.
 */
#include "resources/dialog_templates.h"

#include <set>

#include <gtest/gtest.h>

#include "resources/string_table.h"

namespace veltrop::resources {
namespace {

TEST(DialogTemplates, EachIsFoundByIdAndHoldsItsControlsInsideItsClientArea) {
  for (int id : {kAboutDialogId, kMainDialogId, kWaitingDialogId}) {
    const DialogTemplate* t = FindDialogTemplate(id);
    ASSERT_NE(t, nullptr) << id;
    EXPECT_EQ(t->id, id);
    // Ids need to be unique within one dialog only, so the set starts empty for each: id 1 occurs
    // in both the about and the main dialog.
    std::set<int> ids;
    for (const ControlTemplate& c : t->controls) {
      SCOPED_TRACE(testing::Message() << "dialog " << id << " control " << c.id << " " << c.label);
      if (c.id != kNoControlId) {
        EXPECT_TRUE(ids.insert(c.id).second) << "duplicate id";
        EXPECT_EQ(FindControl(*t, c.id), &c);
      }
      EXPECT_GE(c.rect.x, 0);
      EXPECT_GE(c.rect.y, 0);
      EXPECT_GT(c.rect.width, 0);
      EXPECT_GT(c.rect.height, 0);
      // For drop-down boxes this covers the open list, whose height the rectangle holds.
      EXPECT_LE(c.rect.x + c.rect.width, t->client_width);
      EXPECT_LE(c.rect.y + c.rect.height, t->client_height);
    }
  }
  EXPECT_EQ(FindDialogTemplate(101), nullptr);
  EXPECT_EQ(FindControl(MainDialogTemplate(), kNoControlId), nullptr);
}

TEST(DialogTemplates, MainWindowHasFiveLedsThirteenBoxesAndOneDefaultButton) {
  int leds = 0, boxes = 0, defaults = 0;
  for (const ControlTemplate& c : MainDialogTemplate().controls) {
    leds += c.kind == ControlKind::kLed;
    // Both kinds count: ten plain boxes and three sorted ones.
    boxes += c.kind == ControlKind::kComboBox || c.kind == ControlKind::kSortedComboBox;
    defaults += c.kind == ControlKind::kDefPushButton;
  }
  EXPECT_EQ(leds, 5);
  EXPECT_EQ(boxes, 13);
  EXPECT_EQ(defaults, 1);
  EXPECT_EQ(FindControl(MainDialogTemplate(), 1)->kind, ControlKind::kDefPushButton);
}

TEST(DialogTemplates, WaitingDialogHasNoDefaultButton) {
  for (const ControlTemplate& c : WaitingDialogTemplate().controls) {
    EXPECT_NE(c.kind, ControlKind::kDefPushButton);
  }
  EXPECT_EQ(FindControl(WaitingDialogTemplate(), 2)->kind, ControlKind::kPushButton);
}

TEST(StringTable, UnknownIdsGiveAnEmptyString) {
  // EXPECT_STREQ tells a null pointer from "", so an unknown id must give a real, empty string.
  EXPECT_STREQ(LoadResourceString(102), "");
  EXPECT_STRNE(LoadResourceString(kAboutMenuStringId), "");
  EXPECT_STRNE(LoadResourceString(kSocketsFailedStringId), "");
}

}  // namespace
}  // namespace veltrop::resources
