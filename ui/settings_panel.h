// CSettingsPanel: the window of the camera's own settings (--edit-settings), grouped as the
// camera groups them: a choice box for each choice, a slider with its value for a range, a check
// box for a toggle, a text field for a text, and read-only settings shown greyed. Changing one
// posts "SET <name> <value>" through the camera queue, as a key would; what the camera then
// holds comes back as the outcome (Apply) and is shown, so a refused value snaps back. Nothing
// here waits for the camera.
//
// Each setting's control has the setting's name as its objectName. Window thread only.
#ifndef VELTROP_UI_SETTINGS_PANEL_H_
#define VELTROP_UI_SETTINGS_PANEL_H_

#include <QDialog>

#include <map>
#include <string>

#include "ui/camera_link.h"
#include "ui/settings_boxes.h"

class QLabel;
class QVBoxLayout;
class QWidget;

namespace veltrop::ui {

class CSettingsPanel : public QDialog {
  Q_OBJECT

 public:
  explicit CSettingsPanel(PostCommandFn post, QWidget* parent = nullptr);

  // Shows `snapshot`'s settings in place of any shown before (or why there are none).
  void Fill(const SettingsSnapshot& snapshot);
  // Shows the value `outcome` read back for its setting; a setting not shown is ignored.
  void Apply(const SettingOutcome& outcome);

 private:
  struct Row {
    SettingValue value;
    QWidget* control = nullptr;
    QLabel* shown = nullptr;  // a range's value beside its slider
  };
  QWidget* MakeControl(const SettingInfo& info, Row& row);
  // Sets the row's control to `row.value` without posting.
  static void Show(Row& row);
  void Post(const std::string& name, const std::string& value);

  const PostCommandFn post_;
  QVBoxLayout* groups_ = nullptr;  // inside the scroll area
  QWidget* content_ = nullptr;
  std::map<std::string, Row> rows_;  // by setting name
};

}  // namespace veltrop::ui

#endif  // VELTROP_UI_SETTINGS_PANEL_H_
