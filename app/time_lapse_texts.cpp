/*
 * Builds the translated sentence for a time-lapse step and adds the wait until the next picture
 * where there is one. DescribeTimeLapse picks the sentence by step, with Place for the picture's
 * number and WaitText for the wait.
 */
#include "app/time_lapse_texts.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>

namespace veltrop {
namespace {

QString Tr(const char* text) { return QCoreApplication::translate("TimeLapseTexts", text); }
QString Q(const std::string& text) { return QString::fromStdString(text); }

// "12/120", or "12" for a time-lapse without a count.
QString Place(const TimeLapseEvent& event) {
  return event.count > 0 ? QStringLiteral("%1/%2").arg(event.picture).arg(event.count)
                         : QString::number(event.picture);
}

}  // namespace

std::string WaitText(std::chrono::milliseconds wait) {
  const long long ms = wait.count();
  // Rounded to the nearest tenth: 1250 ms gives 13 and reads "1.3 s". 3960 ms gives 40, a whole
  // number of seconds, and reads "4 s". 9950 ms gives 100 and already reads "10 s".
  const long long tenths = (ms + 50) / 100;
  char text[32];
  if (tenths >= 100 || tenths % 10 == 0) {
    std::snprintf(text, sizeof text, "%lld s", (ms + 500) / 1000);
  } else {
    std::snprintf(text, sizeof text, "%lld.%lld s", tenths / 10, tenths % 10);
  }
  return text;
}

std::string DescribeTimeLapse(const TimeLapseEvent& event) {
  using Step = TimeLapseEvent::Step;
  QString text;
  switch (event.step) {
    case Step::kRefused:
      text = Tr("Time-lapse not started: %1").arg(Q(event.reason));
      break;
    case Step::kTaken:
      text = Tr("Time-lapse %1").arg(Place(event));
      break;
    case Step::kFailed:
      text = Tr("picture %1 failed: the camera refused (result %2)")
                 .arg(event.picture)
                 .arg(event.result);
      break;
    case Step::kSkipped:
      text = Tr("picture %1 skipped: the camera was still busy").arg(event.picture);
      break;
    case Step::kEnded:
      // Returns at once, so the summary never gets a "next in" added.
      return Tr("Time-lapse ended (%1): %2 taken, %3 skipped, %4 failed")
          .arg(Q(event.reason))
          .arg(event.taken)
          .arg(event.skipped)
          .arg(event.failed)
          .toStdString();
  }
  // An event without next_in, such as the last picture's, keeps its sentence as it stands.
  if (event.step != Step::kRefused && event.next_in) {
    text += Tr(", next in %1").arg(Q(WaitText(*event.next_in)));
  }
  return text.toStdString();
}

}  // namespace veltrop
