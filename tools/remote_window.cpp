/*
 * Builds the remote's window and connects it to the receiver in both directions. A click goes
 * through Press, which sends the button's frame straight from the window thread and shows the
 * outcome in one label. Reports come the other way: the receiver's worker posts each notice to the
 * window's event queue, and OnNotice turns it into status text. Labels are therefore touched only
 * on the window thread, and notices are handled only while its event loop runs.
 */
#include "tools/remote_window.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QMetaObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <utility>

namespace veltrop::tools {
namespace {

constexpr int kColumns = 3;

// The length is passed along because a string_view need not end in a null byte.
QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QString ShellQuoted(const QString& text) {
  // The + demands at least one character, so empty text is quoted to '' and still counts as a
  // word.
  static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9_./:=+-]+$"));
  if (safe.match(text).hasMatch()) return text;
  QString quoted = text;
  // A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
  // escaped quote and reopens it: it's becomes 'it'\''s'.
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

RemoteWindow::RemoteWindow(std::unique_ptr<VirtualReceiver> receiver, QString veltrop_program,
                           QString camera_kind, QWidget* parent)
    : QWidget(parent),
      receiver_(std::move(receiver)),
      veltrop_program_(std::move(veltrop_program)),
      camera_kind_(std::move(camera_kind)) {
  setWindowTitle(tr("Veltrop virtual remote"));
  auto* layout = new QVBoxLayout(this);

  auto* device = new QLabel(tr("Receiver on: %1").arg(Text(receiver_->slave_path())), this);
  device->setObjectName(QStringLiteral("device_path"));
  device->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(device);

  // StartCommand reads the receiver, program and camera kind, which the initializer list has
  // already set.
  auto* start = new QLabel(tr("Start Veltrop against it with:\n%1").arg(StartCommand()), this);
  start->setObjectName(QStringLiteral("start_command"));
  start->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(start);

  status_ = new QLabel(tr("Waiting for Veltrop to greet the receiver."), this);
  status_->setObjectName(QStringLiteral("status"));
  layout->addWidget(status_);

  auto* keys = new QGroupBox(tr("Remote"), this);
  auto* grid = new QGridLayout(keys);
  const auto buttons = RemoteButtons();
  for (size_t i = 0; i < buttons.size(); ++i) {
    auto* button = new QPushButton(Text(buttons[i].label), keys);
    button->setObjectName(QStringLiteral("button_") + Text(buttons[i].label));
    connect(button, &QPushButton::clicked, this, [this, i] { Press(i); });
    // Fills row by row: index 4 lands in row 1, column 1.
    grid->addWidget(button, static_cast<int>(i) / kColumns, static_cast<int>(i) % kColumns);
  }
  layout->addWidget(keys);

  last_key_ = new QLabel(tr("No button pressed yet."), this);
  last_key_->setObjectName(QStringLiteral("last_key_code"));
  last_key_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(last_key_);
}

// Stop waits for the worker while the labels still exist; notices already queued are dropped by Qt
// along with the window.
RemoteWindow::~RemoteWindow() { receiver_->Stop(); }

bool RemoteWindow::Start(std::string* error) {
  return receiver_->Start(
      [this](VirtualReceiver::Notice notice) {
        // The listener runs on the worker thread, so it only queues a call that carries its own
        // copy of the notice.
        QMetaObject::invokeMethod(
            this, [this, notice] { OnNotice(notice); }, Qt::QueuedConnection);
      },
      error);
}

QString RemoteWindow::StartCommand() const {
  // Assignments placed before the program apply to that one command, as in VELTROP_COM1=/dev/pts/5
  // VELTROP_CAMERA=simulated /usr/bin/veltrop.
  return QStringLiteral("VELTROP_COM1=") + ShellQuoted(Text(receiver_->slave_path())) +
         QLatin1Char(' ') +
         (camera_kind_.isEmpty()
              ? QString()
              : QStringLiteral("VELTROP_CAMERA=") + ShellQuoted(camera_kind_) + QLatin1Char(' ')) +
         ShellQuoted(veltrop_program_);
}

void RemoteWindow::Press(size_t index) {
  // The index is not checked, so it must be below RemoteButtons().size().
  const RemoteButton& button = RemoteButtons()[index];
  std::string error;
  if (!receiver_->SendFrame(button.frame, &error)) {
    last_key_->setText(tr("\"%1\" was not sent: %2").arg(Text(button.label), Text(error)));
    return;
  }
  // The code is computed here from the frame, not reported back by the host. Vol+ sends 4E 01 10
  // EF 00 00, which gives EF10014E0000.
  last_key_->setText(tr("Last button: \"%1\", key code %2")
                         .arg(Text(button.label), Text(KeyCodeOfFrame(button.frame))));
}

void RemoteWindow::OnNotice(VirtualReceiver::Notice notice) {
  switch (notice) {
    case VirtualReceiver::Notice::kGreeted:
      // The count is read when the notice is handled, so it may already include later greetings.
      status_->setText(tr("Greeted by Veltrop; answered \"OK\" (%1 greetings so far).")
                           .arg(receiver_->greetings_answered()));
      break;
    case VirtualReceiver::Notice::kHungUp:
      status_->setText(tr("The line hung up; waiting for Veltrop to open it again."));
      break;
    case VirtualReceiver::Notice::kResumed:
      status_->setText(tr("The line is back."));
      break;
    case VirtualReceiver::Notice::kRead:
      break;
  }
}

}  // namespace veltrop::tools
