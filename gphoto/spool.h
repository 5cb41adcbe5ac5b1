// The spool folder: where the captures of a camera that keeps them in its memory only wait for
// the next download. It holds only what the library put there: a record (".captures") names
// every capture saved, with its size, and only those are listed, read and deleted; a file of
// any other name, or one whose size no longer matches, is left alone. The folder must be a real
// folder (not a link), owned by the user and closed to everyone else (0700, created so);
// otherwise it is refused. Every operation works inside the folder opened once, never follows
// a link at its last step and never replaces an entry (the record excepted, which is replaced
// whole). Camera thread only (or any one thread at a time).
#ifndef VELTROP_GPHOTO_SPOOL_H_
#define VELTROP_GPHOTO_SPOOL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace veltrop::gphoto {

class Spool {
 public:
  // Opens the folder; `create` makes it (and missing folders above it, 0700) when absent.
  // nullptr when it is absent, refused or cannot be opened.
  static std::unique_ptr<Spool> Open(const std::string& path, bool create);
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // The recorded captures still present as regular files of their recorded size, by name in
  // byte order. A line of the record that names a capture with a NUL or another control byte is
  // refused (and told, see TakeProblems). When the record names anything else than what is
  // listed (captures that have left, refused lines, a line twice), it is rewritten with only
  // those, so that its cost follows the captures it holds.
  std::vector<std::pair<std::string, int64_t>> List();
  // What was wrong with the record since the last call, one text a problem, naming its line.
  std::vector<std::string> TakeProblems() { return std::move(problems_); }
  // A new, empty partial file open for writing (its name in `partial`); -1 when none can be made.
  int CreatePartial(std::string* partial);
  // Gives the written and synced partial file a name of its own derived from `camera_name`
  // (never replacing an entry) and records it. False, the partial file removed, on failure.
  bool Keep(const std::string& partial, const std::string& camera_name, int64_t size);
  // Removes a partial file that is not kept.
  void Discard(const std::string& partial);
  // Opens a recorded capture for reading; -1 when it is not recorded or not a regular file.
  int OpenForReading(const std::string& name);
  // Deletes the recorded captures among `names` and drops them, and those no longer there, from
  // the record; the number of them that are still there afterwards.
  int Remove(const std::vector<std::string>& names);

 private:
  Spool(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  // The record's captures; `lines` gets the number of lines it has.
  std::vector<std::pair<std::string, int64_t>> Record(size_t* lines = nullptr);
  bool Present(const std::string& name, int64_t size) const;
  bool WriteRecord(const std::vector<std::pair<std::string, int64_t>>& entries);

  const int fd_;
  const std::string path_;
  std::vector<std::string> problems_;
};

}  // namespace veltrop::gphoto

#endif  // VELTROP_GPHOTO_SPOOL_H_
