// libFuzzer target: the mapping of the camera's file names to the names handed to the program
// (and saved under). Input: camera names separated by NUL bytes (a PTP name holds none). Checks
// that every name the camera lists gets exactly one name, that each fits the 15-byte buffer, is
// a plain visible file name (never hidden, never a path, no control bytes), differs from every
// other even ignoring case, and that the mapping depends on its input alone.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "gphoto/picture_names.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> in(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      in.emplace_back();
    } else {
      in.back() += static_cast<char>(data[i]);
    }
  }
  const std::vector<std::string> out = veltrop::gphoto::UniquePictureNames(in);
  Check(out.size() == in.size());
  std::set<std::string> seen;
  for (const std::string& name : out) {
    Check(!name.empty() && name.size() <= veltrop::gphoto::kMaxNameLength);
    Check(name.front() != '.');  // no hidden file, nothing a partial file could be taken for
    for (const char c : name) {
      const auto u = static_cast<unsigned char>(c);
      Check(c != '/' && c != '\\' && u >= 0x20 && u != 0x7f);
    }
    Check(seen.insert(Lower(name)).second);
  }
  Check(veltrop::gphoto::UniquePictureNames(in) == out);
  return 0;
}
