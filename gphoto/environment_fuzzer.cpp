// Feeds the small parsers of what the environment says to the program: the camera's time limit
// (VELTROP_GPHOTO_TIMEOUT), the camera's port string (VELTROP_GPHOTO_PORT, "usb:001,005"), and
// a serial adapter's details as sysfs tells them (platform::DeviceIdentity: vendor, product,
// serial number, interface). Checks: a time limit is within 0.1 s to 3600 s; a port's device
// file is under /dev/bus/usb/ or what a serial: port names, and none other; an adapter's
// identity is "" or names its vendor, product and (non-empty) serial number as read, on one
// line.
//
// Input: byte 0 picks the parser (0: time limit, 1: port, 2: sysfs); for sysfs the rest is the
// vendor, product, serial number and interface number, separated by '\n'.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "gphoto/session.h"
#include "platform/serial_port.h"

namespace {

namespace fs = std::filesystem;

void Require(bool condition) {
  if (!condition) std::abort();
}

// A fake sysfs in which /dev/null's node belongs to a USB adapter: its attributes are rewritten
// for every input.
const fs::path& AdapterFolder(fs::path* sysfs_out) {
  static fs::path sysfs;
  static const fs::path adapter = [] {
    const char* tmp = std::getenv("TMPDIR");
    sysfs = fs::path(tmp != nullptr ? tmp : "/tmp") /
            ("environment_fuzzer." + std::to_string(::getpid())) / "sys";
    const fs::path folder = sysfs / "devices/usb1/1-1";
    const fs::path tty = folder / "1-1:1.0/ttyUSB0/tty/ttyUSB0";
    fs::create_directories(tty);
    struct stat node {};
    ::stat("/dev/null", &node);
    fs::create_directories(sysfs / "dev/char");
    std::error_code ignored;
    fs::create_symlink(
        tty,
        sysfs / "dev/char" /
            (std::to_string(major(node.st_rdev)) + ":" + std::to_string(minor(node.st_rdev))),
        ignored);
    return folder;
  }();
  *sysfs_out = sysfs;
  return adapter;
}

std::vector<std::string> Fields(std::string_view text, size_t n) {
  std::vector<std::string> fields;
  while (fields.size() < n) {
    const size_t end = text.find('\n');
    fields.emplace_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      const auto limit = veltrop::gphoto::ParseTimeLimit(text.c_str());
      if (limit)
        Require(*limit >= std::chrono::milliseconds(100) && *limit <= std::chrono::hours(1));
      break;
    }
    case 1: {
      const std::string file = veltrop::gphoto::DeviceFile(text);
      if (file.empty()) break;
      Require(file.rfind("/dev/bus/usb/", 0) == 0 ||
              (text.rfind("serial:", 0) == 0 && file == text.substr(7)));
      break;
    }
    default: {
      fs::path sysfs;
      const fs::path& adapter = AdapterFolder(&sysfs);
      const std::vector<std::string> f = Fields(text, 4);
      std::ofstream(adapter / "idVendor", std::ios::trunc) << f[0];
      std::ofstream(adapter / "idProduct", std::ios::trunc) << f[1];
      std::ofstream(adapter / "serial", std::ios::trunc) << f[2];
      std::ofstream(adapter / "1-1:1.0/bInterfaceNumber", std::ios::trunc) << f[3];
      const std::string identity =
          veltrop::platform::DeviceIdentity("/dev/null", {.sysfs = sysfs.string()});
      if (identity.empty()) {
        Require(f[2].empty());
        break;
      }
      Require(identity.find('\n') == std::string::npos);
      Require(identity == "usb " + f[0] + ":" + f[1] + " serial " + f[2] + " interface " + f[3]);
      break;
    }
  }
  return 0;
}
