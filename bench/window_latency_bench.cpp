// How quickly the main window answers while the camera is busy: clicks on "Take pic", "Take
// preview" and "Download all now", and the window's own timers, first with the camera idle and
// then during a download from a slow camera (every picture takes the simulated camera
// kSlowFileMs to send, under the camera layer's library lock, as a real transfer does).
//
// A click's latency runs from the click until the window's event loop runs again (the click's
// handler has returned and a queued event has been delivered); a timer's lateness is how much
// after its 50 ms a single-shot timer started just after the click fires. Printed: median, p99
// and the largest, idle beside busy. Measures only; nothing passes or fails on a figure.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/camera_link_adapter.h"
#include "app/receiver_link_adapter.h"
#include "camera/camera.h"
#include "camsim/camsim.h"
#include "receiver/ir_receiver.h"
#include "ui/control_ids.h"
#include "ui/dialog_builder.h"
#include "ui/main_dlg.h"

namespace {

using namespace veltrop;

constexpr int kClicks = 150;
constexpr int kPictures = 80;
constexpr uint32_t kSlowFileMs = 150;
constexpr int kTimerMs = 50;

struct Figures {
  std::vector<double> clicks_ms;
  std::vector<double> timers_ms;
};

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, static_cast<size_t>(p * (values.size() - 1) + 0.5));
  return values[at];
}

// Runs the camera worker's loop: every command posted is executed in order, until the stop.
std::thread CameraWorker(CCamera& camera) {
  return std::thread([&camera] {
    camera.queue().WaitForStart();
    while (!camera.queue().StopSignalled()) {
      while (std::optional<std::string> command = camera.queue().TakeCommand()) {
        if (camera.queue().StopSignalled()) break;
        camera.Execute(std::move(*command));
      }
      if (!camera.queue().StopSignalled()) camera.queue().WaitForCommand();
    }
  });
}

Figures Measure(ui::CMainDlg& window) {
  const int buttons[] = {ui::kTakePicButtonId, ui::kTakePreviewButtonId, ui::kDownloadButtonId};
  Figures figures;
  QElapsedTimer clock;
  clock.start();
  for (int i = 0; i < kClicks; ++i) {
    auto* button = ui::FindControl<QPushButton>(window, buttons[i % 3]);
    const qint64 start = clock.nsecsElapsed();
    QTest::mouseClick(button, Qt::LeftButton);
    qint64 answered = -1;
    QMetaObject::invokeMethod(
        &window, [&] { answered = clock.nsecsElapsed(); }, Qt::QueuedConnection);
    qint64 fired = -1;
    const qint64 timer_start = clock.nsecsElapsed();
    QTimer::singleShot(kTimerMs, Qt::PreciseTimer, &window, [&] { fired = clock.nsecsElapsed(); });
    while (answered < 0 || fired < 0)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    figures.clicks_ms.push_back(static_cast<double>(answered - start) / 1e6);
    figures.timers_ms.push_back(static_cast<double>(fired - timer_start) / 1e6 - kTimerMs);
  }
  return figures;
}

void Print(const char* what, const std::vector<double>& idle, const std::vector<double>& busy) {
  std::printf("%-26s %8.2f %8.2f %8.2f   %8.2f %8.2f %8.2f\n", what, Percentile(idle, 0.5),
              Percentile(idle, 0.99), Percentile(idle, 1.0), Percentile(busy, 0.5),
              Percentile(busy, 0.99), Percentile(busy, 1.0));
}

void FillCard() {
  camsim::ClearPictures();
  for (int i = 0; i < kPictures; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "P%04d.BMP", i + 1);
    camsim::AddPicture(name, std::vector<uint8_t>(64 * 1024, static_cast<uint8_t>(i)));
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  camsim::Reset();
  FillCard();
  const std::string folder = QDir::tempPath().toStdString() + "/veltrop-window-latency-XXXXXX";
  std::vector<char> pattern(folder.begin(), folder.end());
  pattern.push_back('\0');
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const std::string dir = pattern.data();

  CCamera camera;
  if (camera.Connect(CCamera::kUsbPort) != 0) return 1;
  camera.SetDownloadDirectory(dir + "/");
  CIrReceiver receiver(9);  // no port is tried
  // The window sees them as the program's does.
  CCameraLinkAdapter camera_link(camera);
  CReceiverLinkAdapter receiver_link(receiver);
  ui::CMainDlg window(camera_link, receiver_link, [&camera](std::string command) {
    // Only the first download runs; the later clicks' "FLUSH" would find an empty card.
    camera.Enqueue(std::move(command));
  });
  window.show();
  std::thread worker = CameraWorker(camera);
  camera.SignalStart();

  const Figures idle = Measure(window);
  // Let the idle phase's commands finish, then start the slow download.
  while (camera.queue().QueuedCommands() != 0) QTest::qWait(20);
  QTest::qWait(200);
  FillCard();  // the idle phase's downloads cleared it
  camsim::ClearCalls();
  camsim::SetDelay("get_picture_file", kSlowFileMs);
  camera.Enqueue("FLUSH");
  QTest::qWait(100);  // the download is under way
  const Figures busy = Measure(window);
  // The card is erased only at the download's end.
  bool download_ran_throughout = true;
  for (const camsim::Call& call : camsim::Calls()) {
    if (call.op == "erase_all") download_ran_throughout = false;
  }

  std::printf("Window latency, %d clicks rotating over the three buttons (ms)\n", kClicks);
  std::printf("%-26s %8s %8s %8s   %8s %8s %8s\n", "", "idle p50", "p99", "max", "busy p50", "p99",
              "max");
  Print("click answered", idle.clicks_ms, busy.clicks_ms);
  Print("50 ms timer, late by", idle.timers_ms, busy.timers_ms);
  std::printf("busy: during a download of %d pictures at %u ms each%s\n", kPictures, kSlowFileMs,
              download_ran_throughout ? "" : " (it ended before the clicks did)");

  camera.SignalStop();
  worker.join();
  std::filesystem::remove_all(dir);
  return 0;
}
