// A fresh folder of a test's own, made under $TMPDIR (or /tmp when that is unset or empty) and
// removed with everything in it on destruction, also where the test took its own permissions
// away from parts of it. path() is empty when the folder could not be made; ok() tells. Belongs
// to the thread that made it.
#ifndef VELTROP_TESTING_TEMP_DIR_H_
#define VELTROP_TESTING_TEMP_DIR_H_

#include <string>
#include <string_view>

namespace veltrop::testkit {

// $TMPDIR, or /tmp when it is unset or empty.
std::string TempBase();

class TempDir {
 public:
  // `prefix` starts the folder's name ("veltrop-download" gives veltrop-download-XXXXXX).
  explicit TempDir(std::string_view prefix = "veltrop");
  // The same, made under `base` instead of $TMPDIR.
  TempDir(std::string_view prefix, const std::string& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  // The path of `name` (a file's or a folder's) inside the folder.
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

}  // namespace veltrop::testkit

#endif  // VELTROP_TESTING_TEMP_DIR_H_
