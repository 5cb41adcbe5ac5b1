#include "app/settings_reader.h"

#include <string_view>

#include "camera/operation_calls.h"
#include "vocabulary/command_parser.h"

namespace veltrop {

CSettingsReader::CSettingsReader(CCamera& camera, const MainWindowRef& window)
    : camera_(camera), window_(window) {}

void CSettingsReader::OnCommandDone(const std::string& command, std::optional<int32_t>) {
  // The row the interpreter read the command by names the getter that reads its setting back.
  const CommandEntry* entry = ReadCommand(command).entry;
  if (entry == nullptr || entry->command == Command::kNone || entry->reads.empty()) return;
  camera_.queue().PushFollowUp([this, reads = entry->reads] {
    CallGetter(camera_.calls(), reads);
    window_.ShowCameraSettings();
  });
}

}  // namespace veltrop
