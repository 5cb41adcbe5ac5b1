// A virtual X server (Xvfb) of a test's own on a free display, and xdotool run against it: for
// tests that need real X key events (XTEST), not offscreen ones.
//
// Belongs to the thread that made it. Xvfb, like every X server, puts its socket and lock file
// under /tmp/.X11-unix and /tmp; nothing else is written.
#ifndef VELTROP_UI_TEST_X_SERVER_H_
#define VELTROP_UI_TEST_X_SERVER_H_

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace veltrop::ui {

class XServer {
 public:
  // Starts Xvfb and waits (at most 20 s) until it serves; ok() tells, error() says why not.
  XServer();
  // Ends the server.
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  bool ok() const { return !display_.empty(); }
  const std::string& error() const { return error_; }
  // ":N", for $DISPLAY.
  const std::string& display() const { return display_; }

  // Runs `xdotool args...` on this display and waits (at most 20 s) for it to end; true when it
  // ended with status 0. Its failure is in error().
  bool Xdotool(const std::vector<std::string>& args);

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string error_;
};

namespace x_server_detail {

inline constexpr auto kLimit = std::chrono::seconds(20);

// Waits for `pid` until `limit`; its wait status, or -1 when it still runs (then it is killed).
inline int WaitFor(pid_t pid, std::chrono::steady_clock::duration limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status;
}

inline pid_t Spawn(const std::vector<std::string>& args, const posix_spawn_file_actions_t* actions,
                   char** env) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), env) != 0) return -1;
  return pid;
}

}  // namespace x_server_detail

inline XServer::XServer() {
  using namespace x_server_detail;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error_ = std::string("pipe: ") + std::strerror(errno);
    return;
  }
  // Xvfb picks a free display and writes its number to fd 3 once it serves.
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_ = Spawn({"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1024x768x24"},
               &actions, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (pid_ < 0) {
    error_ = "Xvfb could not be started (scripts/install-deps installs it)";
    ::close(fds[0]);
    return;
  }
  std::string number;
  const auto end = std::chrono::steady_clock::now() + kLimit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd p{fds[0], POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
      error_ = "Xvfb did not serve within 20 s";
      break;
    }
    char c = 0;
    if (::read(fds[0], &c, 1) != 1) {
      error_ = "Xvfb ended before it served";
      break;
    }
    if (c == '\n') {
      display_ = ":" + number;
      break;
    }
    number += c;
  }
  ::close(fds[0]);
}

inline XServer::~XServer() {
  using x_server_detail::kLimit;
  using x_server_detail::WaitFor;
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    WaitFor(pid_, kLimit);
  }
}

inline bool XServer::Xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> command = {"xdotool"};
  command.insert(command.end(), args.begin(), args.end());
  // This display, whatever the test's own $DISPLAY says.
  std::vector<std::string> env_strings = {"DISPLAY=" + display_};
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) env_strings.emplace_back(*e);
  }
  std::vector<char*> env;
  for (std::string& entry : env_strings) env.push_back(entry.data());
  env.push_back(nullptr);
  using namespace x_server_detail;
  const pid_t pid = Spawn(command, nullptr, env.data());
  if (pid < 0) {
    error_ = "xdotool could not be started (scripts/install-deps installs it)";
    return false;
  }
  const int status = WaitFor(pid, kLimit);
  if (status == -1) {
    error_ = "xdotool did not end within 20 s";
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error_ = "xdotool failed with status " + std::to_string(status);
    return false;
  }
  return true;
}

}  // namespace veltrop::ui

#endif  // VELTROP_UI_TEST_X_SERVER_H_
