// What the capture spool's fuzz targets share: a failed check aborts, which the fuzzer reports
// with its input; the names a spool may ever list; and a spool folder of the process's own.
#ifndef VELTROP_GPHOTO_SPOOL_FUZZ_SUPPORT_H_
#define VELTROP_GPHOTO_SPOOL_FUZZ_SUPPORT_H_

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>

namespace veltrop::gphoto::fuzz {

inline void Require(bool condition) {
  if (!condition) std::abort();
}

// A name the spool may list: no '/' or control byte, and never hidden.
inline bool PlainCaptureName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || u < 0x20 || u == 0x7f) return false;
  }
  return true;
}

// Makes "<TMPDIR>/<target>.<pid>" holding `files` (name, contents); returns its path.
inline std::string MakeSpoolFolder(
    const char* target, std::initializer_list<std::pair<const char*, const char*>> files) {
  const char* tmp = std::getenv("TMPDIR");
  std::string path =
      std::string(tmp != nullptr ? tmp : "/tmp") + "/" + target + "." + std::to_string(::getpid());
  ::mkdir(path.c_str(), 0700);
  for (const auto& [name, contents] : files) std::ofstream(path + "/" + name) << contents;
  return path;
}

}  // namespace veltrop::gphoto::fuzz

#endif  // VELTROP_GPHOTO_SPOOL_FUZZ_SUPPORT_H_
