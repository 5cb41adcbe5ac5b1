#include "ui/own_image_size.h"

#include <QComboBox>
#include <QString>
#include <QWidget>

#include "ui/control_ids.h"
#include "ui/dialog_builder.h"

namespace veltrop::ui {
namespace {

// Marks the row this adds, so that a later call replaces it.
constexpr int kOwnRowRole = Qt::UserRole + 1;

// The picture size a row's label shows: its first word ("  640x480 Norm" -> "640x480").
QString SizeOf(const QString& label) {
  const QString trimmed = label.trimmed();
  return trimmed.left(trimmed.indexOf(QLatin1Char(' ')));
}

}  // namespace

void ShowOwnImageSize(QWidget& dialog, const SettingsSnapshot& snapshot, int32_t cached_code) {
  QComboBox* box = FindControl<QComboBox>(dialog, kResolutionBoxId);
  if (box == nullptr || !snapshot.available) return;
  QString own;
  for (size_t i = 0; i < snapshot.settings.size() && i < snapshot.values.size(); ++i) {
    if (snapshot.settings[i].name == kImageSizeSetting) {
      own = QString::fromUtf8(snapshot.values[i].value.c_str()).trimmed();
    }
  }
  if (own.isEmpty()) return;
  for (int i = box->count() - 1; i >= 0; --i) {
    if (box->itemData(i, kOwnRowRole).toBool()) box->removeItem(i);
  }
  const int current = box->currentIndex();
  if (current >= 0 && SizeOf(box->itemText(current)).compare(own, Qt::CaseInsensitive) == 0) {
    return;
  }
  box->addItem(own, cached_code);
  box->setItemData(box->count() - 1, true, kOwnRowRole);
  box->setCurrentIndex(box->count() - 1);  // a selection from the program posts nothing
}

}  // namespace veltrop::ui
