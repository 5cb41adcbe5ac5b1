/*
 * Drives a real widget through show, minimise, restore and hide, and compares the full list of
 * callbacks after each step.
 */
#include "ui/shown_watch.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <vector>

#include "ui/test_application.h"

namespace veltrop::ui {
namespace {

// Shown means visible and not minimised; each change is told once.
TEST(ShownWatch, TellsWhenTheWindowComesOnAndGoesOffTheScreen) {
  TestApplication();
  QWidget window;
  std::vector<bool> told;
  CShownWatch watch(window, [&told](bool shown) { told.push_back(shown); });
  // The window is not visible yet, so the constructor's own check finds false, which equals the
  // initial shown_, and tells nothing.
  EXPECT_TRUE(told.empty());
  window.show();
  EXPECT_EQ(told, std::vector<bool>{true});
  window.showMinimized();
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
  window.showNormal();
  EXPECT_EQ(told, (std::vector<bool>{true, false, true}));
  window.hide();
  EXPECT_EQ(told, (std::vector<bool>{true, false, true, false}));
  EXPECT_FALSE(watch.shown());
}

}  // namespace
}  // namespace veltrop::ui
