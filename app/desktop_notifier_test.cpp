// The notifications reach a notification service of the test's own on a real bus (dbus-daemon).
#include "app/desktop_notifier.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/temp_dir.h"
#include "ui/test_application.h"

namespace veltrop {
namespace {

// org.freedesktop.Notifications as a desktop has it, keeping each Notify's arguments.
class FakeNotifications : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  // Answers Notify alone; false leaves any other method to QtDBus, which replies with an error.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QStringLiteral("Notify")) return false;
    calls.push_back(message.arguments());
    // The id is the number of calls so far, so the first notification gets 1; 0 is no valid id.
    connection.send(message.createReply(QVariant::fromValue(static_cast<uint>(calls.size()))));
    return true;
  }
  std::vector<QVariantList> calls;
};

// Runs a private dbus-daemon for each test, with the fake service on one connection and the
// notifier on another. Both ends live on the test's thread, so nothing arrives unless that thread
// processes events.
class DesktopNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::TestApplication();
    // Without the daemon the test is skipped, not failed. TearDown still runs then, with no
    // service connection and no process.
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) {
      GTEST_SKIP() << "no dbus-daemon (Debian's dbus-daemon; scripts/install-deps installs it)";
    }
    ASSERT_TRUE(dir_.ok());
    const QString socket = QString::fromStdString(dir_.File("bus"));
    address_ = QStringLiteral("unix:path=") + socket;
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--nopidfile"), QStringLiteral("--address=") + address_});
    ASSERT_TRUE(daemon_.waitForStarted(5000)) << "dbus-daemon did not start";
    QDeadlineTimer limit(10000);
    // waitForStarted only tells that the process runs; its socket appears a little later, and
    // connecting before that would fail.
    while (!QFileInfo::exists(socket)) {
      ASSERT_FALSE(limit.hasExpired()) << "dbus-daemon made no socket within 10 s";
      QThread::msleep(5);
    }
    // QtDBus keeps connections by name, so this one needs a name other than the notifier's, or
    // both would share one connection.
    service_bus_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address_, QStringLiteral("notifications-service")));
    ASSERT_TRUE(service_bus_->isConnected()) << service_bus_->lastError().message().toStdString();
    // The object is registered before the service name, so that no call sent to the name can find
    // the path empty.
    ASSERT_TRUE(service_bus_->registerVirtualObject(
        QStringLiteral("/org/freedesktop/Notifications"), &service_));
    ASSERT_TRUE(service_bus_->registerService(QStringLiteral("org.freedesktop.Notifications")));
  }
  void TearDown() override {
    // Null when SetUp was skipped or stopped before it connected.
    if (service_bus_) {
      service_bus_->unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
      QDBusConnection::disconnectFromBus(QStringLiteral("notifications-service"));
    }
    // The named connection stays in QtDBus's table until it is removed here; the next test would
    // otherwise get this one, tied to a daemon that is gone.
    QDBusConnection::disconnectFromBus(QStringLiteral("notifier"));
    if (daemon_.state() != QProcess::NotRunning) {
      daemon_.terminate();
      daemon_.waitForFinished(5000);
    }
  }
  // A repeated call gives the same connection, as the name is the same.
  QDBusConnection ClientBus() {
    return QDBusConnection::connectToBus(address_, QStringLiteral("notifier"));
  }
  // Runs the window thread's events until the service holds `n` calls.
  bool WaitForCalls(size_t n) {
    // The limit turns a lost notification into a failed test instead of a hang. More than n calls
    // also count as success, so exact numbers need a check of their own.
    QDeadlineTimer limit(10000);
    while (service_.calls.size() < n && !limit.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return service_.calls.size() >= n;
  }

  // Declared first and so destroyed last, after the daemon whose socket lies in it.
  testkit::TempDir dir_{"veltrop-notify"};
  QString address_;
  QProcess daemon_;
  FakeNotifications service_;
  std::unique_ptr<QDBusConnection> service_bus_;
};

// An end told from the camera worker becomes one notification while the window is not active;
// the steps before it and an end while the window is active become none.
TEST_F(DesktopNotifierTest, EndsAreNotifiedOnlyWhileTheWindowIsNotActive) {
  std::atomic<bool> active{false};
  CDesktopNotifier notifier([&active] { return active.load(); }, ClientBus());
  TimeLapseEvent ended;
  ended.step = TimeLapseEvent::Step::kEnded;
  ended.reason = "stopped";
  ended.taken = 6;
  DownloadEvent saving;
  saving.step = DownloadEvent::Step::kSaving;
  // Stands in for the camera worker. The join succeeds although no events are processed meanwhile,
  // because the listener calls only queue their news.
  std::thread worker([&] {
    notifier.OnDownload(saving);
    notifier.OnTimeLapse(ended);
  });
  worker.join();
  ASSERT_TRUE(WaitForCalls(1)) << "no notification within 10 s";
  const QVariantList& call = service_.calls[0];
  // Notify takes eight arguments; index 3 is the summary and index 4 the body.
  ASSERT_EQ(call.size(), 8);
  EXPECT_EQ(call[0].toString(), QStringLiteral("Veltrop"));
  EXPECT_EQ(call[3].toString(), QStringLiteral("Time-lapse finished"));
  EXPECT_TRUE(call[4].toString().startsWith(QStringLiteral("Time-lapse ended (stopped): 6 taken")))
      << call[4].toString().toStdString();

  // While the window is active the user sees the end there: nothing is sent. The ends after it
  // (the window no longer active) show that it was passed over, not late.
  BracketEvent bracket;
  bracket.step = BracketEvent::Step::kEnded;
  active = true;
  notifier.OnBracket(bracket);
  QCoreApplication::processEvents();  // the queued end is decided now, while active
  // Still the time-lapse alone: the saving step was never queued, and the bracket's end was
  // dropped in Send.
  EXPECT_EQ(notifier.sent(), 1);
  active = false;
  notifier.OnBracket(bracket);
  DownloadEvent erased;
  erased.step = DownloadEvent::Step::kErased;
  erased.count = 3;
  erased.directory = "/pictures";
  notifier.OnDownload(erased);
  // Both ends were queued from this thread and keep their order, so the bracket is call 1 and the
  // download call 2.
  ASSERT_TRUE(WaitForCalls(3)) << "the download's end was not notified within 10 s";
  EXPECT_EQ(service_.calls.size(), 3u);
  EXPECT_EQ(service_.calls[1][3].toString(), QStringLiteral("Bracket finished"));
  EXPECT_EQ(service_.calls[2][3].toString(), QStringLiteral("Download finished"));
  EXPECT_EQ(notifier.sent(), 3);
}

// The window is reported as not active, so only the check for a connected bus can stop the
// sending.
TEST(DesktopNotifierWithoutBusTest, NoBusSendsNothingAndWaitsForNothing) {
  ui::TestApplication();
  CDesktopNotifier notifier(
      [] { return false; },
      QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/veltrop-bus"),
                                    QStringLiteral("no-bus")));
  TimeLapseEvent ended;
  ended.step = TimeLapseEvent::Step::kEnded;
  notifier.OnTimeLapse(ended);
  QCoreApplication::processEvents();
  // Send returned before it built a message, so the count did not move.
  EXPECT_EQ(notifier.sent(), 0);
  QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

}  // namespace
}  // namespace veltrop
