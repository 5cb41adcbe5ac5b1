// NamePattern (--name-pattern): the name each saved picture gets inside the download folder.
//
// A pattern is text with fields: {name} (the camera's name without its extension), {ext} (its
// extension, as the camera gives it), {date} (YYYYMMDD) and {time} (HHMMSS) of when it was
// taken, {seq} (a running number of four digits; {seq:N} for N digits, 1 to 9) and {camera}
// (the model). A "/" starts a sub-folder. Parse refuses, with the place: an unknown field, a "{"
// or "}" out of place, a pattern that starts with "/", an empty part ("a//b", a "/" at the end)
// and a part that is "." or "..": every name it makes stays inside the download folder.
//
// A field's value never adds a folder: "/", "\" and control bytes in it become "_". A name
// whose part still comes out unusable ("", ".", "..", over 255 bytes) is none (Expand gives ""),
// and the picture keeps the camera's own name.
//
// Immutable once parsed: any thread.
#ifndef VELTROP_CAMERA_NAME_PATTERN_H_
#define VELTROP_CAMERA_NAME_PATTERN_H_

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

// What a picture's name is made of.
struct PictureFacts {
  std::string camera_name;       // "IMG_0001.JPG"
  std::string camera_model;      // "PX-1 Wireless"
  std::optional<std::tm> taken;  // local time; none: the fields read as now
};

class NamePattern {
 public:
  struct Error {
    size_t position = 0;  // the byte of the pattern where the fault is, from 0
    std::string message;  // "unknown field {sek}"
  };
  // The pattern, or nullopt with `error` set.
  static std::optional<NamePattern> Parse(std::string_view text, Error& error);

  // The picture's path inside the download folder ("20261231/0001-IMG_0001.JPG"), or "" when
  // a part comes out unusable. `now` stands in for a picture without a date.
  std::string Expand(const PictureFacts& facts, int64_t seq, const std::tm& now) const;
  // The running number of `path` (parts separated by "/") when it is a name this pattern makes;
  // nullopt otherwise or when the pattern has no {seq}.
  std::optional<int64_t> SequenceOf(std::string_view path) const;
  // How many parts a name has: 1 with no sub-folder.
  size_t depth() const { return parts_.size(); }
  bool has_seq() const { return has_seq_; }

  // The highest running number among the names this pattern makes in `folder` (and the
  // sub-folders it makes, real folders only: links are not followed), 0 when none.
  int64_t HighestSequenceIn(const std::string& folder) const;

 private:
  struct Piece {
    enum class Kind { kText, kName, kExt, kDate, kTime, kSeq, kCamera };
    Kind kind = Kind::kText;
    std::string text;  // kText
    int width = 4;     // kSeq
  };
  using Part = std::vector<Piece>;

  static bool MatchPart(const Part& part, size_t piece, std::string_view text,
                        std::optional<int64_t>& seq);

  std::vector<Part> parts_;
  bool has_seq_ = false;
};

}  // namespace veltrop

#endif  // VELTROP_CAMERA_NAME_PATTERN_H_
