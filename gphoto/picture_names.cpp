#include "gphoto/picture_names.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

namespace veltrop::gphoto {
namespace {

constexpr size_t kMaxExtension = 5;  // ".jpeg"

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The first bytes of `text`, at most `size`, ending at a character boundary: a UTF-8 character
// is never cut in its middle (the name would not be valid UTF-8, which some file systems refuse).
std::string CutAtCharacter(const std::string& text, size_t size) {
  if (text.size() <= size) return text;
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  return text.substr(0, size);
}

std::string Cleaned(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) c = '_';
  }
  if (out.empty() || out == "." || out == "..") out = "PICTURE";
  return out;
}

// Never a hidden file: a camera cannot plant a dot-file where the pictures go, nor one that
// looks like a partial file of the download's.
std::string Visible(std::string name) {
  for (char& c : name) {
    if (c != '.') break;
    c = '_';
  }
  return name;
}

}  // namespace

std::vector<std::string> UniquePictureNames(const std::vector<std::string>& camera_names) {
  std::vector<std::string> names;
  names.reserve(camera_names.size());
  std::set<std::string> taken;  // lower case
  // The last number given to a stem and extension: the numbers below it are all taken, so the
  // next search starts after it (a card of one name many times over stays linear).
  std::map<std::string, unsigned> last_number;
  for (const std::string& camera_name : camera_names) {
    const std::string clean = Visible(Cleaned(camera_name));
    if (clean.size() <= kMaxNameLength && !taken.contains(Lower(clean))) {
      taken.insert(Lower(clean));
      names.push_back(clean);
      continue;
    }
    const size_t dot = clean.rfind('.');
    std::string stem = clean, extension;
    if (dot != std::string::npos && dot > 0) {
      stem = clean.substr(0, dot);
      extension = CutAtCharacter(clean.substr(dot), kMaxExtension);
    }
    unsigned& last = last_number[Lower(stem) + '\0' + Lower(extension)];
    for (unsigned n = last + 1;; ++n) {
      std::string suffix(1, '~');  // appended: GCC 12 misreads `"~" + std::string` (-Wrestrict)
      suffix.append(std::to_string(n));
      const size_t room = kMaxNameLength - suffix.size() - extension.size();
      std::string candidate = CutAtCharacter(stem, room);
      candidate.append(suffix).append(extension);
      candidate = Visible(std::move(candidate));
      if (!taken.contains(Lower(candidate))) {
        taken.insert(Lower(candidate));
        names.push_back(std::move(candidate));
        last = n;
        break;
      }
    }
  }
  return names;
}

}  // namespace veltrop::gphoto
