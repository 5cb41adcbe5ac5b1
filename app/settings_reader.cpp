#include "app/settings_reader.h"

#include <string_view>

#include "camera/operation_calls.h"
#include "vocabulary/command_parser.h"

namespace veltrop {
namespace {

const CommandEntry* RowOfSetting(std::string_view name) {
  for (const CommandEntry& row : CommandTable()) {
    if (!row.setting.empty() && row.setting == name) return &row;
  }
  return nullptr;
}

}  // namespace

CSettingsReader::CSettingsReader(CCamera& camera, const MainWindowRef& window)
    : camera_(camera), window_(window) {}

void CSettingsReader::OnCommandDone(const std::string& command, std::optional<int32_t>) {
  // The row the interpreter read the command by names the getter that reads its setting back.
  const ParsedCommand parsed = ReadCommand(command);
  const CommandEntry* entry = parsed.entry;
  if (entry != nullptr &&
      (entry->action == Action::kSetSetting || entry->action == Action::kStepSetting)) {
    // A setting the camera's own name reaches ("SET iso 400"): read back as its row's command.
    entry =
        camera_.settings().LastOutcome().sent() ? RowOfSetting(parsed.arguments[0].text) : nullptr;
  }
  if (entry == nullptr || entry->command == Command::kNone || entry->reads.empty()) return;
  camera_.queue().PushFollowUp([this, reads = entry->reads] {
    CallGetter(camera_.calls(), reads);
    window_.ShowCameraSettings();
  });
}

}  // namespace veltrop
