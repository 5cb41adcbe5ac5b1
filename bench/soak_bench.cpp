// The program driven for a set time as a long session drives it, watched from outside: a key
// from lircd every 200 ms (pictures taken with --tether, zooming), a download every minute,
// live view throughout, and lircd going away and coming back every half minute (a receiver
// unplugged and plugged in again). Its memory, open descriptors and threads are read once the
// window is up and at the end: all three must stay flat.
//
// Usage: soak_bench <program> <window_shown.so> <seconds>
// Needs lircd and irsend. Runs in a temporary folder on the simulated camera. Prints:
//   soak: S s, K keys, D downloads, L receiver returns, P pictures saved
//   soak memory: start A KiB, end B KiB, peak C KiB
//   soak open files: start X, end Y
//   soak threads: start X, end Y
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/process_probe.h"
#include "receiver/key_event.h"
#include "receiver/lircd_source.h"
#include "testing/lircd_daemon.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "soak_bench: %s\n", why.c_str());
  std::exit(1);
}

std::string Code(const char* remote, const char* button) {
  return std::string(veltrop::LircdKeyEvent(remote, button).Code());
}

long FilesIn(const fs::path& folder) {
  long n = 0;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::atoi(argv[3]) < 1) {
    Fail("usage: soak_bench <program> <window_shown.so> <seconds >= 1>");
  }
  const std::string program = fs::absolute(argv[1]).string();
  const std::string preload = fs::absolute(argv[2]).string();
  const int seconds = std::atoi(argv[3]);
  if (!veltrop::testkit::LircdDaemon::Installed()) Fail("lircd and irsend are needed");
  veltrop::testkit::TempDir dir("veltrop-soak");
  veltrop::testkit::LircdDaemon lircd;
  if (!lircd.ok()) Fail("lircd did not start");
  const fs::path home = dir.path();
  const fs::path pictures = home / "pictures";
  const fs::path keys = home / "keys.conf";
  const fs::path shown = home / "shown";
  {
    std::ofstream out(keys);
    out << Code("tv", "KEY_1") << " TAKE\n"
        << Code("tv", "KEY_OK") << " ZOOMP\n"
        << Code("dvd", "KEY_OK") << " ZOOMM\n"
        << Code("tv", "KEY_POWER") << " FLUSH\n";
    std::ofstream scenario(home / "scenario");
    scenario << "moving_preview=1\n";
  }
  fs::permissions(keys, fs::perms::owner_read | fs::perms::owner_write);

  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(home.c_str()) != 0) ::_exit(126);
    ::setenv("LD_PRELOAD", preload.c_str(), 1);
    ::setenv("VELTROP_BENCH_SHOWN", shown.c_str(), 1);
    ::setenv("VELTROP_COM1", "/nonexistent/veltrop-com1", 1);
    ::setenv("CAMSIM_SCENARIO", (home / "scenario").c_str(), 1);
    const std::string args[] = {"--remember-keys=" + keys.string(),
                                "--lircd=" + lircd.socket_path(),
                                "--download-dir=" + pictures.string(),
                                "--tether",
                                "--live-view",
                                "--show-progress"};
    std::vector<char*> argv_out = {const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv_out.push_back(const_cast<char*>(arg.c_str()));
    argv_out.push_back(nullptr);
    ::execv(program.c_str(), argv_out.data());
    ::_exit(127);
  }
  if (pid < 0) Fail("cannot fork");
  for (const Clock::time_point give_up = Clock::now() + std::chrono::minutes(2); !fs::exists(shown);
       std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) Fail("the program ended before its window");
    if (Clock::now() > give_up) Fail("no window after two minutes");
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));  // lircd connected, live view running

  const long memory_start = veltrop::bench::ResidentKiB(pid);
  const long files_start = veltrop::bench::OpenFiles(pid);
  const long threads_start = veltrop::bench::Threads(pid);
  long keys_sent = 0;
  long downloads = 0;
  long returns = 0;
  long saved = 0;
  const Clock::time_point start = Clock::now();
  const Clock::time_point end = start + std::chrono::seconds(seconds);
  Clock::time_point next_download = start + std::chrono::seconds(std::min(60, seconds / 2 + 1));
  Clock::time_point next_unplug = start + std::chrono::seconds(std::min(30, seconds / 3 + 1));
  const char* const cycle[][2] = {{"KEY_1", "tv"}, {"KEY_OK", "tv"}, {"KEY_OK", "dvd"}};
  for (long n = 0; Clock::now() < end; ++n) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) Fail("the program ended during the soak");
    const Clock::time_point now = Clock::now();
    if (now >= next_unplug) {
      lircd.Kill();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      if (!lircd.Start()) Fail("lircd did not start again");
      ++returns;
      next_unplug = now + std::chrono::seconds(30);
    } else if (now >= next_download) {
      keys_sent += lircd.Press("KEY_POWER", "tv") ? 1 : 0;
      ++downloads;
      next_download = now + std::chrono::seconds(60);
    } else {
      keys_sent += lircd.Press(cycle[n % 3][0], cycle[n % 3][1]) ? 1 : 0;
    }
    // The pictures saved leave the folder, as a user would take them away.
    const long here = FilesIn(pictures);
    if (here > 100) {
      saved += here;
      std::error_code ignored;
      fs::remove_all(pictures, ignored);
      fs::create_directory(pictures, ignored);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  saved += FilesIn(pictures);
  const long memory_end = veltrop::bench::ResidentKiB(pid);
  const long files_end = veltrop::bench::OpenFiles(pid);
  const long threads_end = veltrop::bench::Threads(pid);
  const long peak = veltrop::bench::PeakResidentKiB(pid);
  ::kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 1000 && ::waitpid(pid, &status, WNOHANG) != pid; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (::kill(pid, 0) == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  std::printf("soak: %d s, %ld keys, %ld downloads, %ld receiver returns, %ld pictures saved\n",
              seconds, keys_sent, downloads, returns, saved);
  std::printf("soak memory: start %ld KiB, end %ld KiB, peak %ld KiB\n", memory_start, memory_end,
              peak);
  std::printf("soak open files: start %ld, end %ld\n", files_start, files_end);
  std::printf("soak threads: start %ld, end %ld\n", threads_start, threads_end);
  return 0;
}
