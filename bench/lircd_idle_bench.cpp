// The receiver worker's idle cost with lircd connected and no key pressed: the real lircd (file
// driver, in a temporary folder), the worker waiting on lircd's socket and its stop event.
// Prints one line; measures only.
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "receiver/ir_receiver.h"
#include "receiver/receiver_worker.h"
#include "testing/com_ports.h"
#include "testing/lircd_daemon.h"
#include "testing/recording_main_window.h"

namespace {

// Reads the CPU time of another, still running thread through that thread's own clock. The handle
// is valid only until the thread is joined, so both readings in main come before the join.
double ThreadCpuSeconds(std::thread& thread) {
  clockid_t clock;
  timespec used{};
  if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0) return 0;
  clock_gettime(clock, &used);
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
  if (seconds < 1) {
    std::fprintf(stderr, "usage: %s [seconds >= 1]\n", argv[0]);
    return 2;
  }
  if (!veltrop::testkit::LircdDaemon::Installed()) {
    std::fprintf(stderr, "lircd is not installed (Debian package lirc)\n");
    return 1;
  }
  veltrop::testkit::PointAllComPortsNowhere();
  veltrop::testkit::LircdDaemon lircd;
  if (!lircd.ok()) {
    std::fprintf(stderr, "lircd did not start\n");
    return 1;
  }
  veltrop::CIrReceiver receiver(-1);
  std::atomic<bool> connected{false};
  // The flag is set and never cleared, so it tells that a message containing the word came at some
  // point in the run.
  receiver.UseLircd(lircd.socket_path(), [&connected](const std::string& text) {
    if (text.find("connected") != std::string::npos) connected = true;
  });
  veltrop::testkit::RecordingMainWindow window;
  veltrop::MainWindowRef window_ref;
  window_ref.Set(&window);
  // The worker uses the receiver and the window reference by reference, so it is joined before
  // main returns and destroys them.
  std::thread worker([&] { veltrop::RunReceiverWorker(receiver, window_ref); });
  receiver.StartReceiving();
  std::this_thread::sleep_for(std::chrono::seconds(1));  // connected and settled
  const double before = ThreadCpuSeconds(worker);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  // Taken before the stop is signalled, so the worker's shutdown is not counted; subtracting the
  // first reading leaves out its start and connection.
  const double used = ThreadCpuSeconds(worker) - before;
  receiver.SignalStop();
  worker.join();
  // For example, 0.002 s of CPU time over 10 s prints as 0.020 %.
  std::printf("receiver worker idle with lircd %s (%d s): %.3f %% of one core\n",
              connected.load() ? "connected" : "NOT connected", seconds, used / seconds * 100.0);
  // The figure is printed either way; the exit status marks a run without a connection.
  return connected ? 0 : 1;
}
