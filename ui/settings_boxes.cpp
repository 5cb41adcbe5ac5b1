/*
 * Fills the settings boxes, selects their rows and wires their reactions, mostly by walking
 * CommandTable, so that a box's behaviour follows its table entry; only the two port boxes are
 * filled by hand. FillSettingsBoxes replaces rows and selections from a SettingsValues, and the
 * two wiring functions turn a row the user picks into a command line for the callback. The wiring
 * belongs to the box and not to its rows, so filling may come before or after it and be repeated.
 */
#include "ui/settings_boxes.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QWidget>

#include <string_view>
#include <utility>

#include "ui/control_ids.h"
#include "ui/dialog_builder.h"
#include "vocabulary/commands.h"
#include "vocabulary/table.h"

namespace veltrop::ui {
namespace {

QComboBox* Box(QWidget& dialog, int id) { return FindControl<QComboBox>(dialog, id); }

void FillFromTable(QComboBox& box, const SettingsRow* table) {
  box.clear();
  for (const SettingsRow& row : TableRows(table))
    AddBoxRow(box, QString::fromLatin1(row.label), row.value);
}

// Choosing a row of `box` (only a choice the user makes, never one set by the program) posts
// `command` with the row's item data.
void PostChoices(QComboBox& box, Command command, const PostCommandFn& post) {
  // Qt emits activated only for a user's choice, while currentIndexChanged would also fire when
  // FillSettingsBoxes selects a row. The callback is captured by copy because it must outlive this
  // call; the box is the context object, so the connection ends with it.
  QObject::connect(&box, &QComboBox::activated, &box, [&box, command, post](int index) {
    post(CommandLine(command, box.itemData(index).toInt()));
  });
}

}  // namespace

SettingsValues SettingsValuesOf(const CameraState& state) {
  SettingsValues values;
  values.iso = state.iso_speed;
  values.beep_mode = state.beep_mode;
  values.light_source = state.light_source;
  values.flash_mode = state.flash_mode;
  values.colour_mode = state.color_mode;
  values.resolution = state.resolution;
  values.focus = state.focus;
  values.sharpness = state.sharpness;
  values.audio = state.audio;
  return values;
}

// FillSettingsBoxes skips a box on nullopt, whereas 0 is an ordinary value that selects a row.
// Names are compared by content and must match exactly.
std::optional<int32_t> CachedValue(const SettingsValues& v, std::string_view reads) {
  const std::pair<std::string_view, int32_t> values[] = {
      {"Cam_get_iso_speed_ratings", v.iso},
      {"Cam_get_beep_mode", v.beep_mode},
      {"Cam_get_light_source", v.light_source},
      {"Cam_get_flash_mode", v.flash_mode},
      {"Cam_get_color_mode", v.colour_mode},
      {"Cam_get_resolution", v.resolution},
      {"Cam_get_focus", v.focus},
      {"Cam_get_sharpness", v.sharpness},
      {"Cam_get_audio", v.audio},
  };
  for (const auto& [operation, value] : values) {
    if (operation == reads) return value;
  }
  return std::nullopt;
}

void AddBoxRow(QComboBox& box, const QString& label, int32_t data) {
  int at = box.count();
  if (box.property("sorted").toBool()) {
    at = 0;
    // Relies on the rows already present being in order. Stepping past equal labels keeps those in
    // the order they were added.
    while (at < box.count() &&
           QString::compare(box.itemText(at), label, Qt::CaseInsensitive) <= 0) {
      ++at;
    }
  }
  box.insertItem(at, label, data);
}

void SelectByValue(QComboBox& box, int32_t value) {
  const int count = box.count();
  // The last row is left out because it is the fallback anyway: camera port 7 matches none of 0 to
  // 4 and ends on "USB". With no rows the fallback index is -1.
  for (int i = 0; i <= count - 2; ++i) {
    if (box.itemData(i).toInt() == value) {
      box.setCurrentIndex(i);
      return;
    }
  }
  box.setCurrentIndex(count - 1);
}

void SelectByPosition(QComboBox& box, int32_t position) {
  // No selection has to be set explicitly, since Qt makes the first row added to an empty box
  // current.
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
  for (const CommandEntry& entry : CommandTable()) {
    if (entry.box.id == 0 || entry.choices == nullptr) continue;  // a box without texts stays empty
    QComboBox* box = Box(dialog, entry.box.id);
    const std::optional<int32_t> cached = CachedValue(v, entry.reads);
    if (box == nullptr || !cached) continue;
    FillFromTable(*box, entry.choices);
    const int32_t read = *cached;
    // One cached value can feed two boxes: a flash_mode of 9 (binary 1001) gives 1 in bits 0-1 for
    // the flash box and 2 in bits 2-3 for the slow box.
    const int32_t selection = (read >> entry.box.shift) & entry.box.mask;
    // Tests the whole value and not the extracted field: -1 yields 3 in a two-bit field, which
    // looks like a real setting.
    if (v.blank_failed_reads && read < 0) {
      box->setCurrentIndex(-1);
    } else if (entry.box.selection == Selection::kByValue) {
      SelectByValue(*box, selection);
    } else {
      SelectByPosition(*box, selection);
    }
  }
}

void ConnectSettingsReactions(QWidget& dialog, PostCommandFn post) {
  // The other boxes get no connection: the slow and receiver port boxes react by doing nothing,
  // the camera port, sharpness, audio and compression boxes not at all.
  for (const CommandEntry& entry : CommandTable()) {
    if (entry.box.id == 0 || !entry.box.posts) continue;
    // Each call adds connections, so a second call would make one choice post twice.
    if (QComboBox* box = Box(dialog, entry.box.id)) PostChoices(*box, entry.command, post);
  }
}

void EnableSettingsEditing(QWidget& dialog, PostCommandFn post) {
  for (const CommandEntry& entry : CommandTable()) {
    if (entry.box.id == 0 || !entry.box.editable) continue;
    QComboBox* box = Box(dialog, entry.box.id);
    if (box == nullptr) continue;
    // Typed text would show a value the camera never had.
    if (QLineEdit* edit = box->lineEdit()) edit->setReadOnly(true);
    if (box->accessibleName().isEmpty() && entry.box.name != nullptr) {
      box->setAccessibleName(
          QCoreApplication::translate("veltrop::ui::SettingsBoxes", entry.box.name));
    }
    box->setEnabled(true);
    // The window's own reactions cover the boxes that post.
    if (!entry.box.posts) PostChoices(*box, entry.command, post);
  }
}

}  // namespace veltrop::ui
