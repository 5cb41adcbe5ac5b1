// Helpers for widget tests: the QApplication they need, created on first use (on the offscreen
// platform unless QT_QPA_PLATFORM says otherwise), and waiting for an outcome.
#ifndef VELTROP_UI_TEST_APPLICATION_H_
#define VELTROP_UI_TEST_APPLICATION_H_

#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>

namespace veltrop::ui {

inline QApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "veltrop_ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Processes events until `done()` holds or `deadline_ms` has passed; returns `done()`. The
// deadline is generous: it only bounds a test that would otherwise hang.
template <typename Done>
bool WaitUntil(Done done, int deadline_ms = 20000) {
  const QDeadlineTimer deadline(deadline_ms);
  while (!done()) {
    if (deadline.hasExpired()) return done();
    QTest::qWait(5);
  }
  return true;
}

}  // namespace veltrop::ui

#endif  // VELTROP_UI_TEST_APPLICATION_H_
