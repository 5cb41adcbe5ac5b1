// CDesktopNotifier (--desktop, --notify): a desktop notification when a download, a time-lapse
// or a bracket ends while the window is not the active one, through the freedesktop
// notification service (org.freedesktop.Notifications) on the session bus. Without a session
// bus or without the service nothing is shown and nothing waits: the call is asynchronous and
// its answer is not awaited.
//
// Threads: the listener calls come on the camera worker and only queue the news to the thread
// the notifier lives on (the window thread), which decides and sends.
#ifndef VELTROP_APP_DESKTOP_NOTIFIER_H_
#define VELTROP_APP_DESKTOP_NOTIFIER_H_

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <string>

#include "camera/camera_observer.h"

namespace veltrop {

class CDesktopNotifier : public QObject, public CameraObserver {
 public:
  // `window_active` is asked on the notifier's thread; `bus` is where the service is looked for
  // (the session bus by default; a test's own bus).
  explicit CDesktopNotifier(std::function<bool()> window_active,
                            QDBusConnection bus = QDBusConnection::sessionBus());

  void OnCommandDone(const std::string&, std::optional<int32_t>) override {}
  void OnDownload(const DownloadEvent& event) override;
  void OnTimeLapse(const TimeLapseEvent& event) override;
  void OnBracket(const BracketEvent& event) override;

  // How many notifications were sent so far (on the notifier's thread).
  int sent() const { return sent_; }

 private:
  // Queues the notification `summary`/`body` to the notifier's thread.
  void Post(QString summary, std::string body);
  void Send(const QString& summary, const QString& body);

  const std::function<bool()> window_active_;
  QDBusConnection bus_;
  int sent_ = 0;
};

}  // namespace veltrop

#endif  // VELTROP_APP_DESKTOP_NOTIFIER_H_
