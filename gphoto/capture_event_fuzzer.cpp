// Feeds the spool folder (spool.h) the name a camera gives a capture in its GP_EVENT_FILE_ADDED
// event (CameraFilePath's name, up to 128 bytes, any bytes), as the camera library keeps a
// capture the camera holds in its memory only, and checks: the capture is kept under a plain
// name of the folder (no '/', no control byte, not hidden), recorded with its size, listed once
// and readable, never over another capture; removing it leaves the spool as it was.
//
// Input: the capture's name as the event gives it (cut at its first NUL, as the C string is).
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "gphoto/spool.h"
#include "gphoto/spool_fuzz_support.h"

namespace {

using veltrop::gphoto::fuzz::PlainCaptureName;
using veltrop::gphoto::fuzz::Require;

// The spool folder, made once, with one capture already kept in it.
const std::string& Folder() {
  static const std::string folder = veltrop::gphoto::fuzz::MakeSpoolFolder(
      "capture_event_fuzzer", {{"capt0001.jpg", "12345"}, {".captures", "5 capt0001.jpg\n"}});
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string camera_name(
      reinterpret_cast<const char*>(data),
      strnlen(reinterpret_cast<const char*>(data), std::min<size_t>(size, 128)));
  std::unique_ptr<veltrop::gphoto::Spool> spool = veltrop::gphoto::Spool::Open(Folder(), false);
  Require(spool != nullptr);
  const auto before = spool->List();
  std::string partial;
  const int fd = spool->CreatePartial(&partial);
  Require(fd >= 0);
  Require(::write(fd, "abc", 3) == 3);
  ::close(fd);
  Require(spool->Keep(partial, camera_name, 3));
  const auto after = spool->List();
  Require(after.size() == before.size() + 1);
  std::string kept;
  for (const auto& entry : after) {
    bool was_there = false;
    for (const auto& old : before) was_there = was_there || old == entry;
    if (!was_there) kept = entry.first;
  }
  Require(PlainCaptureName(kept));
  const int reading = spool->OpenForReading(kept);
  Require(reading >= 0);
  ::close(reading);
  Require(spool->Remove({kept}) == 0);
  Require(spool->List() == before);
  return 0;
}
