#include "ui/status_line.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QMap>

#include "resources/dialog_templates.h"
#include "ui/dialog_builder.h"
#include "ui/test_application.h"

namespace veltrop::ui {
namespace {

class StatusLineTest : public ::testing::Test {
 protected:
  StatusLineTest() { BuildDialog(dialog_, resources::MainDialogTemplate()); }
  QApplication& app_ = TestApplication();  // before any widget
  QDialog dialog_;
};

TEST_F(StatusLineTest, EveryControlKeepsItsPlaceAndTheWindowGrowsByTheLine) {
  QMap<QWidget*, QRect> before;
  for (QWidget* control : dialog_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    before.insert(control, control->geometry());
  }
  ASSERT_GT(before.size(), 40);
  const QSize old_size = dialog_.size();

  CStatusLine line(dialog_);
  ASSERT_GT(line.height(), 0);
  EXPECT_EQ(dialog_.size(), QSize(old_size.width(), old_size.height() + line.height()));
  EXPECT_EQ(dialog_.minimumSize(), dialog_.maximumSize());  // still fixed
  EXPECT_EQ(line.geometry(), QRect(0, old_size.height(), old_size.width(), line.height()));
  for (QWidget* control : dialog_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (control == &line) continue;
    EXPECT_EQ(control->geometry(), before.value(control)) << control->objectName().toStdString();
    EXPECT_LE(control->geometry().bottom(), line.geometry().top())
        << control->objectName().toStdString();
  }
}

TEST_F(StatusLineTest, ProgressThenResultThenBriefOutcomes) {
  CStatusLine line(dialog_);
  line.SetBriefMsForTesting(50);
  dialog_.show();
  EXPECT_EQ(line.text().toStdString(), "");
  EXPECT_EQ(line.progress(), -1);

  line.ShowProgress(2, 12, QStringLiteral("Saving picture 3 of 12 into /p"), 3);
  EXPECT_TRUE(line.download_running());
  EXPECT_EQ(line.progress(), 2);
  EXPECT_EQ(line.progress_total(), 12);
  // A command's outcome does not hide the running download.
  line.ShowBrief(QStringLiteral("Picture taken (13 on the card)"));
  EXPECT_EQ(line.text().toStdString(), "Saving picture 3 of 12 into /p");
  line.ShowStopping();
  EXPECT_EQ(line.text().toStdString(), "Stopping after picture 3");

  line.ShowResult(QStringLiteral("Saved 12 pictures into /p; the card was cleared"));
  EXPECT_FALSE(line.download_running());
  EXPECT_EQ(line.progress(), -1);
  EXPECT_EQ(line.text().toStdString(), "Saved 12 pictures into /p; the card was cleared");

  line.ShowBrief(QStringLiteral("Zoom: 120"));
  EXPECT_EQ(line.text().toStdString(), "Zoom: 120");
  // It goes again after a while.
  EXPECT_TRUE(WaitUntil([&] { return line.text().isEmpty(); }, 20000));
}

}  // namespace
}  // namespace veltrop::ui
