#include "ui/main_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QTreeWidget>

#include <string>
#include <utility>
#include <vector>

#include "resources/dialog_templates.h"
#include "resources/string_table.h"
#include "ui/about_dlg.h"
#include "ui/accessible_role.h"
#include "ui/app_icon.h"
#include "ui/control_ids.h"
#include "ui/dialog_builder.h"
#include "ui/led_indicator.h"
#include "ui/own_image_size.h"
#include "ui/time_lapse_control.h"
#include "ui/waiting_dlg.h"
#include "ui/window_keys.h"
#include "vocabulary/shooting_items.h"

namespace veltrop::ui {
namespace {

// The camera's texts travel as bytes (Latin-1); a folder's name in the locale's encoding.
enum class Bytes { kLatin1, kLocal };

void ExchangeText(QWidget& dialog, CMainDlg::Exchange direction, int id, std::string& text,
                  Bytes bytes = Bytes::kLatin1) {
  QLineEdit* field = FindControl<QLineEdit>(dialog, id);
  if (field == nullptr) return;
  const auto size = static_cast<qsizetype>(text.size());
  if (direction == CMainDlg::Exchange::kPush) {
    field->setText(bytes == Bytes::kLatin1 ? QString::fromLatin1(text.data(), size)
                                           : QString::fromLocal8Bit(text.data(), size));
    field->setCursorPosition(0);  // a text longer than its field shows its beginning
  } else {
    text = (bytes == Bytes::kLatin1 ? field->text().toLatin1() : field->text().toLocal8Bit())
               .toStdString();
  }
}

QString Q(const std::string& text) { return QString::fromLocal8Bit(text.c_str()); }

}  // namespace

CMainDlg::CMainDlg(CameraLink& camera, ReceiverLink& receiver, PostCommandFn post_command,
                   WindowOptions options, QWidget* parent)
    : QDialog(parent),
      camera_(camera),
      receiver_(receiver),
      post_command_(std::move(post_command)),
      options_(std::move(options)),
      app_icon_(LoadAppIcon()),
      command_tree_(receiver,
                    {.prog_ticked =
                         [this] {
                           DoDataExchange(Exchange::kPull);
                           return fields_.prog != 0;
                         },
                     .run_learn_dialog =
                         [this](LearnDialogHandle* handle) { return RunLearnDialog(handle); }}),
      camera_buttons_(*this, camera, preview_,
                      [this](std::string command) { Post(std::move(command)); }),
      preview_feed_(*this, [this](QImage picture) {
        if (live_view_window_ && live_view_window_->isVisible()) {
          live_view_window_->ShowFrame(picture);
        }
        camera_buttons_.OnPreviewDecoded(std::move(picture));
      }) {
  const resources::DialogTemplate& layout = resources::MainDialogTemplate();
  const DialogUnits units = BuildDialog(*this, layout);
  units_ = units;
  // The preview is kept inside the sunken black frame, within its border.
  for (const resources::ControlTemplate& control : layout.controls) {
    if (control.kind == resources::ControlKind::kSunkenBlackFrame) {
      constexpr int kBorder = 2;
      preview_.SetFrame(
          units.ToPixels(control.rect).adjusted(kBorder, kBorder, -kBorder, -kBorder));
      // The frame is the preview picture, to screen readers.
      for (QFrame* frame : findChildren<QFrame*>(Qt::FindDirectChildrenOnly)) {
        if (frame->metaObject() == &QFrame::staticMetaObject &&
            frame->geometry() == units.ToPixels(control.rect)) {
          SetAccessibleRole(*frame, QAccessible::Graphic);
          frame->setAccessibleName(tr("Preview picture"));
        }
      }
    }
  }
  // The camera worker delivers the picture and decodes it; it is drawn here.
  camera_.SetPreviewSink([this](std::vector<uint8_t> bytes) { preview_feed_.Deliver(bytes); });
  setWindowTitle(QCoreApplication::translate("DialogTemplate", "Veltrop"));
  // The program's main window: an ordinary top-level window, with the template's decoration.
  setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);

  if (auto* exit = FindControl<QPushButton>(*this, kExitButtonId)) {
    connect(exit, &QPushButton::clicked, this, [this] { OnOK(); });
  }
  if (auto* prog = FindControl<QCheckBox>(*this, kProgCheckId)) {
    connect(prog, &QCheckBox::clicked, this, [this] { DoDataExchange(Exchange::kPull); });
  }
  // Only explicit keys end the window; the menu and About have keys of their own.
  new CWindowKeys(*this, FindControl<QPushButton>(*this, kExitButtonId),
                  {.quit = [this] { OnOK(); },
                   .menu = [this](QPoint at) { OpenMenuFromKeyboard(at); },
                   .about = [this] { OnSysCommand(kAboutBoxCommand); }});
  ConnectSettingsReactions(*this, [this](std::string command) { Post(std::move(command)); });
  camera_buttons_.Connect();
  // The LEDs have no label on the screen; screen readers get what each one tells. (The context is
  // the one tr() looks them up in.)
  const std::pair<int, const char*> led_names[] = {
      {kReceiverLedId, QT_TRANSLATE_NOOP("veltrop::ui::CMainDlg", "Remote key LED")},
      {kCameraLedId, QT_TRANSLATE_NOOP("veltrop::ui::CMainDlg", "Camera command LED")},
      {kIdleLedId, QT_TRANSLATE_NOOP("veltrop::ui::CMainDlg", "Idle LED")},
      {kDownloadLedId, QT_TRANSLATE_NOOP("veltrop::ui::CMainDlg", "Download LED")},
      {kTakePicLedId, QT_TRANSLATE_NOOP("veltrop::ui::CMainDlg", "Take picture LED")},
  };
  for (const auto& [id, name] : led_names) {
    if (CLedIndicator* led = Led(id)) led->setAccessibleName(tr(name));
  }
  // The receiver port box has no label; a box's own edit field is named as the box.
  if (auto* box = FindControl<QComboBox>(*this, kReceiverPortBoxId)) {
    box->setAccessibleName(tr("Receiver port"));
  }
  for (QComboBox* box : findChildren<QComboBox*>()) {
    if (box->lineEdit() != nullptr) box->lineEdit()->setAccessibleName(box->accessibleName());
  }
  // The painting erases the background itself, so that a new preview can be drawn over the old.
  setAttribute(Qt::WA_OpaquePaintEvent);

  // The window manager's own system menu cannot be extended here; this menu stands in for it.
  system_menu_.addAction(tr("&Close"))->setData(kCloseCommand);
  connect(&system_menu_, &QMenu::triggered, this,
          [this](QAction* action) { OnSysCommand(action->data().toInt()); });
  ApplyOptions();
}

CMainDlg::~CMainDlg() {
  camera_.SetPreviewSink(nullptr);
  OnDestroy();
}

void CMainDlg::setVisible(bool visible) {
  // The window initialises itself once, as it is about to appear for the first time.
  if (visible && !initialised_) {
    initialised_ = true;
    OnInitDialog();
  }
  QDialog::setVisible(visible);
}

bool CMainDlg::OnInitDialog() {
  // No preview picture; the command tree starts with no learn in progress.
  preview_.Clear();

  // The controls exist since construction; push the empty fields.
  DoDataExchange(Exchange::kPush);

  // Every LED starts on its grey cell: red squares, the download LED a green one.
  for (int id : {kReceiverLedId, kCameraLedId, kIdleLedId, kDownloadLedId, kTakePicLedId}) {
    if (CLedIndicator* led = Led(id)) led->SetState(id == kDownloadLedId ? 16 : 0, 2, 64);
  }

  // The command table starts empty.
  command_tree_.ClearCommandTable();

  // The About item of the system menu.
  const char* about = resources::LoadResourceString(resources::kAboutMenuStringId);
  if (about[0] != '\0') {
    system_menu_.addSeparator();
    system_menu_.addAction(QCoreApplication::translate("StringTable", about))
        ->setData(kAboutBoxCommand);
  }
  if (key_list_) key_list_->AddMenuItem(system_menu_, kKeysCommand);

  setWindowIcon(app_icon_);

  // The tree on the button-face colour, with its state images, and its items.
  QTreeWidget* tree = FindControl<QTreeWidget>(*this, kCommandTreeId);
  command_tree_.SetUp(tree);
  if (tree != nullptr) {
    tree->viewport()->installEventFilter(this);
    tree->installEventFilter(this);
  }
  if (key_list_) key_list_->AttachTo(tree, system_menu_);
  command_tree_.AddCommandItems();
  // The shooting modes' items only where settings may change: the standard tree stays as it is.
  if (options_.edit_settings) {
    for (const CommandItem& item : ShootingItems())
      command_tree_.AddCommandItem(item.label, item.command);
  }
  command_tree_.MarkLearnt(options_.bound_commands);
  if (options_.edit_settings) {
    camera_settings_ = new CCameraSettingsFeature(
        camera_, command_tree_, [this](std::string command) { Post(std::move(command)); },
        options_.bound_commands, *this);
    camera_settings_->AddMenuItem(system_menu_);
    camera_settings_->Start();
  }

  // The camera's state is read by the camera worker (a card of 100,000 pictures takes minutes to
  // count); the fields follow when it is read, here at once without a connection.
  if (camera_.State().connected) {
    camera_.RefreshAll([this] {
      QMetaObject::invokeMethod(
          this, [this] { OnCameraRead(); }, Qt::AutoConnection);
    });
  } else {
    OnCameraRead();
  }
  return true;
}

void CMainDlg::OnCameraRead() {
  SetInformationFields();

  // The settings boxes; setting their selections posts nothing.
  FillSettingsBoxes(*this, CurrentSettings());
  ReadOwnImageSize();

  DoDataExchange(Exchange::kPush);

  // Last: the receiver worker starts only now that the window is complete.
  receiver_.StartReceiving();
  camera_read_ = true;
}

void CMainDlg::SetInformationFields() {
  if (camera_.State().connected) {
    const CameraState state = camera_.State();
    fields_.id = state.id_text;
    fields_.maker = state.maker_text;
    fields_.camera_type = state.cam_type_text;  // the field beside "Ver:"
    fields_.serial = state.serial_text;
    fields_.version = state.version_text;  // the field beside "Type:"
    fields_.battery = BatteryText(state.battery, options_.value_style);
    fields_.frames_taken = CountText(state.picture_count, options_.value_style);
    fields_.frames_left = CountText(state.remaining_count, options_.value_style);
    fields_.memory_left = MemoryText(state.memory_left, options_.value_style);
  } else {
    fields_.frames_taken = "Not available.";
    fields_.frames_left = "Not available.";
  }
  fields_.directory = options_.directory;
}

SettingsValues CMainDlg::CurrentSettings() const {
  const CameraState state = camera_.State();
  SettingsValues values = SettingsValuesOf(state);
  values.camera_port = state.camera_port;
  values.receiver_port_found = receiver_.PortFound();
  values.blank_failed_reads = options_.value_style.readable;
  return values;
}

void CMainDlg::DoDataExchange(Exchange direction) {
  ExchangeText(*this, direction, kIdFieldId, fields_.id);
  ExchangeText(*this, direction, kFramesTakenFieldId, fields_.frames_taken);
  ExchangeText(*this, direction, kBatteryFieldId, fields_.battery);
  ExchangeText(*this, direction, kCameraTypeFieldId, fields_.camera_type);
  ExchangeText(*this, direction, kVersionFieldId, fields_.version);
  ExchangeText(*this, direction, kSerialFieldId, fields_.serial);
  ExchangeText(*this, direction, kMemoryLeftFieldId, fields_.memory_left);
  ExchangeText(*this, direction, kMakerFieldId, fields_.maker);
  ExchangeText(*this, direction, kFocalLengthFieldId, fields_.focal_length);
  ExchangeText(*this, direction, kFramesLeftFieldId, fields_.frames_left);
  ExchangeText(*this, direction, kDirectoryFieldId, fields_.directory, Bytes::kLocal);
  if (auto* prog = FindControl<QCheckBox>(*this, kProgCheckId)) {
    if (direction == Exchange::kPush) {
      prog->setChecked(fields_.prog != 0);
    } else {
      fields_.prog = prog->isChecked() ? 1 : 0;
    }
  }
}

void CMainDlg::OnOK() {
  DoDataExchange(Exchange::kPull);
  accept();
}

int CMainDlg::exec() {
  // QDialog::exec() would make the window application-modal, and the desktop would take it for
  // a modal dialog of some hidden window. Nothing is behind it to block, so it runs its own loop.
  QEventLoop run;
  connect(this, &QDialog::finished, &run, &QEventLoop::quit);
  setResult(0);
  show();
  if (isVisible()) run.exec(QEventLoop::DialogExec);
  return result();
}

void CMainDlg::done(int result) {
  if (DeferCloseForDownload(result)) return;
  QDialog::done(result);
  OnDestroy();
}

void CMainDlg::OnDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  command_tree_.ClearCommandTable();
  receiver_.SignalStop();
}

void CMainDlg::OnSysCommand(int command) {
  if ((command & 0xFFF0) == kAboutBoxCommand) {
    CAboutDlg about(this);
    about.exec();
  } else if (command == kKeysCommand && key_list_) {
    key_list_->ShowDialog();
  } else if (command == CCameraSettingsFeature::kPanelCommand && camera_settings_ != nullptr) {
    camera_settings_->OpenPanel();
  } else {
    DefaultSysCommand(command);
  }
}

void CMainDlg::DefaultSysCommand(int command) {
  if (command == kCloseCommand) close();
}

void CMainDlg::OpenLiveViewWindow() {
  if (!live_view_window_) live_view_window_ = std::make_unique<CLiveViewWindow>();
  live_view_window_->show();
  live_view_window_->raise();
}

void CMainDlg::contextMenuEvent(QContextMenuEvent* event) { system_menu_.exec(event->globalPos()); }

void CMainDlg::OpenMenuFromKeyboard(QPoint at) {
  // In the tree, its own menu (which holds the window's too) for its current item.
  QTreeWidget* const tree = command_tree_.widget();
  if (key_list_ && tree != nullptr && tree->hasFocus() &&
      tree->contextMenuPolicy() == Qt::CustomContextMenu) {
    QTreeWidgetItem* item = tree->currentItem();
    emit tree->customContextMenuRequested(item != nullptr ? tree->visualItemRect(item).center()
                                                          : QPoint(0, 0));
    return;
  }
  system_menu_.exec(at);
}

namespace {

// Return, Enter and Space in the tree activate its current item as a double-click does, as in any
// item view; otherwise Return would reach the default button (Exit) and end the program.
bool IsTreeActivationKey(const QKeyEvent& key) {
  const Qt::KeyboardModifiers others = key.modifiers() & ~Qt::KeypadModifier;
  return others == Qt::NoModifier &&
         (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || key.key() == Qt::Key_Space);
}

}  // namespace

bool CMainDlg::eventFilter(QObject* watched, QEvent* event) {
  QTreeWidget* const tree = command_tree_.widget();
  if (tree != nullptr && watched == tree &&
      (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
      IsTreeActivationKey(*static_cast<QKeyEvent*>(event))) {
    // The override is accepted so that no shortcut takes the key; the press itself learns.
    event->accept();
    if (event->type() == QEvent::KeyPress) command_tree_.OnDblclk();
    return true;
  }
  if (event->type() == QEvent::MouseButtonDblClick &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (tree != nullptr && watched == tree->viewport()) command_tree_.OnDblclk();
  }
  return QDialog::eventFilter(watched, event);  // the tree handles the double-click as well
}

void CMainDlg::Post(std::string command) {
  if (post_command_) post_command_(std::move(command));
}

void CMainDlg::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const bool erase = preview_.NeedsErase(event->region());
  if (isMinimized()) {
    const int icon_w = style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, this);
    const int icon_h = icon_w;
    const QRect icon((width() - icon_w + 1) / 2, (height() - icon_h + 1) / 2, icon_w, icon_h);
    painter.fillRect(icon, palette().brush(QPalette::Window));
    app_icon_.paint(&painter, icon);
    return;
  }
  if (erase) painter.fillRect(rect(), palette().brush(QPalette::Window));
  preview_.Draw(painter, width());
  painter.end();
  QDialog::paintEvent(event);
}

CLedIndicator* CMainDlg::Led(int id) const { return FindControl<CLedIndicator>(*this, id); }

void CMainDlg::BlinkLed(int led_id, uint32_t ms) {
  if (QThread::currentThread() != thread()) {
    if (mailbox_.PostBlink(led_id, ms)) QueueMailDelivery();
    return;
  }
  if (CLedIndicator* led = Led(led_id)) led->Blink(ms);
}

void CMainDlg::EndLearnDialog(LearnDialogHandle dialog, int result) {
  if (QThread::currentThread() != thread()) {
    if (mailbox_.PostLearnEnd(dialog, result)) QueueMailDelivery();
    return;
  }
  if (learn_dialog_ != nullptr && dialog != kNoLearnDialog && dialog == learn_handle_) {
    learn_dialog_->done(result);
  }
}

void CMainDlg::QueueMailDelivery() {
  QMetaObject::invokeMethod(
      this, [this] { DeliverMail(); }, Qt::QueuedConnection);
}

void CMainDlg::DeliverMail() {
  WindowMailbox::Mail mail = mailbox_.Take();
  for (const auto& [led_id, ms] : mail.blinks) BlinkLed(led_id, ms);
  for (const StatusReport& report : mail.reports) ShowStatus(report);
  for (const WindowMailbox::LearnEnd& end : mail.learn_ends) EndLearnDialog(end.dialog, end.result);
  if (mail.refill_settings) ShowCameraSettings();
  if (mail.refresh_counts) ShowCameraCounts();
}

int CMainDlg::RunLearnDialog(LearnDialogHandle* handle) {
  CWaitingDlg dialog(this);
  const LearnDialogHandle mine = ++last_learn_handle_;
  connect(&dialog, &CWaitingDlg::opened, this, [this, &dialog, mine, handle] {
    if (learn_dialog_ != nullptr) return;  // shown again: already published
    learn_dialog_ = &dialog;
    learn_handle_ = mine;
    if (handle != nullptr) *handle = mine;
    receiver_.PublishLearnDialog(mine);
  });
  const int result = dialog.exec();
  learn_dialog_ = nullptr;
  learn_handle_ = kNoLearnDialog;
  return result;
}

// ---- What the command-line options add: the status line and what feeds it, notices, and
// closing while a download runs ----

void CMainDlg::ApplyOptions() {
  if (options_.edit_settings) {
    veltrop::ui::EnableSettingsEditing(*this,
                                       [this](std::string command) { Post(std::move(command)); });
  }
  if (options_.status_line) status_line_ = new CStatusLine(*this);
  if (options_.live_view_window || options_.focus_view) {
    QAction* open = system_menu_.addAction(tr("Live view window"));
    open->setData(-1);  // not a system command
    connect(open, &QAction::triggered, this, [this] { OpenLiveViewWindow(); });
  }
  if (options_.focus_view) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          OpenLiveViewWindow();
          live_view_window_->SetPeaking(true);
          live_view_window_->SetHistogram(true);
        },
        Qt::QueuedConnection);
  }
  if (options_.time_lapse_control) {
    new CTimeLapseControl(*this, [this](std::string command) { Post(std::move(command)); });
  }
  if (options_.menu_button) {
    // In the free place right of "Type:", clear of every other control.
    auto* menu = new QPushButton(tr("&Menu"), this);
    menu->setObjectName(QStringLiteral("menu-button"));
    menu->setGeometry(units_.ToPixels({175, 62, 45, 14}));
    menu->setMenu(&system_menu_);
  }
  if (options_.forget_key) {
    key_list_ = std::make_unique<CKeyList>(
        receiver_, command_tree_, options_.forget_key,
        [this](int command) { OnSysCommand(command); }, *this);
  }
  if (!options_.notice.empty()) ShowNotice(options_.notice);
}

void CMainDlg::ShowNotice(const std::string& text) {
  ShowNotice(text, tr("Veltrop: remembered keys"));
}

void CMainDlg::ShowNotice(const std::string& text, const QString& title) {
  // Once the window's own loop runs, so that the box comes up over the shown window.
  QMetaObject::invokeMethod(
      this,
      [this, text, title] {
        if (notice_ == nullptr) {
          notice_ = new QMessageBox(QMessageBox::Warning, title, QString(), QMessageBox::Ok, this);
          notice_->setAttribute(Qt::WA_DeleteOnClose);
          notice_->setModal(false);
        }
        notice_->setWindowTitle(title);
        notice_->setText(Q(text));
        notice_->show();
      },
      Qt::QueuedConnection);
}

void CMainDlg::ShowStatus(const StatusReport& report) {
  if (QThread::currentThread() != thread()) {
    if (mailbox_.PostStatus(report)) QueueMailDelivery();
    return;
  }
  // A problem goes into a box where the status line is missing or busy with a download.
  if (report.kind == StatusReport::Kind::kNotice &&
      (status_line_ == nullptr || status_line_->download_running())) {
    ShowNotice(report.text);
    return;
  }
  if (status_line_ == nullptr) return;
  switch (report.kind) {
    case StatusReport::Kind::kProgress:
      status_line_->ShowProgress(report.done, report.total, Q(report.text), report.picture);
      if (closing_after_download_) status_line_->ShowStopping();
      break;
    case StatusReport::Kind::kResult:
    case StatusReport::Kind::kNotice:
      status_line_->ShowResult(Q(report.text));
      // A failure is read whole without hovering: what the line cuts goes into a box as well.
      if (report.problem && status_line_->TextIsCut()) {
        ShowNotice(report.text, tr("Veltrop: download"));
      }
      break;
    case StatusReport::Kind::kBrief:
      status_line_->ShowBrief(Q(report.text));
      break;
  }
  if (closing_after_download_ && !status_line_->download_running()) {
    closing_after_download_ = false;
    done(close_result_);
  }
}

void CMainDlg::ShowCameraSettings() {
  if (QThread::currentThread() != thread()) {
    if (mailbox_.PostSettingsRefill()) QueueMailDelivery();
    return;
  }
  // Refilling rather than reselecting: the boxes then follow the same rules as at start-up.
  // Programmatic selections post nothing.
  if (options_.edit_settings && initialised_) {
    FillSettingsBoxes(*this, CurrentSettings());
    ReadOwnImageSize();
  }
}

void CMainDlg::ReadOwnImageSize() {
  // A size the box has a row for reads as that row; only a failed read needs the camera's word.
  if (!options_.camera_image_size || camera_.State().resolution >= 0) return;
  QPointer<CMainDlg> self(this);
  camera_.ReadSettings([self](SettingsSnapshot snapshot) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, snapshot = std::move(snapshot)] {
          if (self) ShowOwnImageSize(*self, snapshot, self->camera_.State().resolution);
        },
        Qt::QueuedConnection);
  });
}

void CMainDlg::ShowCameraCounts() {
  if (QThread::currentThread() != thread()) {
    if (mailbox_.PostCountsRefresh()) QueueMailDelivery();
    return;
  }
  // A camera that is "Not available." has no counts to follow.
  if (!options_.follow_counts || !initialised_ || !camera_.State().connected) return;
  const CameraState state = camera_.State();
  fields_.frames_taken = CountText(state.picture_count, options_.value_style);
  fields_.frames_left = CountText(state.remaining_count, options_.value_style);
  ExchangeText(*this, Exchange::kPush, kFramesTakenFieldId, fields_.frames_taken);
  ExchangeText(*this, Exchange::kPush, kFramesLeftFieldId, fields_.frames_left);
}

bool CMainDlg::DeferCloseForDownload(int result) {
  // Closed again while the download winds down: the window goes now (the program still ends
  // only after the picture being saved).
  if (closing_after_download_) {
    closing_after_download_ = false;
    return false;
  }
  if (status_line_ == nullptr || !status_line_->download_running() || !options_.stop_download) {
    return false;
  }
  closing_after_download_ = true;
  close_result_ = result;
  options_.stop_download();
  status_line_->ShowStopping();
  // Nothing more to start while the download winds down.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child != status_line_) child->setEnabled(false);
  }
  return true;
}

}  // namespace veltrop::ui
