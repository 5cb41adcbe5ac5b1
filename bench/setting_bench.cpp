// SET through the library for real cameras, measured on libgphoto2's PTP driver against the
// simulated PTP/IP camera, beside the gphoto2 command-line client on the same camera.
//
// Each round sets f-number to the other of f/5.6 and f/8, so that every set changes the camera:
//   - "SET" as the camera worker runs it: from the command to the camera's answer to its
//     SetDevicePropValue (the read that checks the value is offered, then the set), and the
//     whole command with the read-back that shows the value as the camera took it;
//   - the peer as a process a call: `gphoto2 --set-config f-number=...` from its start to its
//     end (connection and session included);
//   - the peer from its session to the set: `gphoto2 --shell` with many set-config lines, less
//     the same shell with none, a set.
// Each figure is the median of its rounds, beside its spread.
//
// Usage: setting_bench <ptpip-camera> <ptp2 driver folder> <ptpip iolibs folder> <rounds>
// Measures and prints; it fails only when something does not run (a set that does not reach
// the camera, gphoto2 missing), never on a figure.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/rounds.h"
#include "camera/camera.h"
#include "testing/ptpip/camera_process.h"
#include "testing/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using veltrop::bench::Rounds;
using veltrop::bench::SpreadText;
using veltrop::bench::Summarise;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "setting_bench: %s\n", why.c_str());
  std::exit(1);
}

// Runs the shell command `command` and returns its time; fails when it fails.
double TimeShell(const std::string& command) {
  const Clock::time_point start = Clock::now();
  const int status = std::system(command.c_str());
  const double ms = MsSince(start);
  if (status != 0) Fail("failed: " + command);
  return ms;
}

void Print(const char* what, const Rounds& r) {
  std::printf("  %s: median %.2f ms (%s)\n", what, r.median, SpreadText(r, 2).c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) Fail("usage: setting_bench <ptpip-camera> <ptp2 dir> <ptpip iolibs dir> <rounds>");
  const int rounds = std::max(1, std::atoi(argv[4]));
  veltrop::ptpip::CameraProcess camera_process(argv[1], {"--empty"});
  if (!camera_process.ok()) Fail("the simulated PTP/IP camera did not start");
  veltrop::testkit::TempDir dir;
  ::setenv("CAMLIBS", argv[2], 1);
  ::setenv("IOLIBS", argv[3], 1);
  ::setenv("VELTROP_GPHOTO_PORT", camera_process.port().c_str(), 1);
  ::setenv("VELTROP_GPHOTO_MODEL", "PTP/IP Camera", 1);
  ::setenv("VELTROP_GPHOTO_SPOOL", dir.File("spool").c_str(), 1);
  const char* values[] = {"f/5.6", "f/8"};

  std::vector<double> to_set, whole, process, shell;
  {
    veltrop::CCamera camera("Olcamapi_gphoto.dll");
    if (!camera.IsBound() || camera.Connect(160) != 0) Fail("the camera did not connect");
    veltrop::CameraSettings& settings = camera.settings();
    for (int i = 0; i < rounds; ++i) {
      // As CameraSettings::Set sends it: the read that checks the value, then the set.
      const std::string value = values[i % 2];
      Clock::time_point start = Clock::now();
      veltrop::SettingValue current;
      if (settings.Get("f-number", &current) != 0 || !veltrop::Offers(current, value)) {
        Fail("f-number does not offer " + value);
      }
      if (camera.library().SetSetting("f-number", value) != 0) Fail("the camera refused " + value);
      to_set.push_back(MsSince(start));
      start = Clock::now();
      camera.Execute(std::string("SET f-number ") + values[(i + 1) % 2]);
      whole.push_back(MsSince(start));
      if (camera.settings().LastOutcome().kind != veltrop::SettingOutcome::Kind::kSet) {
        Fail("SET f-number did not set it");
      }
    }
  }
  const std::string peer = "gphoto2 --port " + camera_process.port() + " --camera 'PTP/IP Camera' ";
  for (int i = 0; i < rounds; ++i) {
    process.push_back(TimeShell(peer + "--set-config f-number=" + values[i % 2] + " >/dev/null"));
  }
  // The shell: many sets in one session, less the session alone.
  const int sets = std::max(10, rounds);
  std::string script = dir.File("sets");
  std::string none = dir.File("none");
  {
    std::FILE* out = std::fopen(script.c_str(), "w");
    std::FILE* empty = std::fopen(none.c_str(), "w");
    if (out == nullptr || empty == nullptr) Fail("cannot write the shell's input");
    for (int i = 0; i < sets; ++i) std::fprintf(out, "set-config f-number=%s\n", values[i % 2]);
    std::fputs("exit\n", out);
    std::fputs("exit\n", empty);
    std::fclose(out);
    std::fclose(empty);
  }
  const int shell_rounds = std::max(3, rounds / 10);
  for (int i = 0; i < shell_rounds; ++i) {
    const double with = TimeShell(peer + "--shell <" + script + " >/dev/null");
    const double without = TimeShell(peer + "--shell <" + none + " >/dev/null");
    shell.push_back((with - without) / sets);
  }
  const std::string asked = camera_process.Send("count=SetDevicePropValue").value_or("0");
  if (std::stoi(asked) < 2 * rounds + rounds + shell_rounds * sets) {
    Fail("fewer SetDevicePropValue requests reached the camera than were sent: " + asked);
  }

  std::printf("SET f-number, libgphoto2's PTP driver on the simulated PTP/IP camera, %d rounds:\n",
              rounds);
  Print("veltrop, command to SetDevicePropValue answered", Summarise(to_set));
  Print("veltrop, whole SET with its read-back", Summarise(whole));
  Print("peer, gphoto2 --set-config as a process", Summarise(process));
  Print("peer, gphoto2 --shell, from its session to the set", Summarise(shell));
  return 0;
}
