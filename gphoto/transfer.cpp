// GphotoCamera: a picture's bytes, into the caller's file or buffer, from the camera or from the
// spool folder.
#include <fcntl.h>
#include <gphoto2/gphoto2.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "gphoto/camera_thread.h"
#include "gphoto/gphoto_camera.h"
#include "gphoto/session.h"
#include "gphoto/spool.h"

namespace veltrop::gphoto {

namespace {

int SinkSize(void* priv, uint64_t* size) {
  *size = static_cast<Sink*>(priv)->written;
  return GP_OK;
}
int SinkRead(void*, unsigned char*, uint64_t*) { return GP_ERROR_NOT_SUPPORTED; }
int SinkWrite(void* priv, unsigned char* data, uint64_t* len) {
  auto* sink = static_cast<Sink*>(priv);
  if (sink->thread->Cancelled()) return GP_ERROR_CANCEL;
  if (sink->written + *len > sink->limit) return GP_ERROR_CORRUPTED_DATA;
  if (sink->bytes != nullptr) {
    sink->bytes->insert(sink->bytes->end(), data, data + *len);
  } else {
    for (uint64_t done = 0; done < *len;) {
      const ssize_t n = ::write(sink->fd, data + done, *len - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        sink->write_error = n < 0 ? errno : ENOSPC;
        return GP_ERROR_IO_WRITE;
      }
      done += static_cast<uint64_t>(n);
    }
  }
  sink->written += *len;
  sink->thread->Progress();
  return GP_OK;
}

// Reads a spooled capture into the sink.
int CopyFileToSink(const std::string& folder, const std::string& name, Sink& sink) {
  const std::unique_ptr<Spool> spool = Spool::Open(folder, false);
  const int fd = spool == nullptr ? -1 : spool->OpenForReading(name);
  if (fd < 0) return GP_ERROR_FILE_NOT_FOUND;
  std::vector<unsigned char> block(256 * 1024);
  int result = GP_OK;
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0) result = GP_ERROR_IO_READ;
    if (n <= 0) break;
    uint64_t len = static_cast<uint64_t>(n);
    result = SinkWrite(&sink, block.data(), &len);
    if (result < 0) break;
  }
  ::close(fd);
  return result;
}

// A picture is read in parts of its own (gp_camera_file_read at offsets) rather than in
// libgphoto2's fixed 1 MiB ones: each part must arrive well within the time limit on the slowest
// link that still flows, since the limit is counted from the last part received. The first
// part is what such a link brings in a quarter of the limit (4 to 64 KiB); the next ones carry
// what the link brought in an eighth of the limit, up to 8 MiB.
constexpr double kSlowestLink = 16 * 1024;  // bytes per second
constexpr uint64_t kSmallestPart = 4 * 1024, kFirstPartAtMost = 64 * 1024;
constexpr uint64_t kLargestPart = 8 * 1024 * 1024;

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

uint64_t FirstPart(std::chrono::milliseconds limit) {
  return std::clamp(static_cast<uint64_t>(kSlowestLink * Seconds(limit) / 4), kSmallestPart,
                    kFirstPartAtMost);
}

uint64_t NextPart(uint64_t got, std::chrono::steady_clock::duration took,
                  std::chrono::milliseconds limit) {
  const double fits = static_cast<double>(got) / std::max(Seconds(took), 1e-4) * Seconds(limit) / 8;
  return std::clamp(static_cast<uint64_t>(fits), FirstPart(limit), kLargestPart);
}

// A JPEG ends with its end-of-image marker (maybe followed by padding); a copy whose last bytes
// lack one was cut short. A camera that announces less than the file holds is read only as far
// as it announced (libgphoto2 keeps reads within the announced size): this is how such a copy
// is told.
class JpegEnd {
 public:
  void Add(const unsigned char* data, uint64_t n) {
    if (head_.size() < 3) head_.insert(head_.end(), data, data + std::min<uint64_t>(n, 3));
    tail_.insert(tail_.end(), data, data + n);
    if (tail_.size() > kWindow) tail_.erase(tail_.begin(), tail_.end() - kWindow);
  }
  bool CutShort() const {
    const bool jpeg = head_.size() >= 3 && head_[0] == 0xFF && head_[1] == 0xD8 && head_[2] == 0xFF;
    if (!jpeg) return false;
    for (size_t i = 0; i + 1 < tail_.size(); ++i) {
      if (tail_[i] == 0xFF && tail_[i + 1] == 0xD9) return false;
    }
    return true;
  }

 private:
  static constexpr size_t kWindow = 4096;
  std::vector<unsigned char> head_, tail_;
};

// Reads the camera's file into the sink in parts; a libgphoto2 result.
int ReadInParts(Session& s, const std::string& folder, const std::string& name, uint64_t size,
                Sink& sink) {
  // A small one whole: a file longer than announced then shows (its data overflows the sink).
  const uint64_t first = FirstPart(s.thread->limit());
  if (size <= first) return FetchFile(s, folder, name, sink);
  std::vector<unsigned char> part;
  JpegEnd end;
  uint64_t want = first;
  while (sink.written < size) {
    part.resize(static_cast<size_t>(std::min(want, size - sink.written)));
    uint64_t got = part.size();
    const auto start = std::chrono::steady_clock::now();
    const int r =
        gp_camera_file_read(s.camera, folder.c_str(), name.c_str(), GP_FILE_TYPE_NORMAL,
                            sink.written, reinterpret_cast<char*>(part.data()), &got, s.context);
    // A driver that cannot read parts reads the file whole.
    if (r == GP_ERROR_NOT_SUPPORTED && sink.written == 0) return FetchFile(s, folder, name, sink);
    if (r < GP_OK) return r;
    if (got == 0 || got > part.size()) break;  // the camera's end, before the announced one
    end.Add(part.data(), got);
    const int w = SinkWrite(&sink, part.data(), &got);  // the part counts as progress
    if (w < GP_OK) return w;
    want = NextPart(got, std::chrono::steady_clock::now() - start, s.thread->limit());
  }
  if (sink.written == size && end.CutShort()) return GP_ERROR_CORRUPTED_DATA;
  return GP_OK;
}

}  // namespace

int FetchFile(Session& s, const std::string& folder, const std::string& name, Sink& sink) {
  static CameraFileHandler handler = {SinkSize, SinkRead, SinkWrite};
  CameraFile* file = nullptr;
  int r = gp_file_new_from_handler(&file, &handler, &sink);
  if (r < GP_OK) return r;
  r = gp_camera_file_get(s.camera, folder.c_str(), name.c_str(), GP_FILE_TYPE_NORMAL, file,
                         s.context);
  gp_file_unref(file);
  return r;
}

int32_t GphotoCamera::Transfer(int32_t index, int fd, std::vector<char>* bytes) {
  const Picture* p = Listed(index);
  if (p == nullptr) return Remember(GP_ERROR_BAD_PARAMETERS);
  // The job writes through a descriptor of its own: should it outlive a time-out, it can
  // never write into whatever file the caller's number names next. Closed with the job.
  std::shared_ptr<int> own_fd;
  if (bytes == nullptr) {
    own_fd.reset(new int(::fcntl(fd, F_DUPFD_CLOEXEC, 0)), [](int* f) {
      if (*f >= 0) ::close(*f);
      delete f;
    });
    if (*own_fd < 0) return Remember(GP_ERROR_BAD_PARAMETERS);
  }
  auto out = std::make_shared<std::vector<char>>();
  const std::string spool = p->folder.empty() ? SpoolFolder() : "";
  // Where the file started: a transfer asked again (after a busy answer) starts it again.
  const off_t start = own_fd ? ::lseek(*own_fd, 0, SEEK_CUR) : 0;
  // Atomic: a job that outlived its time-out still writes it while this thread reads.
  auto write_error = std::make_shared<std::atomic<int>>(0);
  const int32_t r = Call([picture = *p, spool, own_fd, out, start, write_error](Session& s) {
    if (own_fd && ::lseek(*own_fd, 0, SEEK_CUR) != start) {
      if (start < 0 || ::lseek(*own_fd, start, SEEK_SET) != start ||
          ::ftruncate(*own_fd, start) != 0) {
        return GP_ERROR_IO_WRITE;  // not a file that can be written again
      }
    }
    out->clear();
    Sink sink{s.thread, own_fd ? *own_fd : -1, own_fd ? nullptr : out.get(),
              static_cast<uint64_t>(picture.size)};
    if (!own_fd) out->reserve(static_cast<size_t>(picture.size));
    int rc = spool.empty() ? ReadInParts(s, picture.folder, picture.camera_name,
                                         static_cast<uint64_t>(picture.size), sink)
                           : CopyFileToSink(spool, picture.camera_name, sink);
    *write_error = sink.write_error;
    // The disk's fault, not the camera's, whatever libgphoto2 made of it.
    if (sink.write_error != 0) return GP_ERROR_IO_WRITE;
    if (rc >= GP_OK && sink.written != static_cast<uint64_t>(picture.size)) {
      rc = GP_ERROR_CORRUPTED_DATA;
    }
    return rc;
  });
  if (r == 0 && bytes != nullptr) *bytes = std::move(*out);
  // The caller learns why the file could not be written as from a write of its own.
  if (const int error = write_error->load(); r < 0 && error != 0) errno = error;
  return r;
}

int32_t GphotoCamera::GetPictureBuffer(void* buffer, int32_t index) {
  platform::MutexLock lock(mutex_);
  // The caller's buffer has the size it asked for just before; a preview taken, or a listing
  // made, since then may have another size, and is not written into that buffer.
  const Picture* p = index == 0 ? nullptr : Listed(index);
  const int64_t size = index == 0 ? static_cast<int64_t>(preview_.size()) : p ? p->size : -1;
  if (size_asked_ && size_asked_->first == index && size_asked_->second != size) {
    return Remember(GP_ERROR_FIXED_LIMIT_EXCEEDED);
  }
  if (index == 0) {
    if (!preview_.empty()) std::memcpy(buffer, preview_.data(), preview_.size());
    return Remember(0);
  }
  std::vector<char> bytes;
  const int32_t r = Transfer(index, -1, &bytes);
  if (r == 0) std::memcpy(buffer, bytes.data(), bytes.size());
  return r;
}

int32_t GphotoCamera::GetPictureFile(int32_t fd, int32_t index) {
  platform::MutexLock lock(mutex_);
  return Transfer(index, fd, nullptr);
}

}  // namespace veltrop::gphoto
