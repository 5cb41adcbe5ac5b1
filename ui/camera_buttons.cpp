// The main window's camera buttons ("Take pic", "Download all now", "Take preview") and its
// painting, which shows the preview picture.
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QThread>

#include <string>

#include "ui/control_ids.h"
#include "ui/dialog_builder.h"
#include "ui/main_dlg.h"
#include "ui/preview.h"

namespace veltrop::ui {
namespace {

constexpr uint32_t kTakePicBlinkMs = 300;
constexpr uint32_t kDownloadBlinkMs = 500;
// All the time "TAKEP" gets before the window reads the preview.
constexpr unsigned long kPreviewWaitMs = 500;

}  // namespace

void CMainDlg::ConnectCameraButtons() {
  const std::pair<int, void (CMainDlg::*)()> buttons[] = {
      {kTakePicButtonId, &CMainDlg::OnTakePic},
      {kDownloadButtonId, &CMainDlg::OnDownloadAll},
      {kTakePreviewButtonId, &CMainDlg::OnTakePreview},
  };
  for (const auto& [id, handler] : buttons) {
    if (auto* button = FindControl<QPushButton>(*this, id)) {
      connect(button, &QPushButton::clicked, this, [this, h = handler] { (this->*h)(); });
    }
  }
}

void CMainDlg::Post(std::string command) {
  if (post_command_) post_command_(std::move(command));
}

// The counts are read at once: the camera worker has normally not yet run the command just
// posted, so they are those from before it.
void CMainDlg::OnTakePic() {
  BlinkLed(kTakePicLedId, kTakePicBlinkMs);
  Post("TAKE");
  fields_.frames_taken = std::to_string(camera_.picture_count.load());
  fields_.frames_left = std::to_string(camera_.remaining_count.load());
  DoDataExchange(Exchange::kPush);
}

void CMainDlg::OnDownloadAll() {
  BlinkLed(kDownloadLedId, kDownloadBlinkMs);
  DoDataExchange(Exchange::kPull);
  fields_.frames_taken = std::to_string(camera_.picture_count.load());
  fields_.frames_left = std::to_string(camera_.remaining_count.load());
  Post("FLUSH");
  DoDataExchange(Exchange::kPush);
}

void CMainDlg::OnTakePreview() {
  Post("TAKEP");
  // The window does not learn when "TAKEP" has run; it reads whatever picture 0 is by then.
  QThread::msleep(kPreviewWaitMs);
  // Size and bytes in one go: a "TAKEP" finishing in between cannot overrun the buffer.
  std::unique_ptr<uint8_t[]> bytes;
  const int32_t size = camera_.ReadPicture(0, [&bytes](int32_t n) -> void* {
    bytes = AllocatePreviewBuffer(n);
    return bytes.get();
  });
  preview_ = QImage();
  if (bytes) preview_ = DecodePreview(bytes.get(), static_cast<size_t>(size));
  // Without erasing: a smaller picture leaves the previous one's edges until the next erase.
  const QRect band = PreviewBand(rect(), PreviewRect());
  unerased_band_ += band;
  update(band);
}

QRect CMainDlg::PreviewRect() const {
  if (preview_.isNull()) return {};
  return PreviewTarget(preview_.size(), width());
}

void CMainDlg::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRegion dirty = event->region();
  // Only a repaint of the preview band alone leaves the background as it was.
  const bool erase = unerased_band_.isEmpty() || !(dirty - unerased_band_).isEmpty();
  unerased_band_ -= dirty;

  if (isMinimized()) {
    const int icon_w = style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, this);
    const int icon_h = icon_w;
    const QRect icon((width() - icon_w + 1) / 2, (height() - icon_h + 1) / 2, icon_w, icon_h);
    painter.fillRect(icon, palette().brush(QPalette::Window));
    app_icon_.paint(&painter, icon);
    return;
  }
  if (erase) painter.fillRect(rect(), palette().brush(QPalette::Window));
  if (!preview_.isNull()) painter.drawImage(PreviewRect(), preview_);
  painter.end();
  QDialog::paintEvent(event);
}

}  // namespace veltrop::ui
