// Every label and button text of the window and its dialogs fits its control whole: at the
// default font, and at 150 % scale (Qt's scaling, as a desktop set to 150 % gives it), which the
// test checks in a run of its own program with QT_SCALE_FACTOR=1.5.
#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "ui/about_dlg.h"
#include "ui/keys_dlg.h"
#include "ui/main_dlg.h"
#include "ui/test_application.h"
#include "ui/test_links.h"
#include "ui/waiting_dlg.h"

namespace veltrop::ui {
namespace {

// The width and height a control needs to show `text` whole.
QSize Needed(QWidget& control, const QString& text) {
  QString plain = text;
  plain.remove(QLatin1Char('&'));  // mnemonics are underlined, not shown
  const QFontMetrics fm = control.fontMetrics();
  const QSize size(fm.horizontalAdvance(plain), fm.height());
  QStyle* style = control.style();
  if (qobject_cast<QPushButton*>(&control) != nullptr) {
    const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &control) +
                       style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &control);
    return size + QSize(2 * margin, 0);
  }
  if (auto* box = qobject_cast<QCheckBox*>(&control)) {
    return QSize(box->sizeHint().width(), size.height());
  }
  auto* label = qobject_cast<QLabel*>(&control);
  const QMargins m = label->contentsMargins();
  return size + QSize(m.left() + m.right() + 2 * label->margin(), 0);
}

// Each label and button of `window` whose text does not fit, with what it needs.
std::string CutTexts(QWidget& window) {
  std::string cut;
  for (QWidget* control : window.findChildren<QWidget*>()) {
    if (!control->isVisibleTo(&window)) continue;
    QString text;
    if (auto* label = qobject_cast<QLabel*>(control)) {
      // A label that wraps or ends in an ellipsis where it is cut (the status line) shows it so.
      if (label->wordWrap() || label->inherits("veltrop::ui::CElidedLabel")) continue;
      text = label->text();
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
      text = button->text();
    }
    if (text.isEmpty()) continue;
    const QSize need = Needed(*control, text);
    if (need.width() > control->width() || need.height() > control->height()) {
      cut += "\"" + text.toStdString() + "\" needs " + std::to_string(need.width()) + "x" +
             std::to_string(need.height()) + ", has " + std::to_string(control->width()) + "x" +
             std::to_string(control->height()) + "\n";
    }
  }
  return cut;
}

TEST(TextFitTest, EveryLabelAndButtonTextFitsItsControl) {
  TestApplication();
  FakeCameraLink camera;
  FakeReceiverLink receiver;
  receiver.SetKeys({{"4A0B0C0D0000", "TAKE"}}, {});
  CMainDlg window(camera, receiver, [](std::string) {},
                  {.status_line = true,
                   .forget_key = [](const std::string&) { return true; },
                   .menu_button = true});
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(CutTexts(window), "") << "main window";
  CAboutDlg about(&window);
  about.show();
  EXPECT_EQ(CutTexts(about), "") << "About box";
  CWaitingDlg waiting(&window);
  waiting.show();
  EXPECT_EQ(CutTexts(waiting), "") << "waiting dialog";
  CKeysDlg keys([&] { return receiver.BoundKeys(); }, [](const std::string&) {}, &window);
  keys.show();
  EXPECT_EQ(CutTexts(keys), "") << "Keys dialog";
}

TEST(TextFitTest, AtOneAndAHalfTimesTheScaleToo) {
  if (std::getenv("QT_SCALE_FACTOR") != nullptr) GTEST_SKIP() << "this is the scaled run";
  // This program again, with only the test above.
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  const std::string command =
      "QT_SCALE_FACTOR=1.5 '" + std::string(self) +
      "' --gtest_filter=TextFitTest.EveryLabelAndButtonTextFitsItsControl 2>&1";
  FILE* run = ::popen(command.c_str(), "r");
  ASSERT_NE(run, nullptr);
  std::string output;
  char buffer[4096];
  while (size_t got = std::fread(buffer, 1, sizeof(buffer), run)) output.append(buffer, got);
  const int status = ::pclose(run);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
}  // namespace veltrop::ui
