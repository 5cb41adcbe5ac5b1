/*
 * Turns a snapshot of camera settings into a dialog of controls, and the user's changes into text
 * commands. Fill throws away the old rows, makes a group box per group name and has MakeControl
 * build and wire a widget for each setting; MakeControl ends in Show, which puts the value in. A
 * change leaves through Post and is not stored here: the row's value changes when Apply brings an
 * outcome back, and Show then redraws the control. The rows hold plain pointers to widgets that
 * Qt's parents own, so rows and widgets have to be discarded together.
 */
#include "ui/settings_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

namespace veltrop::ui {
namespace {

QString U(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
std::string S(const QString& text) { return text.toUtf8().toStdString(); }

// A range's positions: the steps from low to high (one position without a step).
int Positions(const SettingValue& v) {
  // Guards the division below. The 0 returned here gives a slider with one position, which cannot
  // be moved.
  if (v.step <= 0 || v.high <= v.low) return 0;
  // The small addition keeps the top position when the division lands just under a whole number: 0
  // to 0.3 by 0.1 can give 2.9999999999999996, which floor alone would make 2 instead of 3.
  return static_cast<int>(std::floor((v.high - v.low) / v.step + 1e-4));
}

int PositionOf(const SettingValue& v, double number) {
  if (v.step <= 0) return 0;
  // Takes the nearest position and keeps it on the slider. With -3000 to 3000 by 500, 700 gives
  // 7.4 and so 7, while 9000 gives 24 and is held at 12.
  return std::clamp(static_cast<int>(std::lround((number - v.low) / v.step)), 0, Positions(v));
}

}  // namespace

CSettingsPanel::CSettingsPanel(PostCommandFn post, QWidget* parent)
    : QDialog(parent), post_(std::move(post)) {
  setObjectName(QStringLiteral("settings-panel"));
  setWindowTitle(tr("Camera settings"));
  auto* layout = new QVBoxLayout(this);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  content_ = new QWidget(scroll);
  // Stays empty until Fill; the constructor makes just the frame that Fill's groups go into.
  groups_ = new QVBoxLayout(content_);
  scroll->setWidget(content_);
  layout->addWidget(scroll);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  resize(420, 520);
}

void CSettingsPanel::Fill(const SettingsSnapshot& snapshot) {
  // Goes before the deletions below, so no row is left pointing at a deleted control.
  rows_.clear();
  // Deleting a group box deletes the labels and controls in it, since the form layout made them
  // its children. The closing stretch is an item without a widget, and deleting that null pointer
  // does nothing.
  while (QLayoutItem* item = groups_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (!snapshot.available || snapshot.result < 0 || snapshot.settings.empty()) {
    auto* why = new QLabel(
        !snapshot.available ? tr("The camera library offers no settings beyond its own commands.")
        : snapshot.result < 0
            ? tr("The camera did not list its settings (result %1).").arg(snapshot.result)
            : tr("The camera lists no settings."),
        content_);
    why->setObjectName(QStringLiteral("settings-none"));
    why->setWordWrap(true);
    groups_->addWidget(why);
    groups_->addStretch();
    return;
  }
  std::map<std::string, QFormLayout*> forms;
  // Settings and values are paired by index, so the loop stops at the end of the shorter list.
  for (size_t i = 0; i < snapshot.settings.size() && i < snapshot.values.size(); ++i) {
    const SettingInfo& info = snapshot.settings[i];
    // A reference into the map: a group met for the first time yields null, and the new form is
    // stored through it. The boxes therefore stand in the order their groups first appear, not in
    // the map's sorted order.
    QFormLayout*& form = forms[info.group];
    if (form == nullptr) {
      auto* group = new QGroupBox(U(info.group), content_);
      form = new QFormLayout(group);
      groups_->addWidget(group);
    }
    // Map entries do not move when others are added, so this reference stays good through
    // MakeControl.
    Row& row = rows_[info.name];
    row.value = snapshot.values[i];
    QWidget* control = MakeControl(info, row);
    auto* label = new QLabel(U(info.label.empty() ? info.name : info.label), content_);
    // Needs MakeControl to have run, as that sets row.control. For a range this is the slider, not
    // the plain widget around it that goes into the form.
    label->setBuddy(row.control);
    label->setToolTip(U(info.name));
    form->addRow(label, control);
  }
  groups_->addStretch();
}

// Expects row.value to be filled in and chooses the widget by its kind. Returns what the form lays
// out, while row.control is the part Show sets; the two differ for a range, where a slider and its
// label share a holder.
QWidget* CSettingsPanel::MakeControl(const SettingInfo& info, Row& row) {
  const std::string name = info.name;
  const QString object_name = U(name);
  QWidget* outer = nullptr;
  switch (row.value.kind) {
    case SettingKind::kChoice: {
      auto* box = new QComboBox(content_);
      // The signal comes from the user's choice, not from setCurrentIndex. The text is looked up
      // when it fires because Show rebuilds the list.
      connect(box, &QComboBox::activated, this,
              [this, name, box](int index) { Post(name, S(box->itemText(index))); });
      row.control = outer = box;
      break;
    }
    case SettingKind::kRange: {
      outer = new QWidget(content_);
      auto* line = new QHBoxLayout(outer);
      line->setContentsMargins(0, 0, 0, 0);
      auto* slider = new QSlider(Qt::Horizontal, outer);
      row.shown = new QLabel(outer);
      row.shown->setMinimumWidth(60);
      line->addWidget(slider, 1);
      line->addWidget(row.shown);
      const SettingValue range = row.value;
      // The slider counts whole steps, so the number is worked out from its position: from -3000
      // by 500, position 7 posts 500.
      const auto post = [this, name, range, slider] {
        Post(name, RangeNumber(range.low + slider->value() * range.step));
      };
      // A drag posts once, where it ends; keys and clicks on the track post each move.
      connect(slider, &QSlider::sliderReleased, this, post);
      connect(slider, &QSlider::valueChanged, this, [slider, post, label = row.shown, range] {
        label->setText(U(RangeNumber(range.low + slider->value() * range.step)));
        if (!slider->isSliderDown()) post();
      });
      row.control = slider;
      break;
    }
    case SettingKind::kToggle: {
      auto* box = new QCheckBox(content_);
      connect(box, &QCheckBox::clicked, this,
              [this, name](bool on) { Post(name, on ? "1" : "0"); });
      row.control = outer = box;
      break;
    }
    case SettingKind::kText:
    case SettingKind::kReadOnly: {
      auto* field = new QLineEdit(content_);
      if (row.value.kind == SettingKind::kReadOnly) {
        field->setReadOnly(true);
        field->setEnabled(false);  // greyed
      } else {
        connect(field, &QLineEdit::editingFinished, this, [this, name, field] {
          // editingFinished comes on Return and again when the field loses focus. The modified
          // flag limits posting to real edits, and clearing it stops one edit from being posted
          // twice.
          if (field->isModified()) Post(name, S(field->text()));
          field->setModified(false);
        });
      }
      row.control = outer = field;
      break;
    }
  }
  row.control->setObjectName(object_name);
  row.control->setAccessibleName(U(info.label.empty() ? info.name : info.label));
  // Comes last because Show needs row.control and, for a range, row.shown. The signals are already
  // connected by now, and Show blocks them.
  Show(row);
  return outer;
}

void CSettingsPanel::Show(Row& row) {
  const SettingValue& v = row.value;
  // Without this, setting a slider would fire valueChanged and post the camera's own value back to
  // it.
  const QSignalBlocker quiet(row.control);
  if (auto* box = qobject_cast<QComboBox*>(row.control)) {
    box->clear();
    for (const std::string& choice : v.choices) box->addItem(U(choice));
    const auto at = std::find(v.choices.begin(), v.choices.end(), v.value);
    if (at == v.choices.end()) {
      box->addItem(U(v.value));  // what the camera holds, even when it lists it not
      box->setCurrentIndex(box->count() - 1);
    } else {
      box->setCurrentIndex(static_cast<int>(at - v.choices.begin()));
    }
  } else if (auto* slider = qobject_cast<QSlider*>(row.control)) {
    // The range has to be set before the value, since a slider clamps its value to the range it
    // has at that moment.
    slider->setRange(0, Positions(v));
    const std::optional<double> number = [&]() -> std::optional<double> {
      char* end = nullptr;
      const double n = std::strtod(v.value.c_str(), &end);
      // strtod leaves end at the start when it finds no number. The slider then goes to position
      // 0, while the label still shows the camera's text.
      if (end == v.value.c_str()) return std::nullopt;
      return n;
    }();
    slider->setValue(number ? PositionOf(v, *number) : 0);
    // Written by hand because the slider's signals are blocked, and from the camera's text, so a
    // value between two steps is shown as it is: 700 stays "700" though the slider stands at 500.
    if (row.shown != nullptr) row.shown->setText(U(v.value));
  } else if (auto* check = qobject_cast<QCheckBox*>(row.control)) {
    check->setChecked(v.value == "1");
  } else if (auto* field = qobject_cast<QLineEdit*>(row.control)) {
    field->setText(U(v.value));
    field->setModified(false);
  }
}

void CSettingsPanel::Apply(const SettingOutcome& outcome) {
  auto it = rows_.find(outcome.setting);
  if (it == rows_.end()) return;
  using Kind = SettingOutcome::Kind;
  // Only an outcome that read the setting tells what the camera holds.
  if (outcome.kind == Kind::kUnknown || outcome.kind == Kind::kNoChannel ||
      outcome.kind == Kind::kReadFailed) {
    return;
  }
  Row& row = it->second;
  // The camera's own reading where the outcome carries one (its choices may have changed too).
  if (outcome.offered.kind == row.value.kind) row.value = outcome.offered;
  // Set after the copy above, so the outcome's value wins over the one inside offered.
  row.value.value = outcome.value;
  Show(row);
}

void CSettingsPanel::Post(const std::string& name, const std::string& value) {
  // The value is the rest of the line, unquoted, so spaces in it are kept. With an empty post_ the
  // command is dropped.
  if (post_) post_("SET " + name + " " + value);
}

}  // namespace veltrop::ui
