#include "app/settings_reader.h"

#include <string_view>

#include "vocabulary/commands.h"

namespace veltrop {
namespace {

// The command's first word, as the interpreter reads it.
std::string_view Keyword(std::string_view command) {
  const size_t start = command.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  command.remove_prefix(start);
  return command.substr(0, command.find(' '));
}

// The getter that reads back the setting `command` changes; null for a command that changes
// none.
using Getter = int32_t (CameraCalls::*)();
Getter ReadBackOf(Command command) {
  switch (command) {
    case Command::kIso:
      return &CameraCalls::GetIsoSpeedRatings;
    case Command::kFlash:
      // The whole code, slow bits included, which the setter's own read-back drops.
      return &CameraCalls::GetFlashMode;
    case Command::kLightSource:
      return &CameraCalls::GetLightSource;
    case Command::kFocus:
      return &CameraCalls::GetFocus;
    case Command::kColourMode:
      return &CameraCalls::GetColorMode;
    case Command::kResolution:
      return &CameraCalls::GetResolution;
    case Command::kBeep:
      return &CameraCalls::GetBeepMode;
    case Command::kAudio:
      return &CameraCalls::GetAudio;
    case Command::kTake:
    case Command::kZoomIn:
    case Command::kZoomOut:
    case Command::kFlush:
    case Command::kZoom:
    case Command::kTakePreview:
      return nullptr;
  }
  return nullptr;
}

}  // namespace

CSettingsReader::CSettingsReader(CCamera& camera, const MainWindowRef& window)
    : camera_(camera), window_(window) {}

void CSettingsReader::OnCommandDone(const std::string& command, std::optional<int32_t>) {
  const CommandEntry* entry = FindKeyword(Keyword(command));
  const Getter read_back = entry != nullptr ? ReadBackOf(entry->command) : nullptr;
  if (read_back == nullptr) return;
  camera_.queue().PushFollowUp([this, read_back] {
    (camera_.calls().*read_back)();
    window_.ShowCameraSettings();
  });
}

}  // namespace veltrop
