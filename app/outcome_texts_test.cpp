/*
 * Checks the sentences told to the user word for word: each test pairs an input with the whole
 * text expected of it and compares the two. Download events go through DescribeDownload, setting
 * outcomes through DescribeSetting, and command lines through DescribeCommand together with a
 * result and the state after the command. No camera or window takes part, so changing the wording
 * of a covered sentence means changing its row here too.
 */
#include "app/outcome_texts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "camera/operations.h"

namespace veltrop {
namespace {

using Step = DownloadEvent::Step;

// The defaults let a row name just what its step tells. The directory stays empty because the
// folder in the expected sentences comes from DescribeDownload's second argument.
DownloadEvent Event(Step step, int32_t picture, int32_t count, std::string name = "",
                    std::string reason = "", int32_t result = 0) {
  return {.step = step,
          .picture = picture,
          .count = count,
          .name = std::move(name),
          .reason = std::move(reason),
          .result = result,
          .directory = {}};
}

// What counts as saved depends on the step. A failure at picture 7 leaves 6 saved, since the 7th
// did not finish, while a stop after picture 4 counts that picture and leaves 4. The erase steps
// carry picture 0 and take their number from the count, with "1 picture" in the singular.
TEST(OutcomeTextsTest, DownloadSteps) {
  const std::string dir = "/home/u/Pictures/Veltrop";
  // The result of a failed erase selects the sentence: -5 is shown as it is, 1 is the number of
  // oversized files that stayed, and kEraseStayedBase - 2 tells of 2 pictures the camera refused
  // to delete. Likewise a failed count with -7 says the camera does not answer, where 0 gives the
  // general text.
  const std::pair<DownloadEvent, std::string> cases[] = {
      {Event(Step::kSaving, 3, 12, "PICT0003.BMP"),
       "Saving picture 3 of 12 into /home/u/Pictures/Veltrop"},
      {Event(Step::kErased, 0, 12), "Saved 12 pictures into " + dir + "; the card was cleared"},
      {Event(Step::kErased, 0, 1), "Saved 1 picture into " + dir + "; the card was cleared"},
      {Event(Step::kFailed, 1, 12, "PICT0001.BMP", "the file holds 10 of 57654 bytes"),
       "Download stopped at picture 1 (PICT0001.BMP): the file holds 10 of 57654 bytes. The card "
       "was not cleared; 0 pictures saved."},
      {Event(Step::kFailed, 7, 12, "", "the camera gave no usable file name"),
       "Download stopped at picture 7: the camera gave no usable file name. The card was not "
       "cleared; 6 pictures saved."},
      {Event(Step::kStopped, 4, 12),
       "Download stopped after picture 4 as the program ends. The card was not cleared; 4 "
       "pictures saved."},
      {Event(Step::kEraseFailed, 0, 2, "", "", -5),
       "Saved 2 pictures into " + dir + "; the card could not be cleared (result -5)"},
      {Event(Step::kEraseFailed, 0, 4, "", "", 1),
       "Saved 4 pictures into " + dir +
           "; the card was not cleared: 1 file stayed on it, too large (over 2 GiB) to download "
           "through the camera library"},
      {Event(Step::kEraseFailed, 0, 4, "", "", camera_api::kEraseStayedBase - 2),
       "Saved 4 pictures into " + dir +
           "; the card could not be cleared: 2 pictures stayed on it (the camera refused to "
           "delete them)"},
      {Event(Step::kCardKept, 0, 3, "", "it holds pictures that were not saved"),
       "Saved 3 pictures into " + dir +
           "; the card was not cleared: it holds pictures that were "
           "not saved"},
      {Event(Step::kErasing, 0, 20), "Clearing the card (20 pictures saved into " + dir + ")"},
      {Event(Step::kCountFailed, 0, 0),
       "Download failed: the camera did not tell how many pictures it holds. The card was not "
       "cleared; 0 pictures saved."},
      {Event(Step::kCountFailed, 0, 0, "", "", -7),
       "Download failed: the camera does not answer (it was switched off, went to sleep or out "
       "of reach). The card was not cleared; 0 pictures saved."},
  };
  for (const auto& [event, text] : cases) EXPECT_EQ(DescribeDownload(event, dir), text);
}

// Names go into the sentences byte for byte, whatever they hold: a "%2" stays, bytes that are no
// UTF-8 stay.
TEST(OutcomeTextsTest, NamesAreInsertedByteForByte) {
  DownloadEvent event;
  event.step = DownloadEvent::Step::kSaving;
  event.picture = 1;
  event.count = 2;
  // The bytes e6 97 begin a three-byte UTF-8 character that the "~" cuts short, so a detour
  // through Unicode text would alter them. "%2" looks like a placeholder that substitution by
  // number could fill.
  const std::string folder = "/p/100%2 \xe6\x97~1";
  EXPECT_EQ(DescribeDownload(event, folder), "Saving picture 1 of 2 into " + folder);
  event.step = DownloadEvent::Step::kSaved;
  event.name = "A%1B.JPG";
  EXPECT_EQ(DescribeDownload(event, folder), "Saved picture 1 of 2 as A%1B.JPG");
}

TEST(OutcomeTextsTest, Commands) {
  // Filled by position: 13 pictures, focal length 120, colour mode 2, which the CMODE row expects
  // as "Sepia". The count result and the setting keep their defaults.
  const StateAfterCommand state{13, 120, 2};
  // An empty result goes with commands that changed nothing: a zoom already at its end, a focal
  // length outside 65 to 195, an unknown word. "ZOOM" without a number is told as 0 and so falls
  // outside the range. "RES 99" has no resolution text, so the command itself is shown.
  const std::tuple<std::string, std::optional<int32_t>, std::string> cases[] = {
      {"TAKE", 0, "Picture taken (13 on the card)"},
      {"TAKE", -1, "Take picture: the camera refused (result -1)"},
      {"TAKEP", 0, "Preview taken"},
      {"ZOOMP", 0, "Zoom: 120"},
      {"ZOOM 120", -2, "Zoom: the camera refused 120 (result -2)"},
      {"ZOOMM", std::nullopt, "Zoom: at the end already (120)"},
      {"ZOOM 300", std::nullopt, "Zoom: 300 is outside 65 to 195"},
      {"ZOOM", std::nullopt, "Zoom: 0 is outside 65 to 195"},
      {"CMODE", 0, "Colour mode: Sepia"},
      {"FLASH 2", 0, "Flash Off"},
      {"FLASH 2", 3, "Flash Off: the camera refused (result 3)"},
      {"RES 37", 0, "Resolution 2048x1536 TIFF"},
      {"RES 99", 0, "RES 99"},
      {"HELLO", std::nullopt, "Unknown command \"HELLO\""},
      {"FLUSH", 0, ""},
  };
  for (const auto& [command, result, text] : cases) {
    EXPECT_EQ(DescribeCommand(command, result, state), text) << command;
  }
  // A picture taken whose count could not be read afterwards says both.
  StateAfterCommand no_count = state;
  no_count.count_result = -6;
  EXPECT_EQ(DescribeCommand("TAKE", 0, no_count),
            "Picture taken; the camera did not tell its picture count (result -6)");
  // The failed count is left out when the capture itself was refused: the refusal is the whole
  // outcome.
  EXPECT_EQ(DescribeCommand("TAKE", -1, no_count), "Take picture: the camera refused (result -1)");
}

TEST(OutcomeTextsTest, SettingCommands) {
  using Kind = SettingOutcome::Kind;
  // Three choices, so that the expected "f/2.8 ... f/16" shows a list being shortened to its first
  // and last entry.
  const SettingValue apertures{SettingKind::kChoice, "f/4", {"f/2.8", "f/4", "f/16"}};
  // From -3 to 3 in steps of 0.5: the 0.2 asked for below lies within the limits but between two
  // steps.
  const SettingValue bias{SettingKind::kRange, "0", {}, -3, 3, 0.5};
  const auto outcome = [](Kind kind, std::string setting, std::string asked, std::string value,
                          SettingValue offered = {}, int32_t result = 0) {
    SettingOutcome o;
    o.kind = kind;
    o.setting = std::move(setting);
    o.asked = std::move(asked);
    o.value = std::move(value);
    o.offered = std::move(offered);
    o.result = result;
    return o;
  };
  // Asked and current value differ in several rows, which shows the one each sentence uses: a
  // refusal names the f/8 asked for, a read-only setting the 87% it has.
  const std::pair<SettingOutcome, std::string> cases[] = {
      {outcome(Kind::kSet, "f-number", "f/5.6", "f/5.6"), "f-number f/5.6"},
      {outcome(Kind::kNotOffered, "f-number", "f/1.2", "f/4", apertures),
       "f-number: the camera offers f/2.8 ... f/16, not f/1.2"},
      {outcome(Kind::kNotOffered, "5010", "0.2", "0", bias),
       "5010: the camera offers -3 ... 3 in steps of 0.5, not 0.2"},
      {outcome(Kind::kUnknown, "fnumber", "f/4", ""), "fnumber: the camera has no such setting"},
      {outcome(Kind::kReadOnly, "batterylevel", "50%", "87%"),
       "batterylevel: the camera does not let it be changed (it is 87%)"},
      {outcome(Kind::kAtEnd, "shutterspeed", "1/4000 s", "1/4000 s"),
       "shutterspeed 1/4000 s (the end of its choices)"},
      {outcome(Kind::kRefused, "f-number", "f/8", "f/4", apertures, -7),
       "f-number: the camera refused f/8 (result -7)"},
      {outcome(Kind::kNoChannel, "f-number", "f/8", ""),
       "f-number: the camera library offers no settings beyond its own commands"},
  };
  for (const auto& [o, text] : cases) {
    EXPECT_EQ(DescribeSetting(o), text);
    // The command's outcome is the setting's, whichever command it was.
    StateAfterCommand state;
    state.setting = o;
    EXPECT_EQ(DescribeCommand("SET " + o.setting + " " + o.asked, o.result, state), text);
    // STEP passes no result, yet the refused row still expects "(result -7)": the sentence has to
    // come from the state's setting outcome, not from the result argument or the words of the
    // command.
    EXPECT_EQ(DescribeCommand("STEP " + o.setting + " -1", std::nullopt, state), text);
  }
}

}  // namespace
}  // namespace veltrop
