// CStatusLine: the line under the main window's controls that --show-progress adds. It shows a
// download's progress (a bar and a text), the download's result, and, briefly, the outcome of
// each other command.
//
// It sits below every control of the window's template, which all keep their places: the
// window grows by the line's height.
//
// Window thread only; the workers reach it through the main window (MainWindowLink::ShowStatus).
#ifndef VELTROP_UI_STATUS_LINE_H_
#define VELTROP_UI_STATUS_LINE_H_

#include <QLabel>
#include <QProgressBar>
#include <QString>
#include <QTimer>
#include <QWidget>

class QDialog;

namespace veltrop::ui {

// A one-line label that ends a text too long for it with an ellipsis where it is cut, so that
// the cut shows; text() keeps the whole text.
class CElidedLabel : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class CStatusLine : public QWidget {
  Q_OBJECT

 public:
  // How long a command's outcome stays.
  static constexpr int kBriefMs = 5000;
  void SetBriefMsForTesting(int ms) { brief_ms_ = ms; }

  // Adds the line at the bottom of `dialog` (a child of it) and makes the dialog that much
  // taller; the dialog's size must be fixed already (its template is built).
  explicit CStatusLine(QDialog& dialog);

  // A download's progress: `done` of `total` pictures saved, `text` ("" keeps the text shown),
  // and the picture being saved or just saved.
  void ShowProgress(int done, int total, const QString& text, int picture);
  // A download's end, or anything else that should stay until the next text: the bar goes.
  void ShowResult(const QString& text);
  // A command's outcome, shown for kBriefMs; a running download's progress is not replaced.
  void ShowBrief(const QString& text);
  // The window is closing while a download runs: the download ends after the picture it saves.
  void ShowStopping();

  // True from a download's first progress to its result.
  bool download_running() const { return download_running_; }
  QString text() const { return text_.text(); }
  // Whether the line cuts the text it shows (an ellipsis shows where).
  bool TextIsCut() const;
  // The bar's value and maximum; -1 when no bar is shown.
  int progress() const { return bar_.isVisible() ? bar_.value() : -1; }
  int progress_total() const { return bar_.isVisible() ? bar_.maximum() : -1; }

 private:
  void SetText(const QString& text);

  QProgressBar bar_;
  CElidedLabel text_;
  QTimer brief_timer_;
  int brief_ms_ = kBriefMs;
  bool download_running_ = false;
  int current_picture_ = 0;  // the picture being saved, or the last one saved
};

}  // namespace veltrop::ui

#endif  // VELTROP_UI_STATUS_LINE_H_
