/*
 * Turns the ends of downloads, time-lapses and brackets into desktop notifications. Each listener
 * call drops the steps on the way and has the text made on the calling thread; Post then queues it
 * to the notifier's thread, where Send decides whether it goes out.
 */
#include "app/desktop_notifier.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QMetaObject>
#include <QStringList>
#include <QVariantMap>

#include <utility>

#include "app/bracket_texts.h"
#include "app/outcome_texts.h"
#include "app/time_lapse_texts.h"

namespace veltrop {
namespace {

QString Tr(const char* text) { return QCoreApplication::translate("CDesktopNotifier", text); }

}  // namespace

CDesktopNotifier::CDesktopNotifier(std::function<bool()> window_active, QDBusConnection bus)
    : window_active_(std::move(window_active)), bus_(std::move(bus)) {}

void CDesktopNotifier::OnDownload(const DownloadEvent& event) {
  using Step = DownloadEvent::Step;
  // Failures and a kept card count as ends too: all five steps share one title, and the body tells
  // them apart.
  switch (event.step) {
    case Step::kCountFailed:
    case Step::kFailed:
    case Step::kCardKept:
    case Step::kErased:
    case Step::kEraseFailed:
      Post(Tr("Download finished"), DescribeDownload(event, event.directory));
      break;
    default:  // a step on the way, or the program ending
      break;
  }
}

void CDesktopNotifier::OnTimeLapse(const TimeLapseEvent& event) {
  if (event.step == TimeLapseEvent::Step::kEnded) {
    Post(Tr("Time-lapse finished"), DescribeTimeLapse(event));
  }
}

void CDesktopNotifier::OnBracket(const BracketEvent& event) {
  if (event.step == BracketEvent::Step::kEnded)
    Post(Tr("Bracket finished"), DescribeBracket(event));
}

void CDesktopNotifier::Post(QString summary, std::string body) {
  // With this as the context object, Qt drops a call still queued when the notifier is destroyed.
  QMetaObject::invokeMethod(
      this,
      [this, summary = std::move(summary), body = QString::fromLocal8Bit(body.c_str())] {
        Send(summary, body);
      },
      Qt::QueuedConnection);
}

void CDesktopNotifier::Send(const QString& summary, const QString& body) {
  // Asked when the queued call runs, not when the event came. Without a function the window counts
  // as not active.
  if (window_active_ && window_active_()) return;  // the user sees it in the window
  if (!bus_.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"),
      QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // Notify's types are fixed: the id must be unsigned, and 0 replaces no earlier notification. The
  // -1 leaves the display time to the service.
  call << QStringLiteral("Veltrop") << 0u << QStringLiteral("veltrop") << summary << body
       << QStringList() << QVariantMap() << -1;
  // Not waited for: a missing service answers with an error nobody reads.
  bus_.asyncCall(call);
  // Counts calls handed to the bus, whether or not a service shows them.
  ++sent_;
}

}  // namespace veltrop
