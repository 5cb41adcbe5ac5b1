/*
 * Turns camera events into sentences, logs them and, when the window is wanted, passes them on as
 * a StatusReport. The handlers for downloads, tethering, time-lapses and brackets report at once,
 * while a finished command is told from a job pushed on the camera's queue. Each report's kind and
 * problem flag are chosen from the event's step or outcome. Apart from the reporter,
 * LogReceiverState explains in the log why a serial port gave no receiver.
 */
#include "app/status_reporter.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QString>

#include <cerrno>
#include <string>

#include "app/bracket_texts.h"
#include "app/key_source_status.h"
#include "app/log.h"
#include "app/outcome_texts.h"
#include "app/time_lapse_texts.h"
#include "platform/serial_port.h"
#include "ui/value_texts.h"

namespace veltrop {
namespace {

QString Q(const std::string& text) { return QString::fromLocal8Bit(text.c_str()); }

// The name of the group that owns the device file, or its number when the group has no entry.
// Empty when the file cannot be examined, which the caller has to handle. The name is copied into
// the returned string at once, because getgrgid's storage may be overwritten by a later call.
std::string GroupOf(const std::string& device) {
  struct stat info {};
  if (::stat(device.c_str(), &info) != 0) return {};
  const group* g = ::getgrgid(info.st_gid);
  return g != nullptr ? g->gr_name : std::to_string(info.st_gid);
}

}  // namespace

CStatusReporter::CStatusReporter(CCamera& camera, const MainWindowRef& window, std::string folder,
                                 bool to_window)
    : camera_(camera), window_(window), folder_(std::move(folder)), to_window_(to_window) {}

void CStatusReporter::OnCommandDone(const std::string& command, std::optional<int32_t> result) {
  // The command and result are captured by value, since the job runs after this call's references
  // may have gone. The captured `this` means the reporter must live until the job has run.
  camera_.queue().PushFollowUp([this, command, result] { TellCommand(command, result); });
}

// Gathers the camera's counts, focal length, colour mode and last setting outcome at the moment
// the job runs, and lets DescribeCommand pick what the sentence needs. The log gets a line even
// when there is no sentence, such as "TAKE -> 0", or "TAKE -> no call" when there is no result.
void CStatusReporter::TellCommand(const std::string& command, std::optional<int32_t> result) {
  StateAfterCommand state;
  state.picture_count = camera_.State().picture_count;
  state.focal_length = camera_.cache().FocalLength().words[0];
  state.color_mode = camera_.State().color_mode;
  state.count_result = camera_.calls().LastTake().counts;
  state.setting = camera_.settings().LastOutcome();
  const std::string text = DescribeCommand(command, result, state);
  qCInfo(logCommand).noquote() << Q(command + " -> " +
                                    (result ? std::to_string(*result) : std::string("no call")) +
                                    (text.empty() ? "" : ": " + text));
  if (!to_window_) return;
  // Comes before the test for an empty text, so that the counts are refreshed even after a command
  // that has nothing to say.
  window_.ShowCameraCounts();  // a picture taken, a card cleared
  if (text.empty()) return;
  StatusReport report;
  report.kind = StatusReport::Kind::kBrief;
  report.text = text;
  window_.ShowStatus(report);
}

void CStatusReporter::OnDownload(const DownloadEvent& event) {
  const std::string text = DescribeDownload(event, folder_);
  qCInfo(logDownload).noquote() << Q(text);
  // A leftover removed is for the log only.
  if (!to_window_ || event.step == DownloadEvent::Step::kLeftoverRemoved) return;
  StatusReport report;
  report.picture = event.picture;
  report.total = event.count;
  switch (event.step) {
    case DownloadEvent::Step::kSaving:
      report.kind = StatusReport::Kind::kProgress;
      // While a picture is being saved it does not count as done: saving picture 3 of 10 reports 2
      // done, and kSaved then reports 3.
      report.done = event.picture - 1;
      report.text = text;
      break;
    case DownloadEvent::Step::kSaved:
      report.kind = StatusReport::Kind::kProgress;  // the bar moves, the text stays
      report.done = event.picture;
      break;
    case DownloadEvent::Step::kErasing:
      report.kind = StatusReport::Kind::kProgress;
      // All pictures are saved by the time the card is erased, so the bar stands at its full
      // count.
      report.done = event.count;
      report.text = text;
      break;
    case DownloadEvent::Step::kErased:
    case DownloadEvent::Step::kStopped:  // the window is closing: nothing more to read there
      report.kind = StatusReport::Kind::kResult;
      report.text = text;
      break;
    case DownloadEvent::Step::kCountFailed:
    case DownloadEvent::Step::kFailed:
    case DownloadEvent::Step::kCardKept:
    case DownloadEvent::Step::kEraseFailed:
      report.kind = StatusReport::Kind::kResult;
      report.text = text;
      report.problem = true;
      break;
    case DownloadEvent::Step::kLeftoverRemoved:
      return;
  }
  window_.ShowStatus(report);
}

void CStatusReporter::OnTethered(const TetherEvent& event) {
  QString text;
  if (event.saved) {
    // A negative size means that it is not known, and the sentence then leaves it out.
    text = event.size >= 0
               ? QCoreApplication::translate("CStatusReporter", "Saved %1 (%2)")
                     .arg(Q(event.file), Q(ui::SizeText(event.size)))
               : QCoreApplication::translate("CStatusReporter", "Saved %1").arg(Q(event.file));
  } else {
    // Both values go into one arg call, which fills the places in a single pass: a "%2" within a
    // file name stays as it is.
    text = QCoreApplication::translate("CStatusReporter",
                                       "%1 was not saved: %2. \"Download all now\" saves it.")
               .arg(event.name.empty()
                        ? QCoreApplication::translate("CStatusReporter", "A new picture")
                        : Q(event.name),
                    Q(event.reason));
  }
  qCInfo(logDownload).noquote() << text << "(tethering, into" << Q(event.directory) + ")";
  if (!to_window_) return;
  if (event.saved) {
    // Tethering counted the pictures; the frames left are read afresh (a picture taken with the
    // camera's own button took one), after the tethering job.
    camera_.queue().PushFollowUp([this] {
      // The count is read from the camera first, so that the window is asked to show the fresh
      // number.
      camera_.calls().GetRemainingCount();
      window_.ShowCameraCounts();
    });
  }
  StatusReport report;
  // A saved picture is a passing note; a failure is a result marked as a problem, because the user
  // has something left to do.
  report.kind = event.saved ? StatusReport::Kind::kBrief : StatusReport::Kind::kResult;
  report.problem = !event.saved;
  report.text = text.toLocal8Bit().toStdString();
  window_.ShowStatus(report);
}

void CStatusReporter::OnTimeLapse(const TimeLapseEvent& event) {
  const std::string text = DescribeTimeLapse(event);
  qCInfo(logCommand).noquote() << Q(text);
  if (!to_window_) return;
  StatusReport report;
  using Step = TimeLapseEvent::Step;
  // A skipped picture counts as a problem too, although the time-lapse may go on after it.
  const bool problem =
      event.step == Step::kRefused || event.step == Step::kFailed || event.step == Step::kSkipped;
  // The progress stays shown until the next picture; the end and a problem until the next report.
  report.kind =
      event.step == Step::kTaken ? StatusReport::Kind::kBrief : StatusReport::Kind::kResult;
  report.problem = problem;
  report.text = text;
  window_.ShowStatus(report);
}

void CStatusReporter::OnBracket(const BracketEvent& event) {
  const std::string text = DescribeBracket(event);
  qCInfo(logCommand).noquote() << Q(text);
  if (!to_window_) return;
  StatusReport report;
  using Step = BracketEvent::Step;
  report.kind =
      event.step == Step::kTaken ? StatusReport::Kind::kBrief : StatusReport::Kind::kResult;
  // An end counts as a problem only when it carries a reason; a bracket that ended with an empty
  // reason is a plain result.
  report.problem = event.step == Step::kRefused || event.step == Step::kFailed ||
                   (event.step == Step::kEnded && !event.reason.empty());
  report.text = text;
  window_.ShowStatus(report);
}

// Narrows the cause down step by step: a receiver that was found ends it, then the status and last
// error are logged, and only a denied access leads on to the questions of who holds the port and
// which group owns it.
void LogReceiverState(const CIrReceiver& receiver, int com_port) {
  if (!logReceiver().isInfoEnabled()) return;  // nothing looked into unless asked for
  const std::string name = "COM" + std::to_string(com_port);
  const std::string device = platform::SerialDevicePath(name);
  if (receiver.PortFound() != 0) {
    qCInfo(logReceiver).noquote() << "receiver found on" << Q(name) << "(" + Q(device) + ")";
    return;
  }
  qCInfo(logReceiver).noquote() << "no receiver on" << Q(name) << "(" + Q(device) + "); status"
                                << ("\"" + Q(receiver.StatusText()) + "\"") << "last error"
                                << receiver.LastError();
  qCInfo(logReceiver).noquote() << Q(PortProblem(receiver, com_port) + ".");
  if (receiver.LastError() != platform::kErrorAccessDenied) return;
  // Access denied is the answer both for a port this user may not open and for one that
  // another program holds.
  if (::access(device.c_str(), R_OK | W_OK) == 0) {
    qCInfo(logReceiver).noquote() << Q(device)
                                  << "is in use by another program (a terminal program, or a "
                                     "second Veltrop); end it and start Veltrop again.";
    return;
  }
  // When the owning group cannot be found, the advice names "dialout", the usual group for serial
  // ports on many Linux systems.
  const std::string group = GroupOf(device);
  qCInfo(logReceiver).noquote() << "You may not open" << Q(device) + "."
                                << "Serial ports belong to the group"
                                << Q(group.empty() ? std::string("dialout") : group) + ";"
                                << "join it with: sudo usermod -aG"
                                << Q(group.empty() ? std::string("dialout") : group)
                                << "\"$USER\", then log out and in again.";
}

}  // namespace veltrop
