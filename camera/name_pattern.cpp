/*
 * Parses a name pattern into parts, one per folder level, each a row of pieces, and uses them in
 * two directions. Expand writes a path from a picture's facts and a running number; SequenceOf
 * takes a path apart again, one part at a time through MatchPart, to read that number back.
 * HighestSequenceIn walks a folder down to the pattern's depth and asks SequenceOf about each
 * entry it meets there. After Parse nothing changes the parts, so the other methods keep no state
 * between calls.
 */
#include "camera/name_pattern.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

namespace veltrop {
namespace {

constexpr size_t kMaxPartBytes = 255;  // a file name's limit on Linux's file systems
// A scan for the highest number looks at no more entries than this, so a huge folder costs a
// bounded time at start.
constexpr size_t kMaxScannedEntries = 200000;

// A field's value as a piece of one name: never a folder, never a control byte.
std::string Plain(std::string_view value) {
  std::string out(value);
  for (char& c : out) {
    // Where char is signed, a byte of 0x80 or more is negative and would pass for a control byte;
    // the cast keeps UTF-8 letters whole.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) c = '_';
  }
  return out;
}

bool Digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool UsablePart(std::string_view part) {
  return !part.empty() && part != "." && part != ".." && part.size() <= kMaxPartBytes;
}

}  // namespace

std::optional<NamePattern> NamePattern::Parse(std::string_view text, Error& error) {
  const auto fail = [&](size_t position, std::string message) {
    error.position = position;
    error.message = std::move(message);
    return std::nullopt;
  };
  if (text.empty()) return fail(0, "the pattern is empty");
  if (text.front() == '/') return fail(0, "a name must stay inside the download folder");
  NamePattern pattern;
  Part part;
  size_t part_start = 0;
  const auto end_part = [&](size_t at) -> bool {
    if (part.empty()) {
      error = {at, "an empty folder or file name"};
      return false;
    }
    // A part made only of text is checked now; one with fields when it is made.
    if (part.size() == 1 && part[0].kind == Piece::Kind::kText &&
        (part[0].text == "." || part[0].text == "..")) {
      error = {part_start, "\"" + part[0].text + "\" would leave the folder"};
      return false;
    }
    // The part is moved out, which leaves its content unspecified; the clear makes it surely empty
    // for the next one.
    pattern.parts_.push_back(std::move(part));
    part.clear();
    return true;
  };
  // Neighbouring characters join one text piece, so a part made only of text has exactly one
  // piece, which the check for "." and ".." in end_part relies on.
  const auto add_text = [&](char c) {
    if (part.empty() || part.back().kind != Piece::Kind::kText) part.push_back({});
    part.back().text += c;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '/') {
      if (!end_part(i)) return std::nullopt;
      part_start = i + 1;
    } else if (c == '}') {
      return fail(i, "a \"}\" without its \"{\"");
    } else if (c != '{') {
      if (c == '\0') return fail(i, "a NUL byte");
      add_text(c);
    } else {
      const size_t close = text.find('}', i + 1);
      const size_t open = text.find('{', i + 1);
      // Another "{" before the next "}" means this one was never closed: "{na{name}" is refused at
      // position 0.
      if (close == std::string_view::npos || (open != std::string_view::npos && open < close)) {
        return fail(i, "a \"{\" without its \"}\"");
      }
      const std::string_view field = text.substr(i + 1, close - i - 1);
      Piece piece;
      if (field == "name") {
        piece.kind = Piece::Kind::kName;
      } else if (field == "ext") {
        piece.kind = Piece::Kind::kExt;
      } else if (field == "date") {
        piece.kind = Piece::Kind::kDate;
      } else if (field == "time") {
        piece.kind = Piece::Kind::kTime;
      } else if (field == "camera") {
        piece.kind = Piece::Kind::kCamera;
      } else if (field == "seq" || (field.size() == 5 && field.substr(0, 4) == "seq:" &&
                                    field[4] >= '1' && field[4] <= '9')) {
        piece.kind = Piece::Kind::kSeq;
        // "{seq:6}" has a field of five characters and gets width 6; plain "{seq}" has three and
        // gets 4. "{seq:0}" and "{seq:12}" fall through to the unknown fields.
        piece.width = field.size() == 5 ? field[4] - '0' : 4;
        pattern.has_seq_ = true;
      } else {
        return fail(i, "unknown field {" + std::string(field) +
                           "} (known: {name} {ext} {date} {time} {seq} {seq:N} {camera})");
      }
      part.push_back(std::move(piece));
      // Moves to the closing brace; the loop's own step then goes past it, so that brace is never
      // taken for a stray one.
      i = close;
    }
  }
  // The last part has no "/" to end it. For "a/" it is empty here, and the error points just past
  // the text.
  if (!end_part(text.size())) return std::nullopt;
  return pattern;
}

std::string NamePattern::Expand(const PictureFacts& facts, int64_t seq, const std::tm& now) const {
  const std::string& camera_name = facts.camera_name;
  const size_t dot = camera_name.rfind('.');
  // The last dot divides the name, unless it comes first: "a.b.JPG" gives "a.b" and "JPG", while
  // ".JPG" is all stem with an empty extension.
  const bool has_ext = dot != std::string::npos && dot > 0;
  const std::string stem = Plain(has_ext ? camera_name.substr(0, dot) : camera_name);
  const std::string ext = Plain(has_ext ? camera_name.substr(dot + 1) : std::string());
  const std::tm& when = facts.taken ? *facts.taken : now;
  char date[32], time[32];
  // tm counts years from 1900 and months from 0, so 126, 11 and 31 become "20261231".
  std::snprintf(date, sizeof date, "%04d%02d%02d", when.tm_year + 1900, when.tm_mon + 1,
                when.tm_mday);
  std::snprintf(time, sizeof time, "%02d%02d%02d", when.tm_hour, when.tm_min, when.tm_sec);
  std::string path;
  for (const Part& part : parts_) {
    std::string made;
    for (const Piece& piece : part) {
      switch (piece.kind) {
        case Piece::Kind::kText:
          made += piece.text;
          break;
        case Piece::Kind::kName:
          made += stem;
          break;
        case Piece::Kind::kExt:
          made += ext;
          break;
        case Piece::Kind::kDate:
          made += date;
          break;
        case Piece::Kind::kTime:
          made += time;
          break;
        case Piece::Kind::kCamera:
          made += Plain(facts.camera_model);
          break;
        case Piece::Kind::kSeq: {
          char number[32];
          // The width is a minimum: at width 4, 7 becomes "0007" and 12345 keeps its five digits.
          std::snprintf(number, sizeof number, "%0*lld", piece.width, static_cast<long long>(seq));
          made += number;
          break;
        }
      }
    }
    // One unusable part gives up the whole path, since leaving it out would put the picture in
    // another folder.
    if (!UsablePart(made)) return {};
    if (!path.empty()) path += '/';
    path += made;
  }
  return path;
}

// Matches the pieces from `piece` on against all of `text`, trying another length for a piece when
// the rest does not fit. With {seq}-{name} and "0012-IMG", the number settles on four digits, the
// text takes "-", the name grows to "IMG", and `seq` becomes 12. `seq` is written only after the
// rest has matched, so a failed try leaves it alone.
bool NamePattern::MatchPart(const Part& part, size_t piece, std::string_view text,
                            std::optional<int64_t>& seq) {
  if (piece == part.size()) return text.empty();
  const Piece& p = part[piece];
  const auto rest = [&](size_t used) { return MatchPart(part, piece + 1, text.substr(used), seq); };
  switch (p.kind) {
    case Piece::Kind::kText:
      // A text shorter than the piece compares unequal, so rest never cuts beyond the end.
      return text.substr(0, p.text.size()) == p.text && rest(p.text.size());
    case Piece::Kind::kDate:
    case Piece::Kind::kTime: {
      // Only the count of digits is checked, not the calendar: "99999999" passes as a date.
      const size_t n = p.kind == Piece::Kind::kDate ? 8 : 6;
      return text.size() >= n && Digits(text.substr(0, n)) && rest(n);
    }
    case Piece::Kind::kSeq:
      // At least its width in digits (a number may outgrow it), the longest run first.
      for (size_t n = text.size(); n >= static_cast<size_t>(p.width); --n) {
        const std::string_view digits = text.substr(0, n);
        // Eighteen digits always fit an int64_t; a longer run could make stoll throw.
        if (!Digits(digits) || n > 18) continue;
        if (rest(n)) {
          // With more than one {seq} in the pattern the numbers need not agree, and the highest
          // counts.
          seq = std::max<int64_t>(std::stoll(std::string(digits)), seq.value_or(0));
          return true;
        }
      }
      return false;
    case Piece::Kind::kName:
    case Piece::Kind::kExt:
    case Piece::Kind::kCamera:
      // Starts at length 0, because these fields can be empty, as {ext} is for a name without a
      // dot.
      for (size_t n = 0; n <= text.size(); ++n) {
        if (rest(n)) return true;
      }
      return false;
  }
  return false;
}

std::optional<int64_t> NamePattern::SequenceOf(std::string_view path) const {
  if (!has_seq_) return std::nullopt;
  std::optional<int64_t> seq;
  size_t start = 0;
  for (size_t i = 0; i < parts_.size(); ++i) {
    const size_t slash = path.find('/', start);
    const bool last = i + 1 == parts_.size();
    // The last part must have no "/" after it and each earlier part must have one, so a path
    // deeper or shallower than the pattern is refused.
    if (last != (slash == std::string_view::npos)) return std::nullopt;
    const std::string_view part = path.substr(start, last ? std::string_view::npos : slash - start);
    if (!MatchPart(parts_[i], 0, part, seq)) return std::nullopt;
    start = slash + 1;
  }
  return seq;
}

int64_t NamePattern::HighestSequenceIn(const std::string& folder) const {
  if (!has_seq_) return 0;
  namespace fs = std::filesystem;
  int64_t highest = 0;
  size_t scanned = 0;
  // Depth first over real folders only, as deep as the pattern's parts go.
  std::vector<std::pair<fs::path, std::string>> todo = {
      {fs::path(folder.empty() ? "." : folder), ""}};
  while (!todo.empty() && scanned < kMaxScannedEntries) {
    // Taken out of the list by value, since adding sub-folders below may move the list's storage.
    auto [dir, prefix] = std::move(todo.back());
    todo.pop_back();
    // The folder's depth below the start: "" is 0, "2026" is 1, "2026/05" is 2.
    const size_t level =
        prefix.empty() ? 0 : static_cast<size_t>(std::count(prefix.begin(), prefix.end(), '/')) + 1;
    std::error_code error;
    // A folder that cannot be read ends only its own loop; the others on the list are still
    // scanned.
    for (fs::directory_iterator it(dir, error), end;
         !error && it != end && scanned < kMaxScannedEntries; it.increment(error)) {
      ++scanned;
      const std::string name = it->path().filename().string();
      const std::string path = prefix.empty() ? name : prefix + "/" + name;
      if (level + 1 < parts_.size()) {
        std::error_code kind_error;
        // symlink_status describes the link itself, so a link to a folder is not entered and
        // cannot lead the scan in a circle.
        if (it->symlink_status(kind_error).type() == fs::file_type::directory) {
          todo.emplace_back(it->path(), path);
        }
      } else if (const std::optional<int64_t> seq = SequenceOf(path)) {
        highest = std::max(highest, *seq);
      }
    }
  }
  return highest;
}

}  // namespace veltrop
