/*
 * Runs a program as a child process and lets a test steer and observe it through files. ProgramRun
 * assembles environment and arguments, forks, sends the child's output to files and later reaps
 * it. DriverClient appends commands to one file and polls a second one for numbered replies, while
 * the call log functions parse a log into records and search them. Waits with a deadline poll at a
 * fixed interval against a steady clock, so a change of the wall clock does not stretch them.
 */
#include "tests/e2e_support.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace veltrop::e2e {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kPollInterval{20};

}  // namespace

std::string ReadFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string, so callers can poll for one that does
  // not exist yet.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::string BinDir() { return VELTROP_E2E_BIN_DIR; }
std::string DriverLibrary() { return VELTROP_E2E_DRIVER; }

std::string DefaultPreload() {
  // A sanitizer runtime has to come first in the preload list, before the driver.
  const std::string first = VELTROP_E2E_PRELOAD_FIRST;
  return first.empty() ? DriverLibrary() : first + ":" + DriverLibrary();
}

ProgramRun::ProgramRun(const std::string& program, const std::string& work_dir,
                       const std::string& output_dir,
                       const std::map<std::string, std::optional<std::string>>& env,
                       const std::vector<std::string>& args) {
  // Filled in layers, the later winning: inherited environment, the defaults, then `env`. An
  // LD_PRELOAD in `env` therefore replaces the default whole and must name the driver itself.
  std::map<std::string, std::optional<std::string>> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  vars["QT_QPA_PLATFORM"] = "offscreen";
  for (int n = 1; n <= 4; ++n) {
    vars["VELTROP_COM" + std::to_string(n)] = "/nonexistent/veltrop-com" + std::to_string(n);
  }
  vars["LD_PRELOAD"] = DefaultPreload();
  for (const auto& [name, value] : env) vars[name] = value;

  std::vector<std::string> entries;
  for (const auto& [name, value] : vars) {
    // A nullopt stays in the map until here so that it displaces the inherited value; only now is
    // the variable left out.
    if (value) entries.push_back(name + "=" + *value);
  }
  std::vector<char*> envp;
  // These pointers lead into the strings of `entries`, which must not change before the exec. Both
  // arrays are built ahead of the fork because building them allocates.
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  stderr_path_ = output_dir + "/stderr";
  const std::string stdout_path = output_dir + "/stdout";
  // Only async-signal-safe calls between fork and exec: the test has threads.
  pid_ = ::fork();
  if (pid_ == 0) {
    const int out = ::open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The chdir comes after the opens, so a relative `output_dir` is resolved against the test's
    // directory, but a relative program path against `work_dir`. A failure here shows up as exit
    // status 126, a failed exec as 127; started() is true in both cases.
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(work_dir.c_str()) != 0) {
      ::_exit(126);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
}

ProgramRun::~ProgramRun() {
  // Once `status_` is set the child has been reaped and its pid may belong to another process, so
  // it must not be signalled.
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    int ignored;
    ::waitpid(pid_, &ignored, 0);
  }
}

bool ProgramRun::Signal(int signal) { return pid_ > 0 && !status_ && ::kill(pid_, signal) == 0; }

std::optional<int> ProgramRun::WaitForExit(Deadline deadline) {
  // A child can be reaped only once, so later calls return the stored status.
  if (status_ || pid_ <= 0) return status_;
  const auto end = Clock::now() + deadline;
  for (;;) {
    int status = 0;
    // Polled before the deadline is checked: a deadline of 0 still asks once whether the child has
    // ended.
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      status_ = status;
      return status_;
    }
    if (r < 0 || Clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::string ProgramRun::Stderr() const { return ReadFile(stderr_path_); }

std::vector<std::string> ProgramRun::MessageBoxes() const {
  static const std::string kPrefix = "veltrop-e2e: message box: ";
  std::vector<std::string> texts;
  std::istringstream lines(Stderr());
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(kPrefix, 0) == 0) texts.push_back(line.substr(kPrefix.size()));
  }
  return texts;
}

std::optional<std::string> DriverClient::Call(const std::string& command, Deadline deadline,
                                              const std::function<bool()>& give_up) {
  {
    std::ofstream out(path_, std::ios::app | std::ios::binary);
    out << command << '\n';
  }
  // The third command's reply starts with "3 "; the space keeps "1 " from matching "12 ok".
  // Replies are searched from the top of the file and counting starts anew with each client, so a
  // new client needs a fresh commands path.
  const std::string tag = std::to_string(++sent_) + " ";
  const auto end = Clock::now() + deadline;
  while (Clock::now() < end) {
    std::istringstream lines(ReadFile(path_ + ".replies"));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(tag, 0) != 0) continue;
      const std::string answer = line.substr(tag.size());
      // A bare "ok" gives an empty string, which still counts as success; "ok 12" gives "12".
      if (answer == "ok") return std::string();
      if (answer.rfind("ok ", 0) == 0) return answer.substr(3);
      error_ = command + ": " + answer;
      return std::nullopt;
    }
    // Asked only after the replies were searched, so an answer already written wins.
    if (give_up && give_up()) {
      error_ = command + ": no answer, and none will come";
      return std::nullopt;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  error_ = command + ": no answer";
  return std::nullopt;
}

bool DriverClient::WaitFor(const std::string& command, const std::string& want, Deadline deadline) {
  const auto end = Clock::now() + deadline;
  do {
    const auto remaining = std::chrono::duration_cast<Deadline>(end - Clock::now());
    // At least 1 ms, since Call with no time left would send the command without looking for its
    // reply.
    const std::optional<std::string> got = Call(command, std::max(remaining, Deadline(1)));
    if (got == want) return true;
    if (got) error_ = command + ": answered '" + *got + "', not '" + want + "'";
    std::this_thread::sleep_for(kPollInterval);
  } while (Clock::now() < end);
  return false;
}

bool DriverClient::OpenLearnDialog(const std::string& label) {
  // Clicks only when not yet ticked, as a click toggles the box.
  if (Call("checked 1014") != "1" && !(Call("click 1014") && WaitFor("checked 1014", "1"))) {
    return false;
  }
  return Call("select 1010 " + label) && Call("double-click 1010") &&
         Call("wait-dialog Waiting for key");
}

std::vector<LoggedCall> ReadCallLog(const std::string& path) {
  std::vector<LoggedCall> calls;
  std::istringstream lines(ReadFile(path));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string word;
    if (!(words >> word) || word.rfind("Cam_", 0) != 0) continue;
    LoggedCall call;
    // "Cam_set_port 160 -> 160" becomes name "set_port", args {"160"} and result "160".
    call.name = word.substr(4);
    while (words >> word && word != "->") call.args.push_back(word);
    words >> call.result;
    calls.push_back(std::move(call));
  }
  return calls;
}

std::vector<std::string> CallNames(const std::vector<LoggedCall>& calls) {
  std::vector<std::string> names;
  for (const LoggedCall& call : calls) names.push_back(call.name);
  return names;
}

int FirstCall(const std::vector<LoggedCall>& calls, const std::string& name) {
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

int LastCall(const std::vector<LoggedCall>& calls, const std::string& name) {
  // Tests before decrementing, so the unsigned index stops after 0 and an empty list is never
  // entered.
  for (size_t i = calls.size(); i-- > 0;) {
    if (calls[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

bool WaitForCall(const std::string& log_path, const std::string& name, Deadline deadline) {
  const auto end = Clock::now() + deadline;
  do {
    if (FirstCall(ReadCallLog(log_path), name) >= 0) return true;
    std::this_thread::sleep_for(kPollInterval);
  } while (Clock::now() < end);
  return false;
}

}  // namespace veltrop::e2e
