// The virtual remote's window: a button per remote key, the device it serves, the key code
// Veltrop sees for the last button pressed, and how to start Veltrop against it.
#ifndef VELTROP_TOOLS_REMOTE_WINDOW_H_
#define VELTROP_TOOLS_REMOTE_WINDOW_H_

#include <QLabel>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#include "tools/virtual_receiver.h"

namespace veltrop::tools {

class RemoteWindow : public QWidget {
  Q_OBJECT

 public:
  // Takes `receiver` (not yet started). `veltrop_program` is the program named in the start
  // line, `camera_kind` the VELTROP_CAMERA it sets ("": none; start_line.h). Window thread only,
  // like every member.
  RemoteWindow(std::unique_ptr<VirtualReceiver> receiver, QString veltrop_program,
               QString camera_kind = {}, QWidget* parent = nullptr);
  // Stops the receiver first, so that no notice arrives for a window that is gone.
  ~RemoteWindow() override;

  // Starts serving. Returns false with `*error` set when the receiver cannot start.
  bool Start(std::string* error);

  // Sends the frame of button `index` of RemoteButtons(), as a click on it does.
  void Press(size_t index);

  // The shell command that starts Veltrop against this remote's device.
  QString StartCommand() const;

 private:
  void OnNotice(VirtualReceiver::Notice notice);  // window thread, queued from the worker

  std::unique_ptr<VirtualReceiver> receiver_;
  const QString veltrop_program_;
  const QString camera_kind_;
  QLabel* status_ = nullptr;
  QLabel* last_key_ = nullptr;
};

// `text` as one word for a POSIX shell: unchanged when it holds only safe characters, else in
// single quotes.
QString ShellQuoted(const QString& text);

}  // namespace veltrop::tools

#endif  // VELTROP_TOOLS_REMOTE_WINDOW_H_
