/*
 * Runs lircd as a child process and drives it from outside: Start launches it and polls its socket
 * until a connection succeeds, Press runs irsend against that socket, and Kill ends and reaps it.
 * They share pid_, which is above zero while there is a daemon to reap and -1 otherwise. The
 * folder and its files are made once, by the constructor, so Start can follow Kill repeatedly.
 */
#include "testing/lircd_daemon.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace veltrop::testkit {
namespace {

constexpr char kLircd[] = "/usr/sbin/lircd";
constexpr char kIrsend[] = "/usr/bin/irsend";

// Two small NEC-style remotes; the codes only need to be distinct.
constexpr char kRemotes[] = R"(begin remote
  name tv
  bits 16
  flags SPACE_ENC|CONST_LENGTH
  header 9000 4500
  one 560 1690
  zero 560 560
  ptrail 560
  pre_data_bits 16
  pre_data 0x20DF
  gap 108000
  begin codes
    KEY_POWER 0x10EF
    KEY_OK 0x22DD
    KEY_1 0x8877
  end codes
end remote
begin remote
  name dvd
  bits 16
  flags SPACE_ENC|CONST_LENGTH
  header 9000 4500
  one 560 1690
  zero 560 560
  ptrail 560
  pre_data_bits 16
  pre_data 0x4FB0
  gap 108000
  begin codes
    KEY_POWER 0x00FF
    KEY_OK 0x807F
    KEY_1 0x40BF
  end codes
end remote
)";

// Returns the pid, which the caller must reap, or -1 when the program could not be started. The
// argument strings only have to last until posix_spawn returns, since the new process has its own
// copy.
pid_t Spawn(const std::vector<std::string>& arguments, bool quiet) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// A socket file alone proves nothing, as it outlives a killed daemon; only a successful connection
// shows that lircd listens.
bool Connectable(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The zeroed address and the spare last byte keep the path terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

bool LircdDaemon::Installed() {
  return ::access(kLircd, X_OK) == 0 && ::access(kIrsend, X_OK) == 0;
}

LircdDaemon::LircdDaemon() {
  if (!temp_.ok()) return;
  dir_ = temp_.path();
  socket_ = dir_ + "/lircd";
  std::ofstream(dir_ + "/remotes.conf") << kRemotes;
  std::ofstream(dir_ + "/device");  // the file driver's (empty) input
  Start();
}

LircdDaemon::~LircdDaemon() { Kill(); }

bool LircdDaemon::Start() {
  // A daemon already running is left alone and counts as success; without a folder there is
  // nothing to start.
  if (pid_ > 0 || dir_.empty()) return pid_ > 0;
  ::unlink(socket_.c_str());
  pid_ = Spawn(
      {kLircd, "--nodaemon", "--allow-simulate", "--driver=file", "--device=" + dir_ + "/device",
       "--output=" + socket_, "--pidfile=" + dir_ + "/lircd.pid",
       "--logfile=" + dir_ + "/lircd.log", dir_ + "/remotes.conf"},
      /*quiet=*/true);
  if (pid_ <= 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (Connectable(socket_)) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) break;  // it gave up
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Kill();
  return false;
}

void LircdDaemon::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  // From here ok() is false and a second Kill does nothing.
  pid_ = -1;
}

// Waits for irsend to end and takes its exit status as the result. The repeat count goes out as
// two hex digits of its low byte: 10 becomes "0a" and 256 becomes "00".
bool LircdDaemon::Press(const std::string& button, const std::string& remote, int repeat) {
  char repeat_text[8];
  std::snprintf(repeat_text, sizeof repeat_text, "%02x", repeat & 0xFF);
  const pid_t pid =
      Spawn({kIrsend, "-d", socket_, "SIMULATE",
             "0000000000000000 " + std::string(repeat_text) + " " + button + " " + remote},
            /*quiet=*/true);
  if (pid <= 0) return false;
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace veltrop::testkit
