/*
 * Checks how pending requests to the window are merged, bounded and delivered. The first tests
 * drive a WindowMailbox directly on one thread: they post, compare the returned flags, then take
 * the mail and inspect it. The last one goes through a real CMainDlg with a worker thread, and
 * counts the events that reach the window.
 */
#include "ui/window_mailbox.h"

#include <QApplication>
#include <QEvent>
#include <QObject>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ui/led_indicator.h"
#include "ui/main_dlg.h"
#include "ui/test_application.h"
#include "ui/test_links.h"

namespace veltrop::ui {
namespace {

using Kind = StatusReport::Kind;

// Sets just the kind and the text, the two fields that decide whether a report replaces a pending
// one.
StatusReport Report(Kind kind, std::string text) {
  StatusReport report;
  report.kind = kind;
  report.text = std::move(text);
  return report;
}

std::vector<std::string> Texts(const WindowMailbox::Mail& mail) {
  std::vector<std::string> texts;
  for (const StatusReport& report : mail.reports) texts.push_back(report.text);
  return texts;
}

// Which pending reports a newer one makes moot, and which always stay.
TEST(WindowMailboxTest, ANewerReportReplacesOnlyWhatItMakesMoot) {
  struct Case {
    const char* name;
    std::vector<StatusReport> posted;
    std::vector<std::string> delivered;
  };
  // In the last case the second "n" erases the first and is appended at the end, so "m" now comes
  // before it.
  const Case cases[] = {
      {"progress replaces progress",
       {Report(Kind::kProgress, "p1"), Report(Kind::kProgress, "p2")},
       {"p2"}},
      {"brief replaces brief, not progress",
       {Report(Kind::kProgress, "p1"), Report(Kind::kBrief, "b1"), Report(Kind::kBrief, "b2")},
       {"p1", "b2"}},
      {"results stay, in order",
       {Report(Kind::kResult, "r1"), Report(Kind::kProgress, "p1"), Report(Kind::kResult, "r2")},
       {"r1", "p1", "r2"}},
      {"the same notice twice is told once",
       {Report(Kind::kNotice, "n"), Report(Kind::kNotice, "m"), Report(Kind::kNotice, "n")},
       {"m", "n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WindowMailbox mailbox;
    for (const StatusReport& report : c.posted) mailbox.PostStatus(report);
    EXPECT_EQ(Texts(mailbox.Take()), c.delivered);
  }
}

TEST(WindowMailboxTest, OneDeliveryIsScheduledUntilTheMailIsTaken) {
  WindowMailbox mailbox;
  EXPECT_TRUE(mailbox.PostBlink(1, 300));
  // The shorter blink leaves 300 pending, as the longer time wins, and returns false because a
  // delivery is already scheduled.
  EXPECT_FALSE(mailbox.PostBlink(1, 100));
  EXPECT_FALSE(mailbox.PostBlink(2, 50));
  EXPECT_FALSE(mailbox.PostLearnEnd(7, 0));
  EXPECT_FALSE(mailbox.PostLearnEnd(6, 0));  // a stale dialog's end keeps the open one's
  const WindowMailbox::Mail mail = mailbox.Take();
  EXPECT_EQ(mail.blinks, (std::map<int, uint32_t>{{1, 300}, {2, 50}}));
  ASSERT_EQ(mail.learn_ends.size(), 2u);
  EXPECT_EQ(mail.learn_ends[0].dialog, 7);
  // Take cleared the scheduled flag, so the first post after it asks for a delivery again.
  EXPECT_TRUE(mailbox.PostSettingsRefill());
  EXPECT_FALSE(mailbox.PostCountsRefresh());
  const WindowMailbox::Mail refills = mailbox.Take();
  EXPECT_TRUE(refills.refill_settings && refills.refresh_counts);
}

TEST(WindowMailboxTest, ResultsAndNoticesAreBounded) {
  WindowMailbox mailbox;
  // The texts all differ, so no result replaces another and only the limit drops any: of 0 to 319,
  // the last 32 remain, 288 to 319.
  for (size_t i = 0; i < 10 * WindowMailbox::kMaxPendingReports; ++i) {
    mailbox.PostStatus(Report(Kind::kResult, std::to_string(i)));
  }
  const std::vector<std::string> texts = Texts(mailbox.Take());
  ASSERT_EQ(texts.size(), WindowMailbox::kMaxPendingReports);
  EXPECT_EQ(texts.back(), std::to_string(10 * WindowMailbox::kMaxPendingReports - 1));
}

// Counts the queued calls the window receives.
class QueuedCallCounter : public QObject {
 public:
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // A call queued to an object's thread arrives there as a MetaCall event.
    if (event->type() == QEvent::MetaCall) ++count;
    return QObject::eventFilter(watched, event);
  }
};

// A worker that asks faster than the window runs (a noisy receiver) leaves one call queued for
// the window, not one per request, and the window still ends up showing the newest of each.
TEST(WindowMailboxTest, AFloodOfRequestsQueuesOneCallToTheWindow) {
  TestApplication();
  FakeCameraLink camera;
  FakeReceiverLink receiver;
  CMainDlg window(camera, receiver, nullptr, {.status_line = true});
  window.show();
  // Handles what showing the window queued before the counter is installed, so that only the
  // worker's requests are counted.
  QApplication::processEvents();
  QueuedCallCounter counter;
  window.installEventFilter(&counter);
  constexpr int kRequests = 20000;
  std::thread worker([&] {
    for (int i = 0; i < kRequests; ++i) {
      window.BlinkLed(kReceiverLedId, 300);
      window.ShowStatus(Report(Kind::kBrief, "Zoom: " + std::to_string(i)));
      window.ShowCameraSettings();
      window.ShowCameraCounts();
    }
  });
  // The window thread waits here without running its event loop, so no delivery can take the mail
  // during the flood. That is what makes the count exactly 1: a delivery in between would let the
  // next request queue another call.
  worker.join();
  QApplication::processEvents();
  EXPECT_EQ(counter.count, 1);
  CLedIndicator* led = window.Led(kReceiverLedId);
  EXPECT_EQ(led->column(), 0);  // lit
  EXPECT_TRUE(led->timer_active());
  // Each brief replaced the one pending, so the text left is that of the last round, "Zoom:
  // 19999".
  EXPECT_EQ(window.status_line()->text().toStdString(), "Zoom: " + std::to_string(kRequests - 1));
  window.removeEventFilter(&counter);
}

}  // namespace
}  // namespace veltrop::ui
