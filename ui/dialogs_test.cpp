/*
 * Runs the waiting and about dialogs in real modal loops and checks how they end and what they
 * show. RunWith queues a user action and then enters exec(), so a dialog has to end before its
 * test can go on. Tests that look only at texts, buttons or the icon build the dialog without
 * running it. TestApplication() comes first in each test, before any widget is made.
 */
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

#include "ui/about_dlg.h"
#include "ui/dialog_builder.h"
#include "ui/test_application.h"
#include "ui/waiting_dlg.h"

namespace veltrop::ui {
namespace {

// Runs `dialog` modally, does `act` once it is open, and gives the result.
int RunWith(QDialog& dialog, const std::function<void(QDialog&)>& act) {
  // Queued before exec(), which returns only once the dialog has ended. The references the lambda
  // holds are still valid when it runs, as this function is then waiting in exec().
  QTimer::singleShot(0, &dialog, [&] { act(dialog); });
  return dialog.exec();
}

TEST(WaitingDialog, EveryUserCommandEndsItWithResultOne) {
  TestApplication();
  const std::pair<const char*, std::function<void(QDialog&)>> cases[] = {
      {"Cancel",
       [](QDialog& d) { QTest::mouseClick(FindControl<QPushButton>(d, 2), Qt::LeftButton); }},
      {"Esc", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
      {"Enter", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }},
      {"Enter on the keypad", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Enter); }},
      {"Enter with Cancel focused",
       [](QDialog& d) { QTest::keyClick(FindControl<QPushButton>(d, 2), Qt::Key_Return); }},
      {"close box", [](QDialog& d) { d.close(); }},
  };
  for (const auto& [what, act] : cases) {
    SCOPED_TRACE(what);
    // A new dialog for each case, so that one case's result or focus cannot reach the next.
    CWaitingDlg dialog;
    EXPECT_EQ(RunWith(dialog, act), CWaitingDlg::kDismissed);
  }
}

TEST(WaitingDialog, EndedByTheReceiverGivesResultZeroAndSaysWhenItOpened) {
  TestApplication();
  CWaitingDlg dialog;
  int opened = 0;
  // Connected before the dialog runs, or the opening would go uncounted.
  QObject::connect(&dialog, &CWaitingDlg::opened, [&] { ++opened; });
  EXPECT_EQ(RunWith(dialog, [](QDialog& d) { d.done(CWaitingDlg::kKeyLearnt); }),
            CWaitingDlg::kKeyLearnt);
  EXPECT_EQ(opened, 1);
}

TEST(WaitingDialog, ShowsItsTextAndHasNoDefaultButton) {
  TestApplication();
  CWaitingDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), "Waiting for key");
  ASSERT_EQ(dialog.findChildren<QLabel*>().size(), 1);
  EXPECT_EQ(dialog.findChildren<QLabel*>().front()->text(), "Press key on remote or Esc to reset");
  // A push button inside a QDialog is auto-default unless told otherwise, and Enter would then
  // press it.
  for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
    EXPECT_FALSE(b->isDefault());
    EXPECT_FALSE(b->autoDefault());
  }
}

TEST(AboutDialog, OkEscAndTheCloseBoxEndIt) {
  TestApplication();
  const std::pair<const char*, std::function<void(QDialog&)>> cases[] = {
      {"OK", [](QDialog& d) { QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton); }},
      {"Esc", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
      {"close box", [](QDialog& d) { d.close(); }},
  };
  for (const auto& [what, act] : cases) {
    SCOPED_TRACE(what);
    CAboutDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "About Veltrop");
    // The result code is dropped: here it only counts that the dialog has ended.
    RunWith(dialog, act);
    EXPECT_FALSE(dialog.isVisible());
  }
}

// The version is the program's own, the one --version prints.
TEST(AboutDialog, NamesTheProgramsVersion) {
  TestApplication();
  CAboutDlg dialog;
  QStringList texts;
  for (QLabel* l : dialog.findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("Veltrop version " VELTROP_VERSION)))
      << texts.join(QStringLiteral(" | ")).toStdString();
}

TEST(AboutDialog, ShowsTheApplicationIcon) {
  TestApplication();
  CAboutDlg dialog;
  QLabel* icon = nullptr;
  // A label that shows text has a null pixmap, which tells the icon's label from the others.
  for (QLabel* l : dialog.findChildren<QLabel*>()) {
    if (!l->pixmap().isNull()) icon = l;
  }
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->pixmap().size(), QSize(32, 32));
}

}  // namespace
}  // namespace veltrop::ui
