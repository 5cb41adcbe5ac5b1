#include "app/remote_app.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>

#include "app/camera_link_adapter.h"
#include "app/connect_failure.h"
#include "app/desktop_notifier.h"
#include "app/key_source_status.h"
#include "app/log.h"
#include "app/receiver_link_adapter.h"
#include "app/setting_keys.h"
#include "app/settings_reader.h"
#include "app/signal_watch.h"
#include "app/start_settings.h"
#include "app/status_reporter.h"
#include "app/web_remote.h"
#include "camera/name_pattern.h"
#include "platform/dynamic_library.h"
#include "platform/startup.h"
#include "resources/string_table.h"
#include "routing/live_view.h"
#include "routing/worker_threads.h"
#include "ui/main_dlg.h"
#include "ui/shown_watch.h"

namespace veltrop {
const char* const CRemoteApp::kLibraryMessage =
    QT_TRANSLATE_NOOP("CRemoteApp", "Unable to load Olcamapi.dll");
const char* const CRemoteApp::kConnectMessage =
    QT_TRANSLATE_NOOP("CRemoteApp", "Can not connect to camera. Exiting.");

CRemoteApp::CRemoteApp()
    : message_box_([](const std::string& text) {
        // A text of ours has its translation looked up; any other is shown as it is.
        const QString translated = QCoreApplication::translate("CRemoteApp", text.c_str());
        QMessageBox::warning(nullptr, QCoreApplication::translate("DialogTemplate", "Veltrop"),
                             translated == QString::fromUtf8(text.c_str())
                                 ? QString::fromLocal8Bit(text)
                                 : translated,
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
  receiver_->SetPortNews(
      [](const std::string& text) { qCInfo(logReceiver).noquote() << text.c_str(); });
  port_problem_ = PortProblem(*receiver_, 1);
  key_sources_ = std::make_unique<CKeySourceStatus>(main_window_, options_.show_progress);
  if (!options_.lircd_socket.empty()) {
    receiver_->UseLircd(options_.lircd_socket, [this](const std::string& text) {
      qCInfo(logReceiver).noquote() << QString::fromLocal8Bit(text.c_str());
      key_sources_->OnLircdNews(text);
    });
  }

  if (!camera_->IsBound()) {
    const std::string reason = LibraryFailureReason(std::getenv(platform::kCameraKindVariable));
    if (!reason.empty()) std::fprintf(stderr, "veltrop: %s\n", reason.c_str());
    Fail(reason.empty() ? std::string(kLibraryMessage)
                        : std::string(kLibraryMessage) + "\n\n" + reason);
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
  if (!options_.set_settings.empty() || options_.list_settings) {
    if (!StartSettings()) return false;
    if (options_.list_settings) return false;  // listed: the run ends here, well
  }
  QApplication::beep();
  if (!options_.download_dir.empty()) camera_->SetDownloadDirectory(options_.download_dir);
  if (!options_.name_pattern.empty()) {
    NamePattern::Error unused;  // checked with the command line
    camera_->downloader().SetNamePattern(NamePattern::Parse(options_.name_pattern, unused));
  }
  // A camera that is "Not available." has no pictures to watch for.
  if (options_.tether && camera_->State().connected != 0) camera_->tethering().Set(true);
  // Tethering and the desktop: "Take pic" need not wait for a whole download.
  if (options_.tether) camera_->SetCommandsBetweenPictures(true);
  if (options_.remember_keys) LoadKeys();
  RunMainPhase();
  return false;
}

bool CRemoteApp::StartSettings() {
  if (const std::string problem = ApplyStartSettings(camera_->settings(), options_.set_settings);
      !problem.empty()) {
    std::fprintf(stderr, "veltrop: %s", problem.c_str());
    start_up_failed_ = true;
    return false;
  }
  if (!options_.list_settings) return true;
  std::string listing;
  if (const std::string problem = ListStartSettings(camera_->settings(), &listing);
      !problem.empty()) {
    std::fprintf(stderr, "veltrop: %s", problem.c_str());
    start_up_failed_ = true;
    return false;
  }
  std::fputs(listing.c_str(), stdout);
  std::fflush(stdout);
  return true;
}

void CRemoteApp::LoadKeys() {
  key_store_ = std::make_unique<KeyStore>(options_.keys_file);
  LoadedKeys loaded = key_store_->Load();
  qCInfo(logKeys).noquote() << KeyCount(loaded.keys.size()).c_str() << "loaded from"
                            << QString::fromLocal8Bit(options_.keys_file.c_str())
                            << (loaded.missing ? "(no file yet)" : "");
  key_load_problem_ = DescribeLoadProblems(loaded, options_.keys_file);
  receiver_->SetKeyMap(std::move(loaded.keys));
  receiver_->SetKeyNames(std::move(loaded.names));
  if (!key_load_problem_.empty()) std::fprintf(stderr, "veltrop: %s\n", key_load_problem_.c_str());
  // SET and STEP bindings load whatever the camera offers; what they cannot change is told once.
  if (const std::string settings =
          DescribeSettingKeys(receiver_->KeyMapSnapshot(), camera_->settings());
      !settings.empty()) {
    std::fprintf(stderr, "veltrop: %s", settings.c_str());
    key_load_problem_ += (key_load_problem_.empty() ? "" : "\n") + settings;
    key_load_problem_.pop_back();  // the last line's end
  }
  key_saver_ = std::make_unique<CKeySaver>([this](unsigned changes) { WriteKeys(changes); });
  receiver_->SetKeyMapChanged([this](const KeyMap&) { SaveKeys(kLearnt); });
}

bool CRemoteApp::ForgetKey(const std::string& code) {
  if (!receiver_->ForgetKey(code)) return false;
  qCInfo(logKeys).noquote() << "forgot key" << code.c_str();
  SaveKeys(kForgotten);
  return true;
}

void CRemoteApp::SaveKeys(KeyChange change) {
  if (key_saver_) key_saver_->Request(change);
}

void CRemoteApp::WriteKeys(unsigned changes) {
  platform::MutexLock saving(save_lock_);
  // The map as it is now, not as it was when the change was made: of two saves that overtake
  // each other, the later one still writes the latest map.
  const auto [keys, names] = receiver_->KeysWithNames();
  SaveReport saved;
  const std::string problem = key_store_->Save(keys, names, &saved);
  if (!problem.empty()) {
    if ((changes & kLearnt) != 0) {
      TellKeyProblem("The key just learnt works until Veltrop ends, but it cannot be remembered: " +
                     problem + ".");
    }
    if ((changes & kForgotten) != 0) {
      TellKeyProblem(
          "The key is forgotten until Veltrop ends, but the key file cannot be changed: " +
          problem + ".");
    }
    return;
  }
  for (const std::string& leftover : saved.removed) {
    qCInfo(logKeys).noquote() << "removed" << QString::fromLocal8Bit(leftover.c_str())
                              << "left over from a save that did not finish";
  }
  qCInfo(logKeys).noquote() << KeyCount(saved.saved.size()).c_str() << "saved to"
                            << QString::fromLocal8Bit(key_store_->path().c_str());
  if (!saved.kept_as.empty()) {
    TellKeyProblem("The damaged key file was kept as " + saved.kept_as + ".");
  }
}

void CRemoteApp::TellKeyProblem(const std::string& text) {
  std::fprintf(stderr, "veltrop: %s\n", text.c_str());
  StatusReport report;
  report.kind = StatusReport::Kind::kNotice;
  report.text = text;
  main_window_.ShowStatus(report);
}

void CRemoteApp::TellNoPreview(int32_t result) {
  const std::string text = QCoreApplication::translate(
                               "CRemoteApp", "The camera gives no preview: live view has stopped.")
                               .toLocal8Bit()
                               .toStdString();
  std::fprintf(stderr, "veltrop: %s\n", text.c_str());
  qCInfo(logCommand).noquote() << "live view: the camera's preview answered" << result;
  StatusReport report;
  report.kind = StatusReport::Kind::kResult;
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

  ui::WindowOptions window_options;
  if (options_.readable_values) {
    // The library says in what unit it tells the memory left (the one for real cameras: KiB).
    window_options.value_style = {.readable = true,
                                  .memory_in_kib = camera.library().MemoryLeftUnit() == 1024};
  }
  window_options.edit_settings = options_.edit_settings;
  window_options.time_lapse_control = options_.desktop;
  window_options.live_view_window = options_.live_view;
  window_options.focus_view = options_.focus_view;
  window_options.menu_button = options_.desktop;
  window_options.camera_image_size = options_.readable_values || options_.edit_settings;
  window_options.directory = options_.download_dir;  // only where an option names the folder
  if (options_.show_progress) {
    window_options.status_line = true;
    window_options.follow_counts = true;
    window_options.stop_download = [&camera] {
      camera.SignalStop();
      camera.CancelLibraryCall();  // the picture in transfer is not waited for
    };
  }
  if (options_.remember_keys) {
    for (const auto& [key, command] : receiver.KeyMapSnapshot()) {
      window_options.bound_commands.insert(command);
    }
    window_options.forget_key = [this](const std::string& code) { return ForgetKey(code); };
    window_options.notice = key_load_problem_;
  }
  // --web-remote: listening before the window opens, so a port in use fails the start.
  std::unique_ptr<CWebRemote> web_remote;
  if (options_.web_remote) {
    web_remote = std::make_unique<CWebRemote>(
        camera,
        [&interface_queue](std::string command) { interface_queue.Push(std::move(command)); },
        options_.live_view);
    if (const std::string problem = web_remote->Start(options_.web_remote_address);
        !problem.empty()) {
      std::fprintf(stderr, "veltrop: %s\n", problem.c_str());
      Fail(problem);
      return;
    }
  }
  // The settings panel learns the outcome of each SET and STEP as the camera took it.
  CSettingsWatch settings_watch(camera);
  if (options_.edit_settings) camera.listeners().Add(&settings_watch);
  CCameraLinkAdapter camera_adapter(camera, &settings_watch);
  ui::CameraLink* camera_link = &camera_adapter;
  std::unique_ptr<ui::CameraLink> web_camera_link;
  if (web_remote) {
    web_camera_link = web_remote->WrapCameraLink(camera_adapter);
    camera_link = web_camera_link.get();
  }
  CReceiverLinkAdapter receiver_link(receiver);
  ui::CMainDlg window(
      *camera_link, receiver_link,
      [&interface_queue](std::string command) { interface_queue.Push(std::move(command)); },
      std::move(window_options));
  main_window_.Set(&window);
  key_sources_->Start(port_problem_, !options_.lircd_socket.empty());
  // An edited setting is read back before its outcome is told: the reader is the first
  // listener, so its read-back job goes before the reporter's outcome.
  std::unique_ptr<CSettingsReader> settings_reader;
  if (options_.edit_settings) {
    settings_reader = std::make_unique<CSettingsReader>(camera, main_window_);
    camera.listeners().Add(settings_reader.get());
  }
  // The camera's work is told only when an option asks for it.
  std::unique_ptr<CStatusReporter> reporter;
  if (options_.show_progress || options_.verbose) {
    const std::string folder = options_.download_dir.empty()
                                   ? QDir::currentPath().toLocal8Bit().toStdString()
                                   : options_.download_dir;
    reporter =
        std::make_unique<CStatusReporter>(camera, main_window_, folder, options_.show_progress);
    camera.listeners().Add(reporter.get());
  }
  std::unique_ptr<CDesktopNotifier> notifier;
  if (options_.notify) {
    notifier = std::make_unique<CDesktopNotifier>([&window] { return window.isActiveWindow(); });
    camera.listeners().Add(notifier.get());
  }

  // Live view takes frames while the window is on screen. The watch goes before the live view
  // it feeds (and before the window, whose end it would otherwise still report).
  std::unique_ptr<LiveView> live_view;
  std::unique_ptr<ui::CShownWatch> shown_watch;
  if (options_.live_view) {
    live_view = std::make_unique<LiveView>(camera.calls(), camera.queue(),
                                           [this](int32_t result) { TellNoPreview(result); });
    camera.scheduler().Add(*live_view);
    shown_watch = std::make_unique<ui::CShownWatch>(
        window, [view = live_view.get()](bool shown) { view->SetWindowShown(shown); });
  }

  if (web_remote) {
    for (CameraObserver* listener : web_remote->listeners()) camera.listeners().Add(listener);
    web_remote->ShowBeside(window);
  }

  WorkerThreads workers(interface_queue, receiver, camera, main_window_);
  camera.SignalStart();

  if (main_window_hook_) {
    QMetaObject::invokeMethod(
        &window, [this, &window] { main_window_hook_(window); }, Qt::QueuedConnection);
  }
  // Ended from outside (a logout, a service stop, Ctrl+C): as if the window were closed.
  CSignalWatch signal_watch([&window](int signal) {
    qCInfo(logCommand).noquote() << SignalName(signal) << "received: closing the window";
    CloseWindowAndItsDialogs(window);
  });
  // The window's end clears its command table and stops the receiver worker.
  window.exec();

  // A command already begun finishes, queued ones are dropped.
  workers.Stop();
  // The last change to the keys is saved (or its failure told) before the program ends.
  if (key_saver_) key_saver_->Finish();
  // No worker runs any more: nothing can reach the window through the reference.
  main_window_.Set(nullptr);
  // A bracket cut short by the end leaves the camera's setting as it found it.
  camera.bracket().Abandon();
  if (live_view) camera.scheduler().Remove(*live_view);
  if (notifier) camera.listeners().Remove(notifier.get());
  if (reporter) camera.listeners().Remove(reporter.get());
  if (settings_reader) camera.listeners().Remove(settings_reader.get());
  if (web_remote) {
    for (CameraObserver* listener : web_remote->listeners()) camera.listeners().Remove(listener);
    web_remote->Finish();
  }
  camera.listeners().Remove(&settings_watch);
}

}  // namespace veltrop
