// GphotoCamera: the listing of the pictures (the camera's files and the spooled captures), their
// names, the card's free space, and erasing the listed pictures.
#include <gphoto2/gphoto2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>

#include "camera/operations.h"
#include "gphoto/camera_thread.h"
#include "gphoto/gphoto_camera.h"
#include "gphoto/picture_names.h"
#include "gphoto/session.h"
#include "gphoto/spool.h"

namespace veltrop::gphoto {

namespace {

constexpr int kMaxFolderDepth = 32;
using camera_api::kFileNameSize;
using camera_api::kMemoryInfoWords;
using camera_api::kMemoryLeftWord;
using camera_api::kPictureInfoSize;

}  // namespace

void TakeInEvents(Session& s, const std::string& spool) {
  for (int i = 0; i < 256; ++i) {
    CameraEventType type = GP_EVENT_TIMEOUT;
    void* data = nullptr;
    const int r = gp_camera_wait_for_event(s.camera, 0, &type, &data, s.context);
    if (r >= GP_OK && type == GP_EVENT_FILE_ADDED && data != nullptr && s.capture_into_memory) {
      // Kept in the camera's memory only: saved now, or it would be lost (a refused deletion
      // leaves the camera's copy, which the listing then holds too).
      const auto* path = static_cast<const CameraFilePath*>(data);
      SaveCapture(s, spool, path->folder, path->name);
    }
    std::free(data);
    if (r < GP_OK || type == GP_EVENT_TIMEOUT) return;
    s.thread->Progress();
  }
}

namespace {

// Every file on the camera, folders walked depth first in byte order of their names, the
// files of a folder before its subfolders. Files whose size is unknown or too large for the
// 32-bit size are left out (and therefore never erased).
struct Found {
  std::string folder, name;
  int64_t size;
};
struct Walked {
  std::vector<Found> files;
  int32_t too_large = 0;  // files left out because their size does not fit
};
int Walk(Session& s, const std::string& folder, int depth, Walked* out) {
  CameraList* list = nullptr;
  gp_list_new(&list);
  int r = gp_camera_folder_list_files(s.camera, folder.c_str(), list, s.context);
  std::vector<std::string> names;
  for (int i = 0; r >= GP_OK && i < gp_list_count(list); ++i) {
    const char* name = nullptr;
    gp_list_get_name(list, i, &name);
    if (name != nullptr) names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (r < GP_OK) break;
    CameraFileInfo info{};
    r = gp_camera_file_get_info(s.camera, folder.c_str(), name.c_str(), &info, s.context);
    if (r >= GP_OK && (info.file.fields & GP_FILE_INFO_SIZE) &&
        info.file.size <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
      out->files.push_back({folder, name, static_cast<int64_t>(info.file.size)});
    } else if (r >= GP_OK && (info.file.fields & GP_FILE_INFO_SIZE)) {
      ++out->too_large;
    }
    s.thread->Progress();
  }
  names.clear();
  if (r >= GP_OK) {
    gp_list_reset(list);
    r = gp_camera_folder_list_folders(s.camera, folder.c_str(), list, s.context);
    for (int i = 0; r >= GP_OK && i < gp_list_count(list); ++i) {
      const char* name = nullptr;
      gp_list_get_name(list, i, &name);
      if (name != nullptr) names.emplace_back(name);
    }
  }
  gp_list_free(list);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (r < GP_OK || depth >= kMaxFolderDepth) break;
    r = Walk(s, folder == "/" ? "/" + name : folder + "/" + name, depth + 1, out);
  }
  return r < GP_OK ? r : GP_OK;
}
// libgphoto2 keeps the listings it made. Drivers that tell of new files by events update them;
// those without events (mass storage, Directory Browse: the disk port) would never show a file
// added later, so their listings are made afresh.
void ForgetListingsWithoutEvents(Session& s) {
  GPPortInfo info;
  GPPortType type = GP_PORT_NONE;
  if (gp_camera_get_port_info(s.camera, &info) >= GP_OK &&
      gp_port_info_get_type(info, &type) >= GP_OK && type == GP_PORT_DISK) {
    gp_filesystem_reset(s.camera->fs);
  }
}

struct Storage {
  uint64_t free_kbytes = 0, free_images = 0;
  bool has_images = false;
};
int ReadStorage(Session& s, Storage* out) {
  CameraStorageInformation* infos = nullptr;
  int count = 0;
  const int r = gp_camera_get_storageinfo(s.camera, &infos, &count, s.context);
  if (r < GP_OK) return r;
  for (int i = 0; i < count; ++i) {
    if (infos[i].fields & GP_STORAGEINFO_FREESPACEKBYTES) out->free_kbytes += infos[i].freekbytes;
    if (infos[i].fields & GP_STORAGEINFO_FREESPACEIMAGES) {
      out->free_images += infos[i].freeimages;
      out->has_images = true;
    }
  }
  std::free(infos);
  return count > 0 ? GP_OK : GP_ERROR_NOT_SUPPORTED;
}
// A file's folder and name as one key (a folder name holds no NUL).
std::string PathKey(const std::string& folder, const std::string& name) {
  std::string key = folder;
  key += '\0';
  key += name;
  return key;
}
int32_t Clamp32(uint64_t value) {
  return static_cast<int32_t>(
      std::min<uint64_t>(value, static_cast<uint64_t>(std::numeric_limits<int32_t>::max())));
}
}  // namespace

int32_t GphotoCamera::GetMemoryInfo(int32_t* record) {
  platform::MutexLock lock(mutex_);
  auto storage = std::make_shared<Storage>();
  const int32_t r = Call([storage](Session& s) { return ReadStorage(s, storage.get()); });
  if (r != 0) return r;
  std::fill(record, record + kMemoryInfoWords, 0);
  record[kMemoryLeftWord] = Clamp32(storage->free_kbytes);
  return 0;
}

int32_t GphotoCamera::GetRemainingCount() {
  platform::MutexLock lock(mutex_);
  auto storage = std::make_shared<Storage>();
  const int32_t r = Call([storage](Session& s) {
    const int rc = ReadStorage(s, storage.get());
    return rc < GP_OK ? rc : storage->has_images ? GP_OK : GP_ERROR_NOT_SUPPORTED;
  });
  return r == 0 ? Clamp32(storage->free_images) : r;
}

namespace {

// How often a wait for the camera's events looks for them: each look costs two wake-ups.
constexpr auto kEventLook = std::chrono::milliseconds(50);

// Whether the camera's driver tells of new files by events: not on the disk port (mass storage,
// Directory Browse), nor with a driver that cannot wait for them.
bool TellsOfNewFiles(Session& s) {
  GPPortInfo info;
  GPPortType type = GP_PORT_NONE;
  if (gp_camera_get_port_info(s.camera, &info) >= GP_OK &&
      gp_port_info_get_type(info, &type) >= GP_OK && type == GP_PORT_DISK) {
    return false;
  }
  return s.camera->functions != nullptr && s.camera->functions->wait_for_event != nullptr;
}

}  // namespace

int32_t GphotoCamera::WaitEvent(int32_t timeout_ms) {
  platform::MutexLock lock(mutex_);
  const auto wait = std::chrono::milliseconds(std::clamp(timeout_ms, 0, 1000));
  auto added = std::make_shared<int32_t>(0);
  auto end = std::make_shared<WaitEnd>();
  {
    platform::MutexLock cancel(cancel_mutex_);
    waiting_ = end;
    if (std::exchange(end_next_wait_, false)) end->End();
  }
  const int32_t r = Call([wait, added, end, spool = SpoolFolder()](Session& s) {
    if (!TellsOfNewFiles(s)) return GP_ERROR_NOT_SUPPORTED;
    const auto until = std::chrono::steady_clock::now() + wait;
    // Once a file is announced, only what already arrived is taken in (a RAW+JPEG pair's
    // second file), without waiting.
    for (int i = 0; i < 4096; ++i) {
      CameraEventType type = GP_EVENT_TIMEOUT;
      void* data = nullptr;
      // No time-out of libgphoto2's own: its PTP/IP driver looks once whatever it is given, and
      // a time-out only adds a wake-up; the sleeping is done below.
      const int rc = gp_camera_wait_for_event(s.camera, 0, &type, &data, s.context);
      if (rc >= GP_OK && type == GP_EVENT_FILE_ADDED && data != nullptr) {
        if (s.capture_into_memory) {
          // Kept in the camera's memory only: saved now, or it would be lost.
          const auto* path = static_cast<const CameraFilePath*>(data);
          SaveCapture(s, spool, path->folder, path->name);
        }
        ++*added;
      }
      std::free(data);
      if (rc < GP_OK) return *added > 0 ? GP_OK : rc;
      if (type == GP_EVENT_TIMEOUT) {
        // libgphoto2's PTP/IP driver looks for about 1 ms whatever the time-out: asked again
        // every kEventLook until the time is up (or CancelCall ends the wait), sleeping in
        // between.
        const auto now = std::chrono::steady_clock::now();
        if (*added > 0 || now >= until || s.thread->Cancelled()) return GP_OK;
        if (end->SleepUntil(std::min(until, now + kEventLook))) return GP_OK;
        continue;
      }
      s.thread->Progress();
    }
    return GP_OK;
  });
  {
    platform::MutexLock cancel(cancel_mutex_);
    waiting_.reset();
  }
  return r == 0 ? *added : r;
}

int32_t GphotoCamera::GetPictureCount() {
  platform::MutexLock lock(mutex_);
  auto found = std::make_shared<Walked>();
  const int32_t r = Call([found, spool = SpoolFolder()](Session& s) {
    TakeInEvents(s, spool);
    ForgetListingsWithoutEvents(s);
    return Walk(s, "/", 0, found.get());
  });
  listing_.clear();
  listed_ = false;
  if (r != 0) return r;
  for (Found& f : found->files) {
    listing_.push_back({std::move(f.folder), std::move(f.name), {}, f.size});
  }
  for (auto& [name, size] : SpooledFiles(SpoolFolder())) {
    if (size <= std::numeric_limits<int32_t>::max()) listing_.push_back({"", name, {}, size});
  }
  std::vector<std::string> camera_names;
  for (const Picture& p : listing_) camera_names.push_back(p.camera_name);
  const std::vector<std::string> names = UniquePictureNames(camera_names);
  for (size_t i = 0; i < listing_.size(); ++i) listing_[i].name = names[i];
  listed_ = true;
  return static_cast<int32_t>(listing_.size());
}

const GphotoCamera::Picture* GphotoCamera::Listed(int32_t index) const {
  if (index < 1 || static_cast<size_t>(index) > listing_.size()) return nullptr;
  return &listing_[static_cast<size_t>(index) - 1];
}

int32_t GphotoCamera::GetPictureInfo(int32_t index, void* record) {
  platform::MutexLock lock(mutex_);
  const Picture* p = Listed(index);
  if (p == nullptr) return Remember(GP_ERROR_BAD_PARAMETERS);
  std::memset(record, 0, kPictureInfoSize);
  const int32_t size = static_cast<int32_t>(p->size);
  std::memcpy(record, &size, sizeof size);
  return Remember(0);
}

int32_t GphotoCamera::GetPictureFileName(char* name, int32_t index) {
  platform::MutexLock lock(mutex_);
  const Picture* p = Listed(index);
  if (p == nullptr) return Remember(GP_ERROR_BAD_PARAMETERS);
  CopyText(p->name, name, kFileNameSize);
  return Remember(0);
}

int32_t GphotoCamera::GetPictureSize(int32_t index) {
  platform::MutexLock lock(mutex_);
  const Picture* p = index == 0 ? nullptr : Listed(index);
  if (index != 0 && p == nullptr) return Remember(GP_ERROR_BAD_PARAMETERS);
  const int32_t size = static_cast<int32_t>(index == 0 ? preview_.size() : p->size);
  size_asked_ = {index, size};
  return size;
}

int32_t GphotoCamera::EraseAll() {
  platform::MutexLock lock(mutex_);
  if (!listed_) return Remember(GP_ERROR_BAD_PARAMETERS);
  std::vector<Found> on_camera;
  std::vector<std::string> spooled;
  for (const Picture& p : listing_) {
    if (p.folder.empty()) {
      spooled.push_back(p.camera_name);
    } else {
      on_camera.push_back({p.folder, p.camera_name, p.size});
    }
  }
  listing_.clear();
  listed_ = false;
  const std::unique_ptr<Spool> spool = Spool::Open(SpoolFolder(), false);
  int32_t stayed = spool == nullptr ? static_cast<int32_t>(spooled.size()) : spool->Remove(spooled);
  // A camera may refuse a deletion and libgphoto2 still answer success: the card is listed again
  // afresh, and the erase succeeds only when none of the listed files remains.
  auto after = std::make_shared<Walked>();
  const int32_t r = Call([on_camera, after](Session& s) {
    for (const Found& f : on_camera) {
      gp_camera_file_delete(s.camera, f.folder.c_str(), f.name.c_str(), s.context);
      s.thread->Progress();
      if (s.thread->Cancelled()) break;
    }
    gp_filesystem_reset(s.camera->fs);
    return Walk(s, "/", 0, after.get());
  });
  if (r != 0) return r;
  // One look-up a listed file, so that a card of many files the camera refused to delete is
  // checked in linear time.
  std::unordered_set<std::string> remaining;
  remaining.reserve(after->files.size());
  for (const Found& a : after->files) remaining.insert(PathKey(a.folder, a.name));
  for (const Found& f : on_camera) stayed += remaining.contains(PathKey(f.folder, f.name));
  if (stayed > 0) return Remember(camera_api::kEraseStayedBase - stayed);
  return Remember(after->too_large);  // the files over 2 GiB stay on the card
}

}  // namespace veltrop::gphoto
