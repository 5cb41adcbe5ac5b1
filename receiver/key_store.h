// The remembered keys: the key map kept in a text file between runs (--remember-keys).
//
// The file is plain text a person can read and edit, one binding a line:
//   # comment
//   4A1B2C3D4E5F TAKE
//   4A1B2C3D4E60 FLASH 2
// a key code (12 hexadecimal digits, either case) and, after white space, the command it runs.
// Blank lines and lines whose first non-blank character is '#' are skipped. A line that is not
// a binding, binds a key to what is no command of the command language as people write it
// (ParseCommand in vocabulary/command_parser.h), or binds a key a second time, is skipped and
// reported, with the parser's reason where it refused the command; the others still count. A
// binding may end in a comment (white space, then '#'); for an lircd key the program writes its
// remote's and button's names there, so that the file reads as what it binds:
//   DAE1D69FADAC TAKE  # mceusb KEY_OK
// Names are taken from the comment only when they are what the key code was made from
// (LircdKeyEvent), so an edited comment can never misname a key; any other comment is ignored.
//
// Trust: the file's keys run commands (one may erase the card), so a file is loaded only when
// no one but the user (or root) can have written it: the file is the user's or root's and
// writable by no one else, and so is its folder, unless the folder has the sticky bit (like
// /tmp), where no one may replace another's file. Otherwise it is refused, with why and how to
// mend it, and never replaced.
//
// Saving writes the whole map into a new file beside the old one and renames it over the old
// one, so the file on disk is always either the old map or the new one, never half of one,
// whatever happens during the write (a crash, a full disk). Several programs may share one file:
// a save takes a lock (the hidden file ".<name>.lock" beside it), reads what is on disk and puts
// this program's changes since its last load or save on top of it, key by key, so that the last
// change of each key wins and no key another program learnt is lost. Under the same lock it
// removes the temporary files that a save killed half way left behind. A file that was damaged
// (bad lines, or unreadable) when a save read it is kept as "<file>.bad" (or .bad.2, .bad.3, ...)
// by that save.
//
// Threads: one thread at a time; the program loads on the start-up thread and saves on the
// receiver worker (after a learn) or the window thread (after a key is forgotten), one save at a
// time.
#ifndef VELTROP_RECEIVER_KEY_STORE_H_
#define VELTROP_RECEIVER_KEY_STORE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "receiver/lircd_source.h"

namespace veltrop {

using KeyMap = std::map<std::string, std::string>;  // key code -> command

// How many skipped lines a load keeps to name; the others are only counted, so that a file of
// bad lines costs no more than its size.
inline constexpr size_t kSkippedLinesNamed = 10;
// How much of a skipped line is shown.
inline constexpr size_t kSkippedTextShown = 80;

struct SkippedLine {
  int number = 0;  // 1-based
  // As in the file, without its line end, cut after kSkippedTextShown bytes ("..." added);
  // control bytes shown as '?'.
  std::string text;
  std::string reason;
};

struct LoadedKeys {
  KeyMap keys;
  KeyNames names;                    // the lircd names of bound keys, from their lines' comments
  std::vector<SkippedLine> skipped;  // the first kSkippedLinesNamed lines skipped
  size_t skipped_count = 0;          // every line skipped
  bool missing = false;              // there is no file yet: nothing to load, nothing wrong
  std::string error;                 // why an existing file could not be read; "" when it was read
  // Why the file or its folder is not trusted and how to mend that; "" when it is. A refused
  // file loads no keys, and no save replaces it.
  std::string refused;
};

// What a successful save did besides writing the file.
struct SaveReport {
  KeyMap saved;                      // what the file holds now: these keys and other programs'
  std::string kept_as;               // the name the damaged old file was kept under, if it was
  std::vector<std::string> removed;  // leftover temporary files of killed saves, removed
};

// The bindings in `text`, and the lines skipped.
LoadedKeys ParseKeyFile(std::string_view text);
// The file's text for `keys`: a header comment, then one line per key, in key order, with the
// names `names` holds for it in a comment (names with a blank, a control byte or a byte
// outside ASCII are left out, as the line could not be read back as written).
std::string FormatKeyFile(const KeyMap& keys, const KeyNames& names = {});

// "1 key", "2 keys": a number of keys as the program's messages say it.
std::string KeyCount(size_t count);
// A short account of what went wrong in loading `path` ("" when nothing did): the read error,
// or the first lines skipped with why, and how many more were.
std::string DescribeLoadProblems(const LoadedKeys& loaded, const std::string& path);

class KeyStore {
 public:
  explicit KeyStore(std::string path);

  const std::string& path() const { return path_; }

  // Reads the file. A missing file gives no keys and `missing`; a file that cannot be read gives
  // no keys and `error`; an untrusted one no keys and `refused`. The keys loaded are what the
  // next Save takes this program's changes against.
  LoadedKeys Load();

  // Makes the file hold `keys` merged into what it holds now: every key that `keys` adds,
  // changes or drops since the last Load or Save is written so; every other key stays as the
  // file has it. Creates the folder (mode 0700) when missing. Waits up to kLockWaitMs for
  // another program's save. Returns "" on success (`report` then tells what was done);
  // otherwise why it failed, and the old file is as it was (a temporary file is removed).
  std::string Save(const KeyMap& keys, SaveReport* report = nullptr);
  // The same, writing the names `names` holds for the keys into their lines; names the file
  // holds for keys that `names` does not name stay.
  std::string Save(const KeyMap& keys, const KeyNames& names, SaveReport* report = nullptr);

  static constexpr int kLockWaitMs = 5000;

  // For tests: runs between writing the new file and renaming it over the old one; and makes
  // the write of the new file fail with `error` (0: writes succeed).
  void SetBeforeRenameForTesting(std::function<void()> hook) { before_rename_ = std::move(hook); }
  void SetWriteErrorForTesting(int error) { write_error_ = error; }

 private:
  // Gives the damaged file a second name, so that the rename in Save does not lose it.
  std::string KeepDamagedFile(std::string* kept_as);
  // Save's work once it holds the lock.
  std::string SaveLocked(const KeyMap& keys, const KeyNames& names, SaveReport* report);

  std::string path_;
  // The keys as this program last loaded or saved them, as (hash of the key code, hash of the
  // command) in order: what tells its own changes since, at 16 bytes a key.
  std::vector<std::pair<uint64_t, uint64_t>> last_;
  std::function<void()> before_rename_;
  int write_error_ = 0;
};

}  // namespace veltrop

#endif  // VELTROP_RECEIVER_KEY_STORE_H_
