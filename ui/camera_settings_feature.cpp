#include "ui/camera_settings_feature.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <utility>

#include "ui/command_tree.h"
#include "ui/control_ids.h"
#include "ui/settings_panel.h"

namespace veltrop::ui {
namespace {

QString U(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

CCameraSettingsFeature::CCameraSettingsFeature(CameraLink& camera, CCommandTree& tree,
                                               PostCommandFn post, std::set<std::string> bound,
                                               QWidget& window)
    : QObject(&window),
      camera_(camera),
      tree_(tree),
      post_(std::move(post)),
      bound_(std::move(bound)),
      window_(window) {}

CCameraSettingsFeature::~CCameraSettingsFeature() { camera_.WatchSettings(nullptr); }

void CCameraSettingsFeature::AddMenuItem(QMenu& menu) {
  menu.addAction(tr("Camera &settings..."))->setData(kPanelCommand);
}

void CCameraSettingsFeature::Start() {
  button_ = new QPushButton(tr("Settings..."), &window_);
  button_->setObjectName(QStringLiteral("camera-settings"));
  button_->setAccessibleName(tr("Camera settings"));
  // Beside the focal length field, where the template leaves room.
  if (QWidget* focal = window_.findChild<QWidget*>(QString::number(kFocalLengthFieldId))) {
    const QRect field = focal->geometry();
    button_->setGeometry(field.right() + 6, field.top(), 76, field.height());
  }
  button_->show();
  connect(button_, &QPushButton::clicked, this, &CCameraSettingsFeature::OpenPanel);

  QPointer<CCameraSettingsFeature> self(this);
  camera_.WatchSettings([self](const SettingOutcome& outcome) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, outcome] {
          if (self && self->panel_ != nullptr) self->panel_->Apply(outcome);
        },
        Qt::QueuedConnection);
  });
  // The branch is filled when it is first opened: a start reads nothing more of the camera.
  branch_ = tree_.AddBranch(tr("Settings"));
  if (branch_ != nullptr) {
    branch_->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    connect(branch_->treeWidget(), &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
      if (item == branch_ && !branch_asked_) {
        branch_asked_ = true;
        Read(true);
      }
    });
  }
}

void CCameraSettingsFeature::Read(bool for_branch) {
  QPointer<CCameraSettingsFeature> self(this);
  camera_.ReadSettings([self, for_branch](SettingsSnapshot snapshot) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, snapshot = std::move(snapshot), for_branch] {
          if (self) self->OnSettings(snapshot, for_branch);
        },
        Qt::QueuedConnection);
  });
}

void CCameraSettingsFeature::OpenPanel() {
  if (panel_ == nullptr) panel_ = new CSettingsPanel(post_, &window_);
  panel_->show();
  panel_->raise();
  panel_->activateWindow();
  Read(false);
}

void CCameraSettingsFeature::OnSettings(const SettingsSnapshot& snapshot, bool for_branch) {
  if (for_branch) {
    AddBranch(snapshot);
    return;
  }
  if (panel_ != nullptr) panel_->Fill(snapshot);
}

void CCameraSettingsFeature::AddBranch(const SettingsSnapshot& snapshot) {
  QTreeWidgetItem* const branch = branch_;
  if (branch == nullptr || branch->childCount() > 0) return;
  branch->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
  if (!snapshot.available || snapshot.result < 0 || snapshot.settings.empty()) {
    // Said where it is asked for; the item stands for no command.
    auto* why = new QTreeWidgetItem(branch);
    why->setText(0, !snapshot.available
                        ? tr("The camera library offers no settings beyond its own commands")
                        : tr("The camera lists no settings"));
    return;
  }
  for (size_t i = 0; i < snapshot.settings.size() && i < snapshot.values.size(); ++i) {
    const SettingInfo& info = snapshot.settings[i];
    const SettingValue& value = snapshot.values[i];
    const bool choices = value.kind == SettingKind::kChoice || value.kind == SettingKind::kToggle;
    if (!choices && value.kind != SettingKind::kRange) continue;  // nothing a key could choose
    QTreeWidgetItem* setting = branch != nullptr ? new QTreeWidgetItem(branch) : nullptr;
    if (setting != nullptr) {
      setting->setText(0, QStringLiteral("%1 (%2)").arg(U(info.label), U(info.name)));
    }
    if (choices) {
      for (const std::string& choice : value.choices) {
        tree_.AddCommandItem(setting, tr("Set %1").arg(U(choice)),
                             "SET " + info.name + " " + choice);
      }
    }
    tree_.AddCommandItem(setting, tr("Step +1"), "STEP " + info.name + " +1");
    tree_.AddCommandItem(setting, tr("Step -1"), "STEP " + info.name + " -1");
  }
  tree_.MarkLearnt(bound_);
}

}  // namespace veltrop::ui
