// GphotoCamera: taking a picture and a preview, and the spool folder where a capture that the
// camera keeps in its memory only waits for the next download.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <thread>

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

// How long a capture waits for a camera that answers busy (a body still writing its card), and
// how often it asks.
constexpr auto kReadyWait = std::chrono::seconds(30);
constexpr auto kReadyPause = std::chrono::milliseconds(100);

bool AnsweredBusy(Session& s, int result) {
  const bool busy = result == GP_ERROR_CAMERA_BUSY || (result < GP_OK && s.busy_seen);
  s.busy_seen = false;
  return busy;
}

// Whether the camera answers busy to a short question that reaches it (its storage information).
bool BusyNow(Session& s) {
  s.busy_seen = false;
  CameraStorageInformation* info = nullptr;
  int n = 0;
  const int r = gp_camera_get_storageinfo(s.camera, &info, &n, s.context);
  std::free(info);
  return AnsweredBusy(s, r);
}

// Waits while the camera answers busy. libgphoto2's PTP driver, given busy for InitiateCapture,
// waits for ever for the capture's events, so a capture is asked for only once the camera
// answers. False when it was still busy after kReadyWait or the call was cancelled.
bool WaitUntilReady(Session& s) {
  const auto give_up = std::chrono::steady_clock::now() + kReadyWait;
  while (BusyNow(s)) {
    if (s.thread->Cancelled() || std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(kReadyPause);
    s.thread->Progress();  // a busy answer is an answer
  }
  return true;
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
    if (!WaitUntilReady(s)) return GP_ERROR_CAMERA_BUSY;
    CameraFilePath path{};
    int r = gp_camera_capture(s.camera, GP_CAPTURE_IMAGE, &path, s.context);
    // A capture answered busy itself took nothing (and is asked again like any busy answer).
    if (r < GP_OK && r != GP_ERROR_CAMERA_BUSY && !s.capture_into_memory &&
        (AnsweredBusy(s, r) || BusyNow(s))) {
      // The camera took the picture and then answered busy to the driver's question about it
      // (libgphoto2 then fails the capture, -1, though its events had come): busy right after
      // a capture is a body writing the picture to its card. Once the camera answers again,
      // the next count lists it; asking again would take a second one.
      // libgphoto2's driver dropped the picture it could not ask about from its own list of
      // the card's objects, which a reset of its file system keeps: the camera is opened again
      // before the next operation, which then lists the card afresh.
      WaitUntilReady(s);
      s.open_again = true;
      s.busy_seen = false;
      return GP_OK;
    }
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
