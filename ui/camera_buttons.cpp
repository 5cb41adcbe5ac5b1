/*
 * Turns clicks on three buttons into posted command lines and puts decoded previews on the window.
 * No handler waits for a command's outcome: the counts come from the state the camera link holds
 * at that moment, and a preview picture arrives later through its own call. New counts go into the
 * window's fields first and show once pushed to the controls.
 */
#include "ui/camera_buttons.h"

#include <QPushButton>

#include <string>
#include <utility>

#include "ui/camera_link.h"
#include "ui/control_ids.h"
#include "ui/dialog_builder.h"
#include "ui/main_dlg.h"
#include "ui/preview.h"
#include "vocabulary/commands.h"

namespace veltrop::ui {
namespace {

constexpr uint32_t kTakePicBlinkMs = 300;
constexpr uint32_t kDownloadBlinkMs = 500;

}  // namespace

CCameraButtons::CCameraButtons(CMainDlg& window, CameraLink& camera, CPreview& preview, PostFn post)
    : window_(window), camera_(camera), preview_(preview), post_(std::move(post)) {}

void CCameraButtons::Connect() {
  const std::pair<int, void (CCameraButtons::*)()> buttons[] = {
      {kTakePicButtonId, &CCameraButtons::OnTakePic},
      {kDownloadButtonId, &CCameraButtons::OnDownloadAll},
      {kTakePreviewButtonId, &CCameraButtons::OnTakePreview},
  };
  for (const auto& [id, handler] : buttons) {
    if (auto* button = FindControl<QPushButton>(window_, id)) {
      // The window is the context object, so Qt drops these connections when it is destroyed.
      QObject::connect(button, &QPushButton::clicked, &window_,
                       [this, h = handler] { (this->*h)(); });
    }
  }
}

// The counts are read at once: the camera worker has normally not yet run the command just
// posted, so they are those from before it.
void CCameraButtons::ShowCounts() {
  CMainDlg::Fields& fields = window_.fields();
  const CameraState state = camera_.State();
  fields.frames_taken = CountText(state.picture_count, window_.value_style());
  fields.frames_left = CountText(state.remaining_count, window_.value_style());
}

void CCameraButtons::OnTakePic() {
  window_.BlinkLed(kTakePicLedId, kTakePicBlinkMs);
  post_(CommandLine(Command::kTake));
  ShowCounts();
  window_.DoDataExchange(CMainDlg::Exchange::kPush);
}

void CCameraButtons::OnDownloadAll() {
  window_.BlinkLed(kDownloadLedId, kDownloadBlinkMs);
  // Pulled before ShowCounts, as a later pull would overwrite the new counts with the controls'
  // old text.
  window_.DoDataExchange(CMainDlg::Exchange::kPull);
  ShowCounts();
  post_(CommandLine(Command::kFlush));
  window_.DoDataExchange(CMainDlg::Exchange::kPush);
}

void CCameraButtons::OnTakePreview() { post_(CommandLine(Command::kTakePreview)); }

void CCameraButtons::OnPreviewDecoded(QImage picture) {
  // Set first, so that the band is marked for the new picture.
  preview_.SetPicture(std::move(picture));
  window_.update(preview_.MarkBandUnerased(window_.rect()));
}

}  // namespace veltrop::ui
