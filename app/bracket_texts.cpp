/*
 * Turns one step of a bracket into a translated sentence: the step picks the template, the event's
 * fields fill its numbered places, and the result leaves as a UTF-8 std::string.
 */
#include "app/bracket_texts.h"

#include <QCoreApplication>
#include <QString>

namespace veltrop {
namespace {

QString Tr(const char* text) { return QCoreApplication::translate("BracketTexts", text); }
QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

std::string DescribeBracket(const BracketEvent& event) {
  using Step = BracketEvent::Step;
  // Stays empty, and so does the result, for a step that no case names.
  QString text;
  switch (event.step) {
    case Step::kRefused:
      text = Tr("Bracket not started: %1").arg(Q(event.reason));
      break;
    case Step::kTaken:
      // Both strings go into one arg call, so a "%4" inside the setting's name is not taken for a
      // place to fill.
      text = Tr("Bracket %1/%2: %3 %4")
                 .arg(event.picture)
                 .arg(event.count)
                 .arg(Q(event.setting), Q(event.value));
      break;
    case Step::kFailed:
      text =
          Tr("Bracket %1/%2 failed: %3").arg(event.picture).arg(event.count).arg(Q(event.reason));
      break;
    case Step::kEnded:
      // An empty reason means the setting has its old value back; otherwise the reason stands in
      // the value's place.
      text = event.reason.empty() ? Tr("Bracket ended: %1 taken, %2 failed; %3 is %4 again")
                                        .arg(event.taken)
                                        .arg(event.failed)
                                        .arg(Q(event.setting), Q(event.value))
                                  : Tr("Bracket ended: %1 taken, %2 failed; %3: %4")
                                        .arg(event.taken)
                                        .arg(event.failed)
                                        .arg(Q(event.setting), Q(event.reason));
      break;
  }
  return text.toStdString();
}

}  // namespace veltrop
