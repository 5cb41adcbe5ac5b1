// A library that program_bench preloads into the real program (never linked into it, never
// installed): it writes the moment the main window has first been shown and painted, as
// CLOCK_MONOTONIC nanoseconds, into the file VELTROP_BENCH_SHOWN names.
//
// The first paint event of the main window starts the painting of the window and its controls;
// a call queued from there runs once that painting (and the flush to the screen) is over.
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class FirstPaint : public QObject {
 public:
  explicit FirstPaint(std::string path) : QObject(QCoreApplication::instance()), path_(path) {
    QCoreApplication::instance()->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      if (widget->isWindow() && widget->windowTitle() == QStringLiteral("Veltrop") &&
          widget->findChild<QWidget*>(QStringLiteral("1010")) != nullptr) {
        QCoreApplication::instance()->removeEventFilter(this);
        QMetaObject::invokeMethod(
            this, [this] { Record(); }, Qt::QueuedConnection);
      }
    }
    return false;
  }

 private:
  void Record() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Written aside and renamed, so that a reader never sees half a number.
    const std::string aside = path_ + ".new";
    FILE* out = std::fopen(aside.c_str(), "w");
    if (out == nullptr) return;
    std::fprintf(out, "%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    if (std::fclose(out) == 0) std::rename(aside.c_str(), path_.c_str());
  }

  const std::string path_;
};

void Start() {
  const char* path = std::getenv("VELTROP_BENCH_SHOWN");
  if (path != nullptr && path[0] != '\0') new FirstPaint(path);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(Start)
