#include "ui/status_line.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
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
  // An earlier picture named after picture 3 began moves neither the bar nor the number back.
  line.ShowProgress(1, 12, QString(), 1);
  EXPECT_EQ(line.progress(), 2);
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

// A text longer than the line ends in an ellipsis where the line cuts it; the whole text stays
// the label's (and its tooltip's).
TEST_F(StatusLineTest, ALongTextEndsInAnEllipsisAndStaysWhole) {
  CStatusLine line(dialog_);
  dialog_.show();
  const QString text = QStringLiteral(
      "Download stopped at picture 2 (PICT0002.BMP): the file holds 57554 of 57654 bytes. The "
      "card was not cleared; 1 picture saved into /home/someone/Pictures/Veltrop.");
  line.ShowResult(text);
  EXPECT_EQ(line.text(), text);
  auto* label = line.findChild<QLabel*>(QStringLiteral("status-text"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->toolTip(), text);
  const QString elided = label->fontMetrics().elidedText(text, Qt::ElideRight, label->width());
  ASSERT_TRUE(elided.endsWith(QChar(0x2026))) << "the text fits: " << label->width();

  // What the line shows is what a plain label of its size shows for the shortened text.
  QLabel want(elided, &line);
  want.setGeometry(label->geometry());
  want.show();
  const QImage shown = label->grab().toImage();
  EXPECT_EQ(shown, want.grab().toImage());
  QLabel cut(text, &line);
  cut.setGeometry(label->geometry());
  cut.show();
  EXPECT_NE(shown, cut.grab().toImage());
}

}  // namespace
}  // namespace veltrop::ui
