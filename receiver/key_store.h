// The remembered keys: the key map kept in a text file between runs (--remember-keys).
//
// The file is plain text a person can read and edit, one binding a line:
//   # comment
//   4A1B2C3D4E5F TAKE
//   4A1B2C3D4E60 FLASH 2
// a key code (12 hexadecimal digits, either case) and, after white space, the command it runs.
// Blank lines and lines whose first non-blank character is '#' are skipped. A line that is not
// a binding, or binds a key a second time, is skipped and reported; the others still count.
//
// Saving writes the whole map into a new file beside the old one and renames it over the old
// one, so the file on disk is always either the old map or the new one, never half of one,
// whatever happens during the write (a crash, a full disk). A file that was damaged when it was
// loaded (bad lines, or unreadable) is kept as "<file>.bad" (or .bad.2, .bad.3, ...) by the
// first save that replaces it.
//
// Threads: one thread at a time; the program loads on the start-up thread and saves on the
// receiver worker, which starts after the load.
#ifndef VELTROP_RECEIVER_KEY_STORE_H_
#define VELTROP_RECEIVER_KEY_STORE_H_

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop {

using KeyMap = std::map<std::string, std::string>;  // key code -> command

struct SkippedLine {
  int number = 0;    // 1-based
  std::string text;  // as in the file, without its line end; control bytes shown as '?'
  std::string reason;
};

struct LoadedKeys {
  KeyMap keys;
  std::vector<SkippedLine> skipped;
  bool missing = false;  // there is no file yet: nothing to load, nothing wrong
  std::string error;     // why an existing file could not be read; "" when it was read
};

// The bindings in `text`, and the lines skipped.
LoadedKeys ParseKeyFile(std::string_view text);
// The file's text for `keys`: a header comment, then one line per key, in key order.
std::string FormatKeyFile(const KeyMap& keys);

// "1 key", "2 keys": a number of keys as the program's messages say it.
std::string KeyCount(size_t count);
// A short account of what went wrong in loading `path` ("" when nothing did): the read error,
// or which lines were skipped and why.
std::string DescribeLoadProblems(const LoadedKeys& loaded, const std::string& path);

class KeyStore {
 public:
  explicit KeyStore(std::string path);

  const std::string& path() const { return path_; }

  // Reads the file. A missing file gives no keys and `missing`; a file that cannot be read gives
  // no keys and `error`. Either damage (an error or skipped lines) makes the next Save keep the
  // old file first.
  LoadedKeys Load();

  // Replaces the file with `keys`, creating its folder when missing. Returns "" on success;
  // otherwise why it failed, and the old file is as it was (a temporary file is removed).
  // `kept_as` receives the name the damaged old file was kept under, if this save kept it.
  std::string Save(const KeyMap& keys, std::string* kept_as = nullptr);

  // For tests: runs between writing the new file and renaming it over the old one; and makes
  // the write of the new file fail with `error` (0: writes succeed).
  void SetBeforeRenameForTesting(std::function<void()> hook) { before_rename_ = std::move(hook); }
  void SetWriteErrorForTesting(int error) { write_error_ = error; }

 private:
  // Gives the damaged file a second name, so that the rename in Save does not lose it.
  std::string KeepDamagedFile(std::string* kept_as);

  std::string path_;
  bool keep_damaged_ = false;
  std::function<void()> before_rename_;
  int write_error_ = 0;
};

}  // namespace veltrop

#endif  // VELTROP_RECEIVER_KEY_STORE_H_
