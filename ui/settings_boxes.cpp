#include "ui/settings_boxes.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QWidget>

#include "ui/control_ids.h"
#include "ui/dialog_builder.h"
#include "vocabulary/commands.h"
#include "vocabulary/settings_tables.h"

namespace veltrop::ui {
namespace {

QComboBox* Box(QWidget& dialog, int id) { return FindControl<QComboBox>(dialog, id); }

void FillFromTable(QComboBox& box, const SettingsRow* table) {
  box.clear();
  for (const SettingsRow& row : TableRows(table))
    AddBoxRow(box, QString::fromLatin1(row.label), row.value);
}

}  // namespace

void AddBoxRow(QComboBox& box, const QString& label, int32_t data) {
  int at = box.count();
  if (box.property("sorted").toBool()) {
    at = 0;
    while (at < box.count() &&
           QString::compare(box.itemText(at), label, Qt::CaseInsensitive) <= 0) {
      ++at;
    }
  }
  box.insertItem(at, label, data);
}

void SelectByValue(QComboBox& box, int32_t value) {
  const int count = box.count();
  for (int i = 0; i <= count - 2; ++i) {
    if (box.itemData(i).toInt() == value) {
      box.setCurrentIndex(i);
      return;
    }
  }
  box.setCurrentIndex(count - 1);
}

void SelectByPosition(QComboBox& box, int32_t position) {
  box.setCurrentIndex(position >= 0 && position < box.count() ? position : -1);
}

void FillSettingsBoxes(QWidget& dialog, const SettingsValues& v) {
  if (QComboBox* box = Box(dialog, kCameraPortBoxId)) {
    box->clear();
    AddBoxRow(*box, QCoreApplication::translate("SettingsBoxes", "Auto"), 0);
    for (int k = 1; k <= 4; ++k) AddBoxRow(*box, QStringLiteral("COM%1").arg(k), k);
    AddBoxRow(*box, QStringLiteral("USB"), 160);
    SelectByValue(*box, v.camera_port);
  }
  if (QComboBox* box = Box(dialog, kReceiverPortBoxId)) {
    box->clear();
    for (int k = 1; k <= 4; ++k) box->addItem(QStringLiteral("COM%1").arg(k));
    // Computed in 64 bits: a port of INT32_MIN must not wrap around into a valid position.
    const long long position = static_cast<long long>(v.receiver_port_found) - 1;
    SelectByPosition(*box, position < 0 ? -1 : static_cast<int32_t>(position));
  }
  struct TableBox {
    int id;
    const SettingsRow* table;
    bool by_value;
    int32_t selection;
    int32_t read;  // the cached value the selection comes from
  };
  const TableBox boxes[] = {
      {kIsoBoxId, kIsoTable, false, v.iso, v.iso},
      {kBeeperBoxId, kBeeperTable, false, v.beep_mode, v.beep_mode},
      {kLightSourceBoxId, kLightSourceTable, true, v.light_source, v.light_source},
      {kFlashBoxId, kFlashTable, false, v.flash_mode & 3, v.flash_mode},
      {kSlowBoxId, kSlowTable, false, (v.flash_mode >> 2) & 3, v.flash_mode},
      {kColourBoxId, kColourTable, false, v.colour_mode, v.colour_mode},
      {kResolutionBoxId, kResolutionTable, true, v.resolution, v.resolution},
      {kFocusBoxId, kFocusTable, false, v.focus, v.focus},
      {kSharpnessBoxId, kSharpnessTable, false, v.sharpness, v.sharpness},
      {kAudioBoxId, kAudioTable, false, v.audio, v.audio},
  };
  for (const TableBox& b : boxes) {
    QComboBox* box = Box(dialog, b.id);
    if (box == nullptr) continue;
    FillFromTable(*box, b.table);
    if (v.blank_failed_reads && b.read < 0) {
      box->setCurrentIndex(-1);
    } else if (b.by_value) {
      SelectByValue(*box, b.selection);
    } else {
      SelectByPosition(*box, b.selection);
    }
  }
}

void ConnectSettingsReactions(QWidget& dialog, PostCommandFn post) {
  // The slow and receiver port boxes react by doing nothing, the camera port, sharpness, audio
  // and compression boxes not at all: they get no connection.
  const std::pair<int, Command> reactions[] = {
      {kResolutionBoxId, Command::kResolution},
      {kBeeperBoxId, Command::kBeep},
      {kColourBoxId, Command::kColourMode},
      {kFlashBoxId, Command::kFlash},
      {kIsoBoxId, Command::kIso},
      {kFocusBoxId, Command::kFocus},
      {kLightSourceBoxId, Command::kLightSource},
  };
  for (const auto& [id, command] : reactions) {
    QComboBox* box = Box(dialog, id);
    if (box == nullptr) continue;
    // activated: only a selection the user makes, never one set by the program.
    QObject::connect(box, &QComboBox::activated, box, [box, command = command, post](int index) {
      post(CommandLine(command, box->itemData(index).toInt()));
    });
  }
}

void EnableSettingsEditing(QWidget& dialog, PostCommandFn post) {
  struct EditableBox {
    int id;
    Command command;
    // The window's own reactions cover all but the audio box.
    bool needs_reaction;
    const char* name;  // what the box's label says
  };
  const EditableBox boxes[] = {
      {kIsoBoxId, Command::kIso, false, QT_TRANSLATE_NOOP("veltrop::ui::SettingsBoxes", "ISO")},
      {kBeeperBoxId, Command::kBeep, false,
       QT_TRANSLATE_NOOP("veltrop::ui::SettingsBoxes", "Beeper")},
      {kLightSourceBoxId, Command::kLightSource, false,
       QT_TRANSLATE_NOOP("veltrop::ui::SettingsBoxes", "Light source")},
      {kFlashBoxId, Command::kFlash, false,
       QT_TRANSLATE_NOOP("veltrop::ui::SettingsBoxes", "Flash mode")},
      {kColourBoxId, Command::kColourMode, false,
       QT_TRANSLATE_NOOP("veltrop::ui::SettingsBoxes", "Color mode")},
      {kResolutionBoxId, Command::kResolution, false,
       QT_TRANSLATE_NOOP("veltrop::ui::SettingsBoxes", "Resolution")},
      {kFocusBoxId, Command::kFocus, false,
       QT_TRANSLATE_NOOP("veltrop::ui::SettingsBoxes", "Macro")},
      {kAudioBoxId, Command::kAudio, true,
       QT_TRANSLATE_NOOP("veltrop::ui::SettingsBoxes", "Audio")},
  };
  for (const EditableBox& b : boxes) {
    QComboBox* box = Box(dialog, b.id);
    if (box == nullptr) continue;
    // Typed text would show a value the camera never had.
    if (QLineEdit* edit = box->lineEdit()) edit->setReadOnly(true);
    if (box->accessibleName().isEmpty()) {
      box->setAccessibleName(QCoreApplication::translate("veltrop::ui::SettingsBoxes", b.name));
    }
    box->setEnabled(true);
    if (!b.needs_reaction) continue;
    QObject::connect(box, &QComboBox::activated, box, [box, command = b.command, post](int index) {
      post(CommandLine(command, box->itemData(index).toInt()));
    });
  }
}

}  // namespace veltrop::ui
