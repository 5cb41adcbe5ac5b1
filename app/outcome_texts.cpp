/*
 * Turns the results of camera work into sentences for the user, in the user's language.
 * DescribeSetting, DescribeDownload and DescribeCommand pick a sentence by the kind, step or
 * action they are given and fill it through Tr; DescribeCommand passes setting commands on to
 * DescribeSetting. Nothing is kept between calls and no camera is asked: the numbers and names
 * come from the arguments, and an empty string means there is nothing to say. Sentences are marked
 * with QT_TRANSLATE_NOOP in the context "OutcomeTexts", which must match the one Tr looks up, or
 * the translation is not found.
 */
#include "app/outcome_texts.h"

#include <QCoreApplication>

#include <initializer_list>
#include <string>
#include <string_view>

#include "camera/interpreter.h"
#include "camera/operations.h"
#include "vocabulary/command_parser.h"
#include "vocabulary/commands.h"

namespace veltrop {
namespace {

// The sentence `source` in the user's language (itself without a translation), with %1, %2, ...
// replaced by `args` in one pass: the arguments (file and folder names) go in byte for byte,
// and a "%" inside one is never taken for a marker.
std::string Tr(const char* source, std::initializer_list<std::string> args = {}) {
  // The loop below works on UTF-8 bytes. That cannot split a character, as the bytes of "%" and
  // the digits do not occur inside a multi-byte one.
  const std::string text = QCoreApplication::translate("OutcomeTexts", source).toStdString();
  std::string out;
  const std::string* const arg = args.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    // A marker is "%" and a single digit from 1 to 9, so a sentence can take nine arguments at
    // most and "%12" means %1 followed by a 2. A marker without an argument, and a "%" at the very
    // end, are copied as they are. With {"iso", "50%1"}, "%1 %2" gives "iso 50%1", because the
    // inserted text is not scanned again.
    if (text[i] == '%' && next >= '1' && next <= '9' &&
        static_cast<size_t>(next - '1') < args.size()) {
      out += arg[next - '1'];
      // Steps over the digit as well; the loop's own increment covers the "%".
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string N(int32_t n) { return std::to_string(n); }

// One and many are separate sentences for the translators. Zero takes the second form: "0
// pictures".
std::string Pictures(int32_t n) {
  return n == 1 ? Tr(QT_TRANSLATE_NOOP("OutcomeTexts", "1 picture"))
                : Tr(QT_TRANSLATE_NOOP("OutcomeTexts", "%1 pictures"), {N(n)});
}

std::string Files(int32_t n) {
  return n == 1 ? Tr(QT_TRANSLATE_NOOP("OutcomeTexts", "1 file"))
                : Tr(QT_TRANSLATE_NOOP("OutcomeTexts", "%1 files"), {N(n)});
}

// Starts with a space because it is appended to a finished sentence. NotCleared(2) gives " The
// card was not cleared; 2 pictures saved."
std::string NotCleared(int32_t saved) {
  return Tr(QT_TRANSLATE_NOOP("OutcomeTexts", " The card was not cleared; %1 saved."),
            {Pictures(saved)});
}

// The label of the choice `value` of `entry`, or the value itself when it is none of them.
std::string ChoiceLabel(const CommandEntry& entry, int32_t value) {
  // Takes the first row with this value. The fallback to the bare number still tells the user
  // something when the camera reports a mode the entry does not list.
  for (const SettingsRow& row : ChoicesOf(entry)) {
    if (row.value == value) return row.label;
  }
  return std::to_string(value);
}

std::string Refused(int32_t result) {
  return Tr(QT_TRANSLATE_NOOP("OutcomeTexts", "the camera refused (result %1)"), {N(result)});
}

}  // namespace

// The switch has no default and covers the kinds by name; a new Kind needs a case here, or its
// outcome comes out as an empty string.
std::string DescribeSetting(const SettingOutcome& outcome) {
  using Kind = SettingOutcome::Kind;
  const std::string& name = outcome.setting;
  const SettingValue& offered = outcome.offered;
  switch (outcome.kind) {
    case Kind::kSet:
      return Tr(QT_TRANSLATE_NOOP("OutcomeTexts", "%1 %2"), {name, outcome.value});
    case Kind::kAtEnd:
      return Tr(QT_TRANSLATE_NOOP("OutcomeTexts", "%1 %2 (the end of its choices)"),
                {name, outcome.value});
    case Kind::kNoChannel:
      return Tr(QT_TRANSLATE_NOOP("OutcomeTexts",
                                  "%1: the camera library offers no settings beyond its own "
                                  "commands"),
                {name});
    case Kind::kUnknown:
      return Tr(QT_TRANSLATE_NOOP("OutcomeTexts", "%1: the camera has no such setting"), {name});
    case Kind::kNotOffered:
      // The order of these checks matters. A range is described by its limits and step, not by
      // choices. For the rest, the empty list must be ruled out before front() and back() are
      // used, and a single choice gets its own sentence so that it does not read "f/4 ... f/4".
      // With the choices f/2.8, f/4 and f/8 and f/5.6 asked for, the last return gives "f-number:
      // the camera offers f/2.8 ... f/8, not f/5.6".
      if (offered.kind == SettingKind::kRange) {
        return Tr(QT_TRANSLATE_NOOP("OutcomeTexts",
                                    "%1: the camera offers %2 ... %3 in steps of %4, not %5"),
                  {name, RangeNumber(offered.low), RangeNumber(offered.high),
                   RangeNumber(offered.step), outcome.asked});
      }
      if (offered.choices.empty()) {
        return Tr(QT_TRANSLATE_NOOP("OutcomeTexts", "%1: the camera offers no values, not %2"),
                  {name, outcome.asked});
      }
      if (offered.choices.size() == 1) {
        return Tr(QT_TRANSLATE_NOOP("OutcomeTexts", "%1: the camera offers only %2, not %3"),
                  {name, offered.choices.front(), outcome.asked});
      }
      return Tr(QT_TRANSLATE_NOOP("OutcomeTexts", "%1: the camera offers %2 ... %3, not %4"),
                {name, offered.choices.front(), offered.choices.back(), outcome.asked});
    case Kind::kReadOnly:
      return Tr(
          QT_TRANSLATE_NOOP("OutcomeTexts", "%1: the camera does not let it be changed (it is %2)"),
          {name, outcome.value});
    case Kind::kNotListed:
      return Tr(QT_TRANSLATE_NOOP("OutcomeTexts",
                                  "%1: the camera holds %2, none of its choices; nothing was "
                                  "changed"),
                {name, outcome.value});
    case Kind::kNotSteppable:
      return Tr(QT_TRANSLATE_NOOP("OutcomeTexts",
                                  "%1 takes a text: STEP moves only along choices and ranges"),
                {name});
    case Kind::kReadFailed:
      return Tr(QT_TRANSLATE_NOOP("OutcomeTexts",
                                  "%1: the camera did not tell its value (result %2); nothing "
                                  "was changed"),
                {name, N(outcome.result)});
    // Shows the value that was asked for, since the refused change is what the user needs to
    // recognise.
    case Kind::kRefused:
      return Tr(QT_TRANSLATE_NOOP("OutcomeTexts", "%1: the camera refused %2 (result %3)"),
                {name, outcome.asked, N(outcome.result)});
  }
  return {};
}

// The event's fields mean different things by step: picture counts from 1, count is the total, and
// result is an error code or, after a failed erase, possibly a number of files left.
std::string DescribeDownload(const DownloadEvent& event, const std::string& folder) {
  using Step = DownloadEvent::Step;
  switch (event.step) {
    case Step::kCountFailed:
      // A port error or a time-out (libgphoto2's -7 and -10): the camera went away.
      if (event.result == -7 || event.result == -10) {
        return Tr(QT_TRANSLATE_NOOP("OutcomeTexts",
                                    "Download failed: the camera does not answer (it was switched "
                                    "off, went to sleep or out of reach).")) +
               NotCleared(0);
      }
      // NotCleared(0) fits both branches: counting comes before the first picture, so nothing has
      // been saved yet.
      return Tr(QT_TRANSLATE_NOOP("OutcomeTexts",
                                  "Download failed: the camera did not tell how many pictures it "
                                  "holds.")) +
             NotCleared(0);
    case Step::kSaving:
      return Tr(QT_TRANSLATE_NOOP("OutcomeTexts", "Saving picture %1 of %2 into %3"),
                {N(event.picture), N(event.count), folder});
    case Step::kSaved:
      return Tr(QT_TRANSLATE_NOOP("OutcomeTexts", "Saved picture %1 of %2 as %3"),
                {N(event.picture), N(event.count), event.name});
    case Step::kFailed:
      // The name may be empty, and then the sentence without brackets is used. The picture named
      // here is the one that failed, so one fewer was saved: a stop at picture 3 reports 2
      // pictures.
      return (event.name.empty()
                  ? Tr(QT_TRANSLATE_NOOP("OutcomeTexts", "Download stopped at picture %1: %2."),
                       {N(event.picture), event.reason})
                  : Tr(QT_TRANSLATE_NOOP("OutcomeTexts",
                                         "Download stopped at picture %1 (%2): %3."),
                       {N(event.picture), event.name, event.reason})) +
             NotCleared(event.picture - 1);
    case Step::kStopped:
      // Here the numbered picture was still completed, so it is counted: a stop after picture 3
      // reports 3 pictures saved, against 2 for a failure at picture 3.
      return Tr(QT_TRANSLATE_NOOP("OutcomeTexts",
                                  "Download stopped after picture %1 as the program ends."),
                {N(event.picture)}) +
             NotCleared(event.picture);
    case Step::kCardKept:
      return Tr(QT_TRANSLATE_NOOP("OutcomeTexts", "Saved %1 into %2; the card was not cleared: %3"),
                {Pictures(event.count), folder, event.reason});
    case Step::kErased:
      return Tr(QT_TRANSLATE_NOOP("OutcomeTexts", "Saved %1 into %2; the card was cleared"),
                {Pictures(event.count), folder});
    case Step::kErasing:
      return Tr(QT_TRANSLATE_NOOP("OutcomeTexts", "Clearing the card (%1 saved into %2)"),
                {Pictures(event.count), folder});
    case Step::kEraseFailed:
      // The result is read in three ways, in this order. A positive value is itself the number of
      // files left on the card for being too large. Otherwise ErasePicturesStayed may draw a
      // number of refused pictures out of it, where 0 means it holds none. What remains is shown
      // as a plain result code.
      if (event.result > 0) {
        return Tr(QT_TRANSLATE_NOOP("OutcomeTexts",
                                    "Saved %1 into %2; the card was not cleared: %3 stayed on it, "
                                    "too large (over 2 GiB) to download through the camera "
                                    "library"),
                  {Pictures(event.count), folder, Files(event.result)});
      }
      if (const int32_t stayed = camera_api::ErasePicturesStayed(event.result)) {
        return Tr(QT_TRANSLATE_NOOP("OutcomeTexts",
                                    "Saved %1 into %2; the card could not be cleared: %3 stayed on "
                                    "it (the camera refused to delete them)"),
                  {Pictures(event.count), folder, Pictures(stayed)});
      }
      return Tr(QT_TRANSLATE_NOOP("OutcomeTexts",
                                  "Saved %1 into %2; the card could not be cleared (result %3)"),
                {Pictures(event.count), folder, N(event.result)});
    case Step::kLeftoverRemoved:
      return Tr(QT_TRANSLATE_NOOP("OutcomeTexts",
                                  "Removed %1 from %2, the part of a picture an earlier download "
                                  "left when it was ended"),
                {event.name, folder});
  }
  return {};
}

// An absent result means there is no answer from the camera to report, which is different from a
// refusal; what it says to the user depends on the action.
std::string DescribeCommand(const std::string& command, std::optional<int32_t> result,
                            const StateAfterCommand& state) {
  const ParsedCommand parsed = ReadCommand(command);
  // A command without an entry becomes kNone, so in the cases for other actions below parsed.entry
  // cannot be null.
  const Action action = parsed.entry != nullptr ? parsed.entry->action : Action::kNone;
  // These return before the switch, even when the result is a failure. A download is described
  // step by step through DescribeDownload, and a sentence here would come on top of that.
  if (action == Action::kDownload || action == Action::kInterval || action == Action::kBracket) {
    return {};
  }
  // Tests for a result before reading it, so an absent one counts as not accepted. Where a number
  // must still be shown, value_or(-1) stands in for it.
  const bool accepted = result && *result == 0;
  switch (action) {
    case Action::kTake:
      if (!accepted) {
        return Tr(QT_TRANSLATE_NOOP("OutcomeTexts", "Take picture: %1"),
                  {Refused(result.value_or(-1))});
      }
      // The picture itself succeeded; just the count that was read afterwards failed. The message
      // must keep the two apart, or the user would take the picture again.
      if (state.count_result < 0) {
        return Tr(QT_TRANSLATE_NOOP("OutcomeTexts",
                                    "Picture taken; the camera did not tell its picture count "
                                    "(result %1)"),
                  {N(state.count_result)});
      }
      return Tr(QT_TRANSLATE_NOOP("OutcomeTexts", "Picture taken (%1 on the card)"),
                {N(state.picture_count)});
    case Action::kTakePreview:
      return accepted ? Tr(QT_TRANSLATE_NOOP("OutcomeTexts", "Preview taken"))
                      : Tr(QT_TRANSLATE_NOOP("OutcomeTexts", "Preview: %1"),
                           {Refused(result.value_or(-1))});
    case Action::kZoomTo:
    case Action::kZoomIn:
    case Action::kZoomOut:
      // A step without a result means the zoom could not move further, and the current focal
      // length is shown. For kZoomTo the same absence means the number was out of range, which the
      // next check reports with the limits.
      if (!result && action != Action::kZoomTo) {
        return Tr(QT_TRANSLATE_NOOP("OutcomeTexts", "Zoom: at the end already (%1)"),
                  {N(state.focal_length)});
      }
      if (!result) {
        return Tr(QT_TRANSLATE_NOOP("OutcomeTexts", "Zoom: %1 is outside %2 to %3"),
                  {N(parsed.number()), N(CommandInterpreter::kMinFocalLength),
                   N(CommandInterpreter::kMaxFocalLength)});
      }
      // An absent result has been dealt with for the three zoom actions by now, so *result can be
      // read.
      if (!accepted) {
        return Tr(QT_TRANSLATE_NOOP("OutcomeTexts", "Zoom: the camera refused %1 (result %2)"),
                  {N(state.focal_length), N(*result)});
      }
      return Tr(QT_TRANSLATE_NOOP("OutcomeTexts", "Zoom: %1"), {N(state.focal_length)});
    case Action::kNextColourMode:
      return Tr(parsed.entry->outcome, {accepted ? ChoiceLabel(*parsed.entry, state.color_mode)
                                                 : Refused(result.value_or(-1))});
    case Action::kSetSetting:
    case Action::kStepSetting:
      // The sentence comes from the setting's outcome alone; the numeric result of the command is
      // not used.
      return DescribeSetting(state.setting);
    case Action::kCall:
    // Already returned above; listed with kNone so that the switch names these actions too.
    case Action::kDownload:
    case Action::kInterval:
    case Action::kBracket:
    case Action::kNone:
      break;
  }
  // Reached by kCall and kNone. Past this line a result is present, which the last return relies
  // on when it reads *result.
  if (!result) return Tr(QT_TRANSLATE_NOOP("OutcomeTexts", "Unknown command \"%1\""), {command});
  std::string label = CommandLabel(command);
  // A command without a label is shown as it was typed. A label is put into the entry's own
  // outcome sentence when there is one, and is otherwise used bare. On a refusal the text so built
  // goes in front, as in "Label: the camera refused (result -1)".
  if (label.empty()) {
    label = command;
  } else if (parsed.entry != nullptr && parsed.entry->outcome != nullptr) {
    label = Tr(parsed.entry->outcome, {label});
  }
  return accepted ? label
                  : Tr(QT_TRANSLATE_NOOP("OutcomeTexts", "%1: %2"), {label, Refused(*result)});
}

}  // namespace veltrop
