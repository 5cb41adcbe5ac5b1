// ptpip-camera: the simulated PTP/IP camera as a program of its own, for trying libgphoto2 and
// the program by hand (`gphoto2 --port ptpip:127.0.0.5 --camera "PTP/IP Camera" --summary`).
// README.md describes its options and its control commands.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "testing/ptpip/simulated_camera.h"

namespace {

constexpr char kUsage[] =
    "usage: ptpip-camera [--address 127.0.0.N] [--empty] [--scenario FILE] [--fault COMMAND]...\n"
    "Serves a simulated PTP/IP camera on port 15740 of the address (default: a free loopback\n"
    "address), prints \"listening on ADDRESS\", then reads control commands, one a line, from\n"
    "standard input until it ends (or runs until stopped with --no-stdin). Commands: see\n"
    "testing/ptpip/README.md.\n";

// Both cards hold DCIM/100SIMUL/IMG_0001.JPG with different sizes, so a mix-up of cards shows. The
// second picture is 3145851 bytes: 48 full blocks of 64 KiB and an end packet with 123 bytes.
void AddStandardPictures(veltrop::ptpip::SimulatedCamera& camera) {
  camera.AddFile(1, "DCIM/100SIMUL/IMG_0001.JPG", 180 * 1024);
  camera.AddFile(1, "DCIM/100SIMUL/IMG_0002.JPG", 3 * 1024 * 1024 + 123);
  camera.AddFile(1, "DCIM/101SIMUL/IMG_0003.JPG", 42000);
  camera.AddFile(2, "DCIM/100SIMUL/IMG_0001.JPG", 90000);
}

}  // namespace

int main(int argc, char** argv) {
  std::string address, scenario;
  std::vector<std::string> faults;
  bool empty = false, read_stdin = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that needs a value but stands last fails its test below and ends in the usage
    // branch.
    const bool has_value = i + 1 < argc;
    if (arg == "--address" && has_value) {
      address = argv[++i];
    } else if (arg == "--scenario" && has_value) {
      scenario = argv[++i];
    } else if (arg == "--fault" && has_value) {
      faults.emplace_back(argv[++i]);
    } else if (arg == "--empty") {
      empty = true;
    } else if (arg == "--no-stdin") {
      read_stdin = false;
    } else {
      // Help that was asked for goes to stdout with status 0; a wrong option gets the same text on
      // stderr with status 2.
      std::fputs(kUsage, arg == "--help" ? stdout : stderr);
      return arg == "--help" ? 0 : 2;
    }
  }
  veltrop::ptpip::SimulatedCamera camera;
  if (!empty) AddStandardPictures(camera);
  std::vector<std::string> commands;
  if (!scenario.empty()) {
    std::ifstream in(scenario);
    if (!in) {
      std::fprintf(stderr, "ptpip-camera: cannot read %s\n", scenario.c_str());
      return 2;
    }
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line[0] != '#') commands.push_back(line);
    }
  }
  // Faults from the command line run after the scenario's lines, whatever the order of the
  // options, so they can override its settings.
  commands.insert(commands.end(), faults.begin(), faults.end());
  // Runs before Start, so the pictures and faults are in place before the first host can connect.
  // One bad command ends the program; the answers of good ones are dropped.
  for (const std::string& command : commands) {
    std::string error;
    if (!camera.Control(command, &error)) {
      std::fprintf(stderr, "ptpip-camera: %s\n", error.c_str());
      return 2;
    }
  }
  if (!camera.Start(address)) {
    std::fprintf(stderr, "ptpip-camera: cannot listen on %s port 15740\n",
                 address.empty() ? "any loopback address" : address.c_str());
    return 1;
  }
  std::printf("listening on %s\n", camera.address().c_str());
  // Into a pipe stdout is fully buffered, so without the flush a program waiting for this line
  // would not see it yet.
  std::fflush(stdout);
  // The camera is a local of main, so main has to stay here for as long as it should serve.
  if (!read_stdin) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    int signal = 0;
    sigwait(&signals, &signal);
    return 0;
  }
  // Each command gets exactly one line back, "ok" or "error" with the answer after it, flushed at
  // once so that a driving program can work in lockstep. Blank lines and '#' lines get no reply.
  for (std::string line; std::getline(std::cin, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::string answer;
    const bool ok = camera.Control(line, &answer);
    std::printf("%s%s%s\n", ok ? "ok" : "error", answer.empty() ? "" : " ", answer.c_str());
    std::fflush(stdout);
  }
  return 0;
}
