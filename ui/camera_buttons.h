// The main window's three camera buttons: "Take pic" (1064) and "Download all now" (1074) post a
// command and rewrite the two count fields; "Take preview" (1065) posts "TAKEP", and the picture
// the camera worker reads after it arrives later, decoded off the window thread, as a queued
// result (OnPreviewDecoded), which is drawn. The window thread never waits for the camera.
//
// Owned by the main window, which it acts on through its public operations (LEDs, fields, data
// exchange); window thread only.
#ifndef VELTROP_UI_CAMERA_BUTTONS_H_
#define VELTROP_UI_CAMERA_BUTTONS_H_

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace veltrop::ui {

class CameraLink;
class CMainDlg;
class CPreview;

class CCameraButtons {
 public:
  using PostFn = std::function<void(std::string command)>;

  // All four must outlive the buttons (the window owns them and the preview).
  CCameraButtons(CMainDlg& window, CameraLink& camera, CPreview& preview, PostFn post);

  // Connects the window's three buttons to the handlers below; a missing button stays idle.
  void Connect();

  // Blinks LED 1082, posts "TAKE" and shows the counts as they are before that picture.
  void OnTakePic();
  // Blinks LED 1075, pulls the fields, posts "FLUSH" and shows the counts before the download.
  void OnDownloadAll();
  // Posts "TAKEP".
  void OnTakePreview();
  // Picture 0 as the camera worker read and decoded it after "TAKEP" or a live-view frame
  // (null when it was empty or did not decode): it becomes the preview picture, and the band is
  // repainted.
  void OnPreviewDecoded(QImage picture);

 private:
  void ShowCounts();

  CMainDlg& window_;
  CameraLink& camera_;
  CPreview& preview_;
  const PostFn post_;
};

}  // namespace veltrop::ui

#endif  // VELTROP_UI_CAMERA_BUTTONS_H_
