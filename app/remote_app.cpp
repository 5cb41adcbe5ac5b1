#include "app/remote_app.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QString>

#include <cstdio>
#include <memory>
#include <set>

#include "app/connect_failure.h"
#include "app/log.h"
#include "app/status_reporter.h"
#include "platform/startup.h"
#include "resources/string_table.h"
#include "routing/worker_threads.h"
#include "ui/main_dlg.h"

namespace veltrop {

const char* const CRemoteApp::kLibraryMessage = "Unable to load Olcamapi.dll";
const char* const CRemoteApp::kConnectMessage = "Can not connect to camera. Exiting.";

CRemoteApp::CRemoteApp()
    : message_box_([](const std::string& text) {
        QMessageBox::warning(nullptr, QStringLiteral("Veltrop"), QString::fromLocal8Bit(text),
                             QMessageBox::Ok);
      }) {}

// Members go in reverse order: the receiver (which stops its worker's event and closes its port)
// before the camera (which resets and unloads the library) before the interface queue.
CRemoteApp::~CRemoteApp() = default;

bool CRemoteApp::InitInstance() {
  if (!platform::InitSocketLayer()) {
    Fail(resources::LoadResourceString(resources::kSocketsFailedStringId));
    return false;
  }
  platform::EnableControlContainer();
  platform::Enable3dControls();

  interface_queue_ = std::make_unique<InterfaceQueue>();
  camera_ = std::make_unique<CCamera>(camera_library_);
  // Probed before the camera checks, so COM1 is reset and greeted even when they fail.
  receiver_ = std::make_unique<CIrReceiver>(1);
  LogReceiverState(*receiver_, 1);
  if (!options_.lircd_socket.empty()) {
    receiver_->UseLircd(options_.lircd_socket, [](const std::string& text) {
      qCInfo(logReceiver).noquote() << QString::fromLocal8Bit(text.c_str());
    });
  }

  if (!camera_->IsBound()) {
    Fail(kLibraryMessage);
    return false;
  }
  if (const int32_t result = camera_->Connect(0); result != 0) {
    const std::string reason = ConnectFailureReason(result);
    if (!reason.empty()) std::fprintf(stderr, "veltrop: %s\n", reason.c_str());
    Fail(ConnectFailureMessage(kConnectMessage, result));
    return false;
  }
  if (options_.download_dir_after_connect) {
    if (const std::string problem = PrepareOptions(options_); !problem.empty()) {
      std::fprintf(stderr, "veltrop: %s\n", problem.c_str());
      Fail(problem);
      return false;
    }
  }
  QApplication::beep();
  if (!options_.download_dir.empty()) camera_->SetDownloadDirectory(options_.download_dir);
  if (options_.remember_keys) LoadKeys();
  RunMainPhase();
  return false;
}

void CRemoteApp::LoadKeys() {
  key_store_ = std::make_unique<KeyStore>(options_.keys_file);
  const LoadedKeys loaded = key_store_->Load();
  receiver_->SetKeyMap(loaded.keys);
  qCInfo(logKeys).noquote() << KeyCount(loaded.keys.size()).c_str() << "loaded from"
                            << QString::fromLocal8Bit(options_.keys_file.c_str())
                            << (loaded.missing ? "(no file yet)" : "");
  key_load_problem_ = DescribeLoadProblems(loaded, options_.keys_file);
  if (!key_load_problem_.empty()) std::fprintf(stderr, "veltrop: %s\n", key_load_problem_.c_str());
  receiver_->SetKeyMapChanged([this](const KeyMap& keys) { SaveKeys(keys); });
}

void CRemoteApp::SaveKeys(const KeyMap& keys) {
  std::string kept;
  const std::string problem = key_store_->Save(keys, &kept);
  if (!problem.empty()) {
    TellKeyProblem("The key just learnt works until Veltrop ends, but it cannot be remembered: " +
                   problem + ".");
    return;
  }
  qCInfo(logKeys).noquote() << KeyCount(keys.size()).c_str() << "saved to"
                            << QString::fromLocal8Bit(key_store_->path().c_str());
  if (!kept.empty()) TellKeyProblem("The damaged key file was kept as " + kept + ".");
}

void CRemoteApp::TellKeyProblem(const std::string& text) {
  std::fprintf(stderr, "veltrop: %s\n", text.c_str());
  StatusReport report;
  report.kind = StatusReport::Kind::kNotice;
  report.text = text;
  main_window_.ShowStatus(report);
}

void CRemoteApp::Fail(const std::string& text) {
  start_up_failed_ = true;
  message_box_(text);
}

void CRemoteApp::RunMainPhase() {
  CCamera& camera = *camera_;
  CIrReceiver& receiver = *receiver_;
  InterfaceQueue& interface_queue = *interface_queue_;

  ui::CMainDlg window(camera, receiver, [&interface_queue](std::string command) {
    interface_queue.Push(std::move(command));
  });
  if (options_.show_progress) {
    window.AddStatusLine();
    window.SetStopDownload([&camera] { camera.SignalStop(); });
  }
  if (options_.remember_keys) {
    std::set<std::string> bound;
    for (const auto& [key, command] : receiver.KeyMapSnapshot()) bound.insert(command);
    window.SetBoundCommands(std::move(bound));
    if (!key_load_problem_.empty()) window.ShowNotice(key_load_problem_);
  }
  main_window_.Set(&window);
  // The camera's work is told only when an option asks for it.
  std::unique_ptr<CStatusReporter> reporter;
  if (options_.show_progress || options_.verbose) {
    const std::string folder = options_.download_dir.empty()
                                   ? QDir::currentPath().toLocal8Bit().toStdString()
                                   : options_.download_dir;
    reporter =
        std::make_unique<CStatusReporter>(camera, main_window_, folder, options_.show_progress);
    camera.SetObserver(reporter.get());
  }

  WorkerThreads workers(interface_queue, receiver, camera, main_window_);
  camera.SignalStart();

  if (main_window_hook_) {
    QMetaObject::invokeMethod(
        &window, [this, &window] { main_window_hook_(window); }, Qt::QueuedConnection);
  }
  // The window's end clears its command table and stops the receiver worker.
  window.exec();

  // A command already begun finishes, queued ones are dropped.
  workers.Stop();
  // No worker runs any more: nothing can reach the window through the reference.
  main_window_.Set(nullptr);
  camera.SetObserver(nullptr);
}

}  // namespace veltrop
