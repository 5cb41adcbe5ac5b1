// Feeds the capture spool's record (".captures", spool.h) whatever a damaged or hostile file may
// hold, in a spool folder that also holds files the record does not name, and checks: every
// capture listed is a regular file of the folder of its recorded size whose name has no control
// byte or '/' and does not start with '.'; a second listing lists the same; reading opens only
// listed captures; removing a name not listed deletes nothing.
//
// Input: the record's bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "gphoto/spool.h"
#include "gphoto/spool_fuzz_support.h"

namespace {

using veltrop::gphoto::fuzz::PlainCaptureName;
using veltrop::gphoto::fuzz::Require;

// The spool folder, made once: two captures and a file of someone else's.
const std::string& Folder() {
  static const std::string folder = veltrop::gphoto::fuzz::MakeSpoolFolder(
      "capture_record_fuzzer",
      {{"capt0001.jpg", "12345"}, {"capt0002.jpg", "123"}, {"foo", "other"}});
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = Folder();
  {
    std::ofstream record(folder + "/.captures", std::ios::binary | std::ios::trunc);
    record.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::unique_ptr<veltrop::gphoto::Spool> spool = veltrop::gphoto::Spool::Open(folder, false);
  Require(spool != nullptr);
  const auto listed = spool->List();
  for (const auto& [name, bytes] : listed) {
    Require(PlainCaptureName(name));
    struct stat st {};
    Require(::lstat((folder + "/" + name).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_size == bytes);
    const int fd = spool->OpenForReading(name);
    Require(fd >= 0);
    ::close(fd);
  }
  Require(spool->List() == listed);
  for (const char* other : {"foo", ".captures", "capt0001.jpg", "capt0002.jpg"}) {
    bool is_listed = false;
    for (const auto& entry : listed) is_listed = is_listed || entry.first == other;
    if (is_listed) continue;
    Require(spool->OpenForReading(other) == -1);
    Require(spool->Remove({other}) == 0);
    Require(::access((folder + "/" + other).c_str(), F_OK) == 0);
  }
  spool->TakeProblems();
  return 0;
}
