// Reads arbitrary text as a --name-pattern, then names hostile pictures with what it accepts.
//
// Input: the pattern, then optionally a line feed and the camera's name for a picture, then a
// line feed and the camera's model. After each: a refusal points inside the pattern; a name made
// stays inside the download folder (no leading "/", no empty, "." or ".." part, no part over 255
// bytes) and is one the pattern recognises as its own when it has a running number.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "camera/name_pattern.h"

namespace {

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

std::string_view NextLine(std::string_view& rest) {
  const size_t end = rest.find('\n');
  const std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view text = NextLine(rest);
  veltrop::NamePattern::Error error;
  const std::optional<veltrop::NamePattern> pattern = veltrop::NamePattern::Parse(text, error);
  if (!pattern) {
    Require(error.position <= text.size() && !error.message.empty(), "a refusal has its place");
    return 0;
  }
  veltrop::PictureFacts facts;
  facts.camera_name = std::string(NextLine(rest));
  facts.camera_model = std::string(rest);
  std::tm now{};
  now.tm_year = 126;
  now.tm_mon = 11;
  now.tm_mday = 31;
  for (const int64_t seq : {int64_t{1}, int64_t{12345}, int64_t{999999999}}) {
    const std::string path = pattern->Expand(facts, seq, now);
    if (path.empty()) continue;
    Require(path.front() != '/', "never absolute");
    size_t parts = 0;
    for (size_t start = 0; start <= path.size();) {
      const size_t slash = std::min(path.find('/', start), path.size());
      const std::string_view part = std::string_view(path).substr(start, slash - start);
      Require(!part.empty() && part != "." && part != ".." && part.size() <= 255,
              "every part a plain name");
      ++parts;
      start = slash + 1;
    }
    Require(parts == pattern->depth(), "as many parts as the pattern");
    if (pattern->has_seq()) Require(pattern->SequenceOf(path).has_value(), "its own name matches");
  }
  return 0;
}
