#include "app/settings_reader.h"

#include <string_view>

#include "camera/operation_calls.h"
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

// Reads the setting that `command` changes; false for a command that changes none.
bool ReadBack(CCamera& camera, Command command) {
  const CommandEntry& entry = EntryOf(command);
  return !entry.reads.empty() && CallGetter(camera, entry.reads).has_value();
}

}  // namespace

CSettingsReader::CSettingsReader(CCamera& camera, const MainWindowRef& window, CameraObserver* next)
    : camera_(camera), window_(window), next_(next) {}

void CSettingsReader::OnCommandDone(const std::string& command, std::optional<int32_t> result) {
  const CommandEntry* entry = FindKeyword(Keyword(command));
  if (entry != nullptr && ReadBack(camera_, entry->command)) window_.ShowCameraSettings();
  if (next_ != nullptr) next_->OnCommandDone(command, result);
}

void CSettingsReader::OnDownload(const DownloadEvent& event) {
  if (next_ != nullptr) next_->OnDownload(event);
}

void CSettingsReader::OnTethered(const TetherEvent& event) {
  if (next_ != nullptr) next_->OnTethered(event);
}

}  // namespace veltrop
