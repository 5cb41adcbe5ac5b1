#include "app/outcome_texts.h"

#include <string>
#include <string_view>

#include "camera/camera.h"
#include "camera/operations.h"
#include "vocabulary/commands.h"
#include "vocabulary/settings_tables.h"

namespace veltrop {
namespace {

std::string Pictures(int32_t n) { return std::to_string(n) + (n == 1 ? " picture" : " pictures"); }

std::string NotCleared(int32_t saved) {
  return " The card was not cleared; " + Pictures(saved) + " saved.";
}

std::string Keyword(const std::string& command) {
  const size_t start = command.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  return command.substr(start, command.find(' ', start) - start);
}

std::string ColourMode(int32_t mode) {
  for (const SettingsRow& row : TableRows(kColourTable)) {
    if (row.value == mode) return row.label;
  }
  return std::to_string(mode);
}

std::string Refused(int32_t result) {
  return "the camera refused (result " + std::to_string(result) + ")";
}

}  // namespace

std::string DescribeDownload(const DownloadEvent& event, const std::string& folder) {
  using Step = DownloadEvent::Step;
  switch (event.step) {
    case Step::kCountFailed:
      return "Download failed: the camera did not tell how many pictures it holds." + NotCleared(0);
    case Step::kSaving:
      return "Saving picture " + std::to_string(event.picture) + " of " +
             std::to_string(event.count) + " into " + folder;
    case Step::kSaved:
      return "Saved picture " + std::to_string(event.picture) + " of " +
             std::to_string(event.count) + " as " + event.name;
    case Step::kFailed:
      return "Download stopped at picture " + std::to_string(event.picture) +
             (event.name.empty() ? "" : " (" + event.name + ")") + ": " + event.reason + "." +
             NotCleared(event.picture - 1);
    case Step::kStopped:
      return "Download stopped after picture " + std::to_string(event.picture) +
             " as the program ends." + NotCleared(event.picture);
    case Step::kCardKept:
      return "Saved " + Pictures(event.count) + " into " + folder +
             "; the card was not cleared: " + event.reason;
    case Step::kErased:
      return "Saved " + Pictures(event.count) + " into " + folder + "; the card was cleared";
    case Step::kEraseFailed:
      if (event.result > 0) {
        return "Saved " + Pictures(event.count) + " into " + folder +
               "; the card was not cleared: " + std::to_string(event.result) +
               (event.result == 1 ? " file" : " files") +
               " stayed on it, too large (over 2 GiB) to download through the camera library";
      }
      if (const int32_t stayed = camera_api::ErasePicturesStayed(event.result)) {
        return "Saved " + Pictures(event.count) + " into " + folder +
               "; the card could not be cleared: " + Pictures(stayed) +
               " stayed on it (the camera refused to delete them)";
      }
      return "Saved " + Pictures(event.count) + " into " + folder +
             "; the card could not be cleared (result " + std::to_string(event.result) + ")";
  }
  return {};
}

std::string DescribeCommand(const std::string& command, std::optional<int32_t> result,
                            const StateAfterCommand& state) {
  const std::string keyword = Keyword(command);
  const CommandSpec* spec = FindKeyword(keyword);
  const auto is = [spec](Command c) { return spec != nullptr && spec->command == c; };
  if (is(Command::kFlush)) return {};
  const bool accepted = result && *result == 0;
  if (is(Command::kTake)) {
    if (!accepted) return "Take picture: " + Refused(result.value_or(-1));
    return "Picture taken (" + std::to_string(state.picture_count) + " on the card)";
  }
  if (is(Command::kTakePreview)) {
    return accepted ? "Preview taken" : "Preview: " + Refused(result.value_or(-1));
  }
  if (is(Command::kZoom) || is(Command::kZoomIn) || is(Command::kZoomOut)) {
    if (!result && !is(Command::kZoom)) {
      return "Zoom: at the end already (" + std::to_string(state.focal_length) + ")";
    }
    if (!result) {
      const size_t after = command.find(keyword) + keyword.size();
      const int32_t asked = CCamera::ParseArgument(std::string_view(command).substr(after));
      return "Zoom: " + std::to_string(asked) + " is outside " +
             std::to_string(CCamera::kMinFocalLength) + " to " +
             std::to_string(CCamera::kMaxFocalLength);
    }
    if (!accepted) {
      return "Zoom: the camera refused " + std::to_string(state.focal_length) + " (result " +
             std::to_string(*result) + ")";
    }
    return "Zoom: " + std::to_string(state.focal_length);
  }
  if (is(Command::kColourMode)) {
    if (!accepted) return "Colour mode: " + Refused(result.value_or(-1));
    return "Colour mode: " + ColourMode(state.color_mode);
  }
  if (!result) return "Unknown command \"" + command + "\"";
  std::string label = CommandLabel(command);
  if (label.empty()) {
    label = command;
  } else if (is(Command::kResolution)) {
    label = "Resolution " + label;  // the tree shows the sizes alone
  }
  return label + (accepted ? "" : ": " + Refused(*result));
}

}  // namespace veltrop
