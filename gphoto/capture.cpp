// GphotoCamera: taking a picture and a preview, and the spool folder where a capture that the
// camera keeps in its memory only waits for the next download.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>

#include "gphoto/camera_thread.h"
#include "gphoto/gphoto_camera.h"
#include "gphoto/session.h"
#include "platform/file.h"

namespace veltrop::gphoto {

namespace {

// Where a capture that the camera keeps in its memory only is saved until the next download.
std::string DefaultSpoolFolder() {
  std::string base = Env("XDG_DATA_HOME");
  if (base.empty() && !Env("HOME").empty()) base = Env("HOME") + "/.local/share";
  if (base.empty()) return {};
  return base + "/veltrop/captured";
}

// Makes the folder and those above it that are missing, for the owner only (the captures are the
// user's pictures), which std::filesystem::create_directories has no way to ask for.
bool MakeFolders(const std::filesystem::path& path) {
  std::filesystem::path part;
  for (const std::filesystem::path& element : path) {
    part /= element;
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

std::vector<std::pair<std::string, int64_t>> SpooledFiles(const std::string& folder) {
  std::vector<std::pair<std::string, int64_t>> files;
  if (folder.empty()) return files;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename();
    if (name[0] == '.' || name[0] == '~') continue;  // partial saves
    std::error_code status;
    const bool regular = entry->is_regular_file(status);  // of what a link names, as before
    const uintmax_t size = regular ? entry->file_size(status) : 0;
    if (regular && !status) files.emplace_back(name, static_cast<int64_t>(size));
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string GphotoCamera::SpoolFolder() const {
  const std::string chosen = Env(kSpoolVariable);
  return chosen.empty() ? DefaultSpoolFolder() : chosen;
}

int32_t GphotoCamera::TakePic() {
  platform::MutexLock lock(mutex_);
  const std::string spool = SpoolFolder();
  return Call([spool](Session& s) {
    CameraFilePath path{};
    int r = gp_camera_capture(s.camera, GP_CAPTURE_IMAGE, &path, s.context);
    if (r < GP_OK || !s.capture_into_memory) return r;
    // The camera keeps the picture in its memory only: save it now, so that it survives until
    // the next download, and free the camera's memory.
    if (spool.empty() || !MakeFolders(spool)) return GP_ERROR_OS_FAILURE;
    std::string name = std::string(path.name).substr(0, 64);
    std::replace(name.begin(), name.end(), '/', '_');
    if (name.empty() || name[0] == '.' || name[0] == '~') name = "capture_" + name;
    std::string target = spool + "/" + name;
    std::error_code error;
    for (int n = 1; std::filesystem::exists(target, error); ++n) {
      target = spool + "/" + std::to_string(n) + "_" + name;
    }
    const std::string partial = spool + "/~" + name;
    const int fd = platform::CreateFileForWriting(partial);
    if (fd < 0) return GP_ERROR_OS_FAILURE;
    Sink sink{s.thread, fd, nullptr, std::numeric_limits<uint64_t>::max()};
    r = FetchFile(s, path.folder, path.name, sink);
    if (platform::CloseFile(fd) != 0 && r >= GP_OK) r = GP_ERROR_OS_FAILURE;
    if (r >= GP_OK) {
      std::filesystem::rename(partial, target, error);
      if (error) r = GP_ERROR_OS_FAILURE;
    }
    if (r < GP_OK) {
      std::filesystem::remove(partial, error);
      return r;
    }
    gp_camera_file_delete(s.camera, path.folder, path.name, s.context);
    return GP_OK;
  });
}

int32_t GphotoCamera::TakePreview() {
  platform::MutexLock lock(mutex_);
  preview_.clear();
  auto bytes = std::make_shared<std::vector<char>>();
  const int32_t r = Call([bytes](Session& s) {
    CameraFile* file = nullptr;
    int rc = gp_file_new(&file);
    if (rc < GP_OK) return rc;
    rc = gp_camera_capture_preview(s.camera, file, s.context);
    const char* data = nullptr;
    unsigned long size = 0;
    if (rc >= GP_OK) rc = gp_file_get_data_and_size(file, &data, &size);
    if (rc >= GP_OK && size > static_cast<unsigned long>(std::numeric_limits<int32_t>::max())) {
      rc = GP_ERROR_FIXED_LIMIT_EXCEEDED;
    }
    if (rc >= GP_OK) bytes->assign(data, data + size);
    gp_file_unref(file);
    return rc;
  });
  if (r == 0) preview_ = std::move(*bytes);
  return r;
}

}  // namespace veltrop::gphoto
