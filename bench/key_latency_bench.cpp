// Key latency and idle cost of the workers, measured in-process.
//
// Key latency: from the moment the last byte of a key frame has been written to the simulated
// receiver's pseudo-terminal until the bound command's first camera-library call (the colour
// balance read that starts every command) is seen. Idle cost: CPU time of the receiver worker,
// the camera worker and the forwarder over a stretch with no keys and no commands.
//
// Usage: key_latency_bench [keys] [idle seconds] [--live-view]
// With --live-view the camera worker takes live-view frames (the simulated camera's preview, as
// fast as it gives them and at most 15 a second) between the keys' commands, the window counted
// as shown; the idle figure is then that of the workers with live view running.
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "camera/camera.h"
#include "camsim/camsim.h"
#include "receiver/ir_receiver.h"
#include "routing/interface_queue.h"
#include "routing/live_view.h"
#include "routing/worker_threads.h"
#include "testing/com_ports.h"
#include "testing/recording_main_window.h"
#include "testing/simulated_receiver.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace veltrop;

size_t ColorBalanceReads() {
  size_t n = 0;
  for (const camsim::Call& call : camsim::Calls()) n += call.op == "get_color_bal" ? 1 : 0;
  return n;
}

double ThreadCpuSeconds(std::thread& thread) {
  clockid_t clock;
  if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0) return -1;
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  size_t index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

}  // namespace

int main(int argc, char** argv) {
  const int keys = argc > 1 ? std::atoi(argv[1]) : 200;
  const int idle_seconds = argc > 2 ? std::atoi(argv[2]) : 5;
  const bool live = argc > 3 && std::string(argv[3]) == "--live-view";
  if (keys < 1 || idle_seconds < 1 || (argc > 3 && !live)) {
    std::fprintf(stderr, "usage: %s [keys >= 1] [idle seconds >= 1] [--live-view]\n", argv[0]);
    return 2;
  }

  testkit::PointAllComPortsNowhere();
  testkit::SimulatedReceiver remote;
  if (!remote.ok()) {
    std::fprintf(stderr, "no pseudo-terminal\n");
    return 1;
  }
  testkit::PointComPort(1, remote.device_path());
  camsim::Reset();
  InterfaceQueue interface_queue;
  CIrReceiver receiver(1);
  CCamera camera;
  if (receiver.PortFound() != 1 || !camera.IsBound()) {
    std::fprintf(stderr, "receiver or camera missing\n");
    return 1;
  }
  // "ZOOM 100" makes one cheap library call after the colour balance read.
  receiver.SetKeyMap({{"040302410000", "ZOOM 100"}});

  testkit::RecordingMainWindow window;
  MainWindowRef window_ref;
  window_ref.Set(&window);
  // The frames' bytes go nowhere: what is measured is the camera worker's time.
  camera.SetPreviewSink([](std::vector<uint8_t>) {});
  LiveView live_view(camera.calls(), camera.queue(), nullptr);
  if (live) camera.scheduler().Add(live_view);
  WorkerThreads workers(interface_queue, receiver, camera, window_ref);
  if (live) live_view.SetWindowShown(true);
  camera.SignalStart();
  receiver.StartReceiving();
  const auto workers_cpu_seconds = [&workers] {
    return ThreadCpuSeconds(workers.receiver_worker()) + ThreadCpuSeconds(workers.camera_worker()) +
           ThreadCpuSeconds(workers.forwarder());
  };

  // Idle first: nothing arrives.
  const double cpu_before = workers_cpu_seconds();
  std::this_thread::sleep_for(std::chrono::seconds(idle_seconds));
  const double cpu_after = workers_cpu_seconds();
  const double idle_percent = (cpu_after - cpu_before) / idle_seconds * 100.0;

  std::vector<double> latencies_ms;
  for (int i = 0; i < keys; ++i) {
    camsim::ClearCalls();
    // Spread the keys over the forwarder's pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(7 + (i * 13) % 50));
    remote.SendFrame({0x01, 0x02, 0x03, 0x04, 0, 0});
    const auto sent = Clock::now();
    while (ColorBalanceReads() == 0) {
      if (Clock::now() - sent > std::chrono::seconds(5)) {
        std::fprintf(stderr, "key %d was not executed\n", i);
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    latencies_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
  }

  workers.Stop();
  if (live) camera.scheduler().Remove(live_view);

  camera.SetPreviewSink(nullptr);
  std::printf("key latency%s over %d keys: p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
              live ? " with live view" : "", keys, Percentile(latencies_ms, 0.50),
              Percentile(latencies_ms, 0.99),
              *std::max_element(latencies_ms.begin(), latencies_ms.end()));
  std::printf("idle CPU of the three workers%s over %d s: %.3f %% of one core\n",
              live ? " with live view" : "", idle_seconds, idle_percent);
  return 0;
}
