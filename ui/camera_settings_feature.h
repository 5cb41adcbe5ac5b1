// CCameraSettingsFeature: what --edit-settings adds for the camera's own settings: the settings
// panel (settings_panel.h), opened by a button beside the focal length and by an item of the
// window's menu, and the command tree's "Settings" branch, with an item for each value of each
// setting ("SET f-number f/5.6") and for a step either way ("STEP f-number +1"), which keys are
// learnt for like any other item.
//
// The settings are read on the camera's side (CameraLink::ReadSettings) when the branch is first
// opened and each time the panel opens; their answers, and the outcome of every SET and STEP, come
// back queued to the window thread. Nothing here waits for the camera.
//
// Window thread only (the camera link's callbacks excepted, which only queue).
#ifndef VELTROP_UI_CAMERA_SETTINGS_FEATURE_H_
#define VELTROP_UI_CAMERA_SETTINGS_FEATURE_H_

#include <QObject>

#include <set>
#include <string>

#include "ui/camera_link.h"
#include "ui/settings_boxes.h"

class QMenu;
class QTreeWidgetItem;
class QPushButton;
class QWidget;

namespace veltrop::ui {

class CCommandTree;
class CSettingsPanel;

class CCameraSettingsFeature : public QObject {
  Q_OBJECT

 public:
  // The menu command that opens the panel.
  static constexpr int kPanelCommand = 33;

  // `camera`, `tree` and `window` must outlive the feature; `bound` are the commands with a key
  // at start (their items in the branch show it).
  CCameraSettingsFeature(CameraLink& camera, CCommandTree& tree, PostCommandFn post,
                         std::set<std::string> bound, QWidget& window);
  ~CCameraSettingsFeature() override;

  // Adds the panel's item to `menu`, with kPanelCommand as its data.
  void AddMenuItem(QMenu& menu);
  // Places the panel's button and the tree's branch (filled when first opened), and watches the
  // outcomes.
  void Start();
  // Opens the panel (or raises it), and reads the settings afresh for it.
  void OpenPanel();
  CSettingsPanel* panel() const { return panel_; }

 private:
  // The camera's settings arrived, for the branch (once) and the panel.
  void OnSettings(const SettingsSnapshot& snapshot, bool for_branch);
  void AddBranch(const SettingsSnapshot& snapshot);
  // Asks for the settings; they come back queued to this object.
  void Read(bool for_branch);

  CameraLink& camera_;
  CCommandTree& tree_;
  const PostCommandFn post_;
  const std::set<std::string> bound_;
  QWidget& window_;
  CSettingsPanel* panel_ = nullptr;  // a child of the window, made at the first opening
  QPushButton* button_ = nullptr;
  QTreeWidgetItem* branch_ = nullptr;  // the tree's item "Settings"; the tree owns it
  bool branch_asked_ = false;
};

}  // namespace veltrop::ui

#endif  // VELTROP_UI_CAMERA_SETTINGS_FEATURE_H_
