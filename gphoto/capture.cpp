// GphotoCamera: taking a picture and a preview, and the spool folder where a capture that the
// camera keeps in its memory only waits for the next download.
#include <cstdio>
#include <limits>
#include <memory>

#include "gphoto/camera_thread.h"
#include "gphoto/gphoto_camera.h"
#include "gphoto/session.h"
#include "gphoto/spool.h"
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

}  // namespace

int SaveCapture(Session& s, const std::string& spool_folder, const std::string& folder,
                const std::string& name) {
  std::unique_ptr<Spool> spool = Spool::Open(spool_folder, true);
  if (spool == nullptr) return GP_ERROR_OS_FAILURE;
  std::string partial;
  const int fd = spool->CreatePartial(&partial);
  if (fd < 0) return GP_ERROR_OS_FAILURE;
  Sink sink{s.thread, fd, nullptr, std::numeric_limits<uint64_t>::max()};
  int r = FetchFile(s, folder, name, sink);
  // On the disk before the camera's copy goes.
  if (r >= GP_OK && platform::DefaultFileSystem().Sync(fd) != 0) r = GP_ERROR_OS_FAILURE;
  if (platform::DefaultFileSystem().Close(fd) != 0 && r >= GP_OK) r = GP_ERROR_OS_FAILURE;
  if (r < GP_OK) {
    spool->Discard(partial);
    return r;
  }
  if (!spool->Keep(partial, name, static_cast<int64_t>(sink.written))) return GP_ERROR_OS_FAILURE;
  // A camera that will not let go of its copy keeps it (and lists it); ours stays too, so the
  // picture is never lost, and the refusal is told.
  return gp_camera_file_delete(s.camera, folder.c_str(), name.c_str(), s.context);
}

std::vector<std::pair<std::string, int64_t>> SpooledFiles(const std::string& folder) {
  std::unique_ptr<Spool> spool = Spool::Open(folder, false);
  if (spool == nullptr) return {};
  std::vector<std::pair<std::string, int64_t>> listed = spool->List();
  for (const std::string& problem : spool->TakeProblems()) {
    std::fprintf(stderr, "veltrop: %s\n", problem.c_str());
  }
  return listed;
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
    if (r < GP_OK) return r;
    // The camera keeps the picture in its memory only: save it now, so that it survives until
    // the next download, and free the camera's memory.
    if (s.capture_into_memory) r = SaveCapture(s, spool, path.folder, path.name);
    // The other files of the shot (the RAW of a RAW+JPEG pair) arrive as events, or only in
    // the driver's own list of the card's objects: the next count lists the card afresh.
    TakeInEvents(s, spool);
    if (!s.capture_into_memory) gp_filesystem_reset(s.camera->fs);
    return r < GP_OK ? r : GP_OK;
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
