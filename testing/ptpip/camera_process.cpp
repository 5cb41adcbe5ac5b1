/*
 * Runs the camera program with its stdin and stdout on pipes and speaks a line protocol with it:
 * one command line out, one answer line back. The constructor blocks until the first line, which
 * must announce the address; ok() and Send depend on that address.
 */
#include "testing/ptpip/camera_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace veltrop::ptpip {
namespace {

// Text cut off by the end of the stream before its newline is dropped and counts as no line.
std::optional<std::string> ReadLine(FILE* in) {
  std::string line;
  for (int c; (c = std::fgetc(in)) != EOF;) {
    if (c == '\n') return line;
    line.push_back(static_cast<char>(c));
  }
  return std::nullopt;
}

}  // namespace

CameraProcess::CameraProcess(const std::string& program, const std::vector<std::string>& args) {
  int in[2], out[2];
  // Close-on-exec shuts the child's copies of these ends, while its dup2 copies stay open. A child
  // that kept the write end of its own input would never see that input end.
  if (::pipe2(in, O_CLOEXEC) != 0) return;
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    return;
  }
  // Built before the fork, so the child only has to call dup2, execv and _exit.
  std::vector<std::string> argv_text = {program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  to_ = ::fdopen(in[1], "w");
  from_ = ::fdopen(out[0], "r");
  if (pid_ < 0 || to_ == nullptr || from_ == nullptr) return;
  const std::optional<std::string> first = ReadLine(from_);
  const std::string prefix = "listening on ";
  if (first && first->rfind(prefix, 0) == 0) address_ = first->substr(prefix.size());
}

CameraProcess::~CameraProcess() {
  if (to_ != nullptr) std::fclose(to_);  // the camera ends at the end of its input
  if (pid_ > 0) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (from_ != nullptr) std::fclose(from_);
}

std::optional<std::string> CameraProcess::Send(const std::string& command) {
  if (!ok()) {
    error_ = "the camera is not running";
    return std::nullopt;
  }
  std::fprintf(to_, "%s\n", command.c_str());
  std::fflush(to_);
  const std::optional<std::string> line = ReadLine(from_);
  if (!line) {
    error_ = "the camera ended";
    return std::nullopt;
  }
  if (*line == "ok") return std::string();
  // "ok 42" gives "42"; a line of neither form is a refusal and becomes the error text.
  if (line->rfind("ok ", 0) == 0) return line->substr(3);
  error_ = *line;
  return std::nullopt;
}

}  // namespace veltrop::ptpip
