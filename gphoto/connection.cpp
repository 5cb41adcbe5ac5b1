// GphotoCamera: opening and closing the camera (and opening it again after it was lost), and its
// identity.
#include <fcntl.h>
#include <gphoto2/gphoto2.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include "camera/operations.h"
#include "gphoto/camera_thread.h"
#include "gphoto/gphoto_camera.h"
#include "gphoto/session.h"
#include "platform/serial_port.h"

namespace veltrop::gphoto {

namespace {

using camera_api::kIdBufferSize;
using camera_api::kTextBufferSize;

// libgphoto2's callbacks: progress keeps a call alive, a time-out cancels it.
GPContextFeedback CancelCallback(GPContext*, void* data) {
  return static_cast<CameraThread*>(data)->Cancelled() ? GP_CONTEXT_FEEDBACK_CANCEL
                                                       : GP_CONTEXT_FEEDBACK_OK;
}
void IdleCallback(GPContext*, void* data) { static_cast<CameraThread*>(data)->Progress(); }
unsigned ProgressStart(GPContext*, float, const char*, void* data) {
  static_cast<CameraThread*>(data)->Progress();
  return 1;
}
void ProgressUpdate(GPContext*, unsigned, float, void* data) {
  static_cast<CameraThread*>(data)->Progress();
}
void ProgressStop(GPContext*, unsigned, void*) {}

// libgphoto2's own messages (its error, status and message callbacks) go to standard error
// under the program's logging category veltrop.gphoto when VELTROP_GPHOTO_LOG is set (the
// program sets it for --verbose).
void LogLine(const char* text) {
  std::string line = std::string("veltrop.gphoto: ") + text;
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  line += '\n';
  if (::write(2, line.data(), line.size()) < 0) return;  // nowhere else to tell
}
void LogCallback(GPContext*, const char* text, void*) { LogLine(text); }
// Errors are also looked at for a busy answer that libgphoto2 turned into another result.
// And for an answer of the camera itself: the PTP driver names a response the camera gave
// ("PTP Access Denied"), while a failure of the link or of the protocol says no such name.
void ErrorCallback(GPContext*, const char* text, void* data) {
  auto* s = static_cast<Session*>(data);
  if (std::strstr(text, "Device Busy") != nullptr) s->busy_seen = true;
  if (std::strncmp(text, "PTP ", 4) == 0 && std::strstr(text, "I/O") == nullptr &&
      std::strstr(text, "Timeout") == nullptr && std::strstr(text, "Cancel") == nullptr) {
    s->camera_answered = true;
  }
  if (s->log) LogLine(text);
}

// libgphoto2's PTP/IP port closes descriptor 0 when it closes a camera (it takes an unset
// descriptor for 0), and then cannot use a socket that gets descriptor 0. Descriptor 0 is kept
// naming /dev/null so that neither can happen.
void HoldDescriptorZero() {
  if (::fcntl(0, F_GETFD) >= 0) return;
  const int fd = ::open("/dev/null", O_RDWR);
  if (fd > 0) ::close(fd);  // someone else took 0 in between
}

// libgphoto2 writes to a camera's socket without MSG_NOSIGNAL: a camera that went away would end
// the process with SIGPIPE. Ignored unless the program chose otherwise.
void IgnoreBrokenPipes() {
  struct sigaction current {};
  if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
    std::signal(SIGPIPE, SIG_IGN);
  }
}

void CloseCamera(Session& s) {
  if (s.camera == nullptr) return;
  gp_camera_exit(s.camera, s.context);
  gp_camera_unref(s.camera);
  s.camera = nullptr;
  HoldDescriptorZero();
}

// libgphoto2's result for a port it could not open, made plain: GP_ERROR_IO_INIT only when the
// device file exists and we may not open it (no permission), GP_ERROR_IO_USB_CLAIM when another
// program holds the camera.
int WhyNotOpened(int r, const std::string& path) {
  const std::string file = DeviceFile(path);
  if (!file.empty() && ::access(file.c_str(), F_OK) == 0 &&
      ::access(file.c_str(), R_OK | W_OK) != 0 && errno == EACCES) {
    return GP_ERROR_IO_INIT;
  }
  if (r == GP_ERROR_IO_LOCK) return GP_ERROR_IO_USB_CLAIM;
  return r == GP_ERROR_IO_INIT ? GP_ERROR_IO : r;
}

// Whether `path` is a PTP/IP port whose address libgphoto2 cannot read: it takes an IPv4 address
// of four decimal numbers from 0 to 255, optionally ":PORT" (1 to 65535), and nothing else
// ("ptpip:127.0.0.300", "ptpip:camera.local"). Other ports are libgphoto2's to judge.
bool MalformedPtpIpAddress(const std::string& path) {
  if (path.rfind("ptpip:", 0) != 0) return false;
  const std::string address = path.substr(6);
  const auto number = [](const std::string& text, long high) {
    if (text.empty() || text.size() > 5 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    return std::stol(text) <= high;
  };
  std::string host = address;
  if (const size_t colon = address.find(':'); colon != std::string::npos) {
    host = address.substr(0, colon);
    const std::string port = address.substr(colon + 1);
    if (!number(port, 65535) || std::stol(port) == 0) return true;
  }
  size_t parts = 0, from = 0;
  for (;;) {
    const size_t dot = host.find('.', from);
    if (!number(host.substr(from, dot - from), 255)) return true;
    ++parts;
    if (dot == std::string::npos) break;
    from = dot + 1;
  }
  return parts != 4;
}

// libgphoto2's result for a camera that did not open although something answered at its port,
// made plain: the camera itself refused (a PTP response, such as a session refused) or the peer
// does not speak the driver's protocol (no PTP answer at all), and a port libgphoto2 found
// malformed.
int WhyNotInitialised(int r, const Session& s) {
  if (r == GP_ERROR_BAD_PARAMETERS) return GP_ERROR_UNKNOWN_PORT;
  if (r != GP_ERROR) return r;
  return s.camera_answered ? GP_ERROR_CAMERA_ERROR : GP_ERROR_CORRUPTED_DATA;
}

// Whether a PTP/IP camera accepts a connection at `path` ("ptpip:ADDRESS[:PORT]"); true when the
// path is not one we can read. libgphoto2's PTP driver leaks what it allocated (some 66 KB) when
// its connection is refused, so a camera that is away is not handed to it again at every call.
bool Reachable(const std::string& path) {
  std::string host = path.substr(6), service = "15740";
  if (const size_t colon = host.find(':'); colon != std::string::npos) {
    if (host.find(':', colon + 1) != std::string::npos) return true;  // not host:port
    service = host.substr(colon + 1);
    host.resize(colon);
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0) return true;
  bool reached = false;
  for (addrinfo* a = found; a != nullptr && !reached; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    reached = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0;
    ::close(fd);
  }
  ::freeaddrinfo(found);
  return reached;
}

// Opens the camera of `model` (empty: the one detection on the port finds) on port `path`;
// `again`: a camera that was lost, whose PTP/IP address is asked first whether it is back.
int OpenCamera(Session& s, const std::string& path, const std::string& model, bool again) {
  // Told here in our words rather than by libgphoto2's message on stderr.
  if (MalformedPtpIpAddress(path)) return GP_ERROR_UNKNOWN_PORT;
  int r = gp_camera_new(&s.camera);
  if (r < GP_OK) return r;
  GPPortInfoList* ports = nullptr;
  gp_port_info_list_new(&ports);
  r = gp_port_info_list_load(ports);
  const int at = r < GP_OK ? r : gp_port_info_list_lookup_path(ports, path.c_str());
  GPPortInfo info;
  r = at < GP_OK ? GP_ERROR_UNKNOWN_PORT : gp_port_info_list_get_info(ports, at, &info);
  if (r >= GP_OK) r = gp_camera_set_port_info(s.camera, info);
  gp_port_info_list_free(ports);
  if (r < GP_OK) return r;

  if (!model.empty()) {
    CameraAbilitiesList* abilities = nullptr;
    gp_abilities_list_new(&abilities);
    r = gp_abilities_list_load(abilities, s.context);
    const int found = r < GP_OK ? r : gp_abilities_list_lookup_model(abilities, model.c_str());
    CameraAbilities a;
    r = found < GP_OK ? GP_ERROR_MODEL_NOT_FOUND
                      : gp_abilities_list_get_abilities(abilities, found, &a);
    if (r >= GP_OK) r = gp_camera_set_abilities(s.camera, a);
    gp_abilities_list_free(abilities);
    if (r < GP_OK) return r;
  }
  HoldDescriptorZero();
  if (again && path.rfind("ptpip:", 0) == 0 && !Reachable(path)) return GP_ERROR_IO;
  s.camera_answered = false;
  if ((r = gp_camera_init(s.camera, s.context)) < GP_OK) {
    return WhyNotOpened(WhyNotInitialised(r, s), path);
  }
  CameraAbilities a;
  if (gp_camera_get_abilities(s.camera, &a) >= GP_OK) s.model = a.model;
  return GP_OK;
}

std::string SerialNumber(Session& s) {
  WidgetValue v;
  return Read(s, {"serialnumber"}, &v) >= GP_OK ? v.text : std::string();
}

// The cameras libgphoto2's detection finds on USB.
std::vector<GphotoCamera::Detected> UsbCameras(GPContext* context) {
  std::vector<GphotoCamera::Detected> found;
  CameraList* list = nullptr;
  gp_list_new(&list);
  if (gp_camera_autodetect(list, context) >= GP_OK) {
    for (int i = 0; i < gp_list_count(list); ++i) {
      const char *name = nullptr, *value = nullptr;
      gp_list_get_name(list, i, &name);
      gp_list_get_value(list, i, &value);
      if (name != nullptr && value != nullptr && std::strncmp(value, "usb:", 4) == 0) {
        found.push_back({name, value});
      }
    }
  }
  gp_list_free(list);
  return found;
}

// Opens the first camera detection finds, or (`again`) the one of the same model and serial
// number, trying its last port first: a camera plugged in again may have a new address.
int OpenDetected(Session& s, const GphotoCamera::Detector& detect, bool again,
                 GphotoCamera::Detected* chosen, std::string* serial_number) {
  std::vector<GphotoCamera::Detected> found = detect ? detect() : UsbCameras(s.context);
  if (again) {
    std::erase_if(found, [&](const auto& d) { return d.model != chosen->model; });
    std::stable_partition(found.begin(), found.end(),
                          [&](const auto& d) { return d.port == chosen->port; });
  } else if (found.size() > 1) {
    found.resize(1);
  }
  if (found.empty()) return GP_ERROR_IO_USB_FIND;  // no camera plugged in
  int r = GP_ERROR_IO_USB_FIND;
  for (const GphotoCamera::Detected& d : found) {
    r = OpenCamera(s, d.port, d.model, again);
    if (r >= GP_OK && (!again || serial_number->empty() || SerialNumber(s) == *serial_number)) {
      *chosen = d;
      if (!again) *serial_number = SerialNumber(s);
      return GP_OK;
    }
    CloseCamera(s);
    if (r >= GP_OK) r = GP_ERROR_IO_USB_FIND;  // another camera of that model
  }
  return r;
}

// Pictures are taken onto the card wherever the camera lets us choose.
void ChooseCaptureTarget(Session& s) {
  WidgetValue target;
  if (Read(s, {"capturetarget"}, &target) < GP_OK) return;
  std::optional<int> card;
  for (size_t i = 0; i < target.choices.size(); ++i) {
    std::string lower = target.choices[i];
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.find("card") != std::string::npos) card = static_cast<int>(i);
  }
  const bool on_card = card && ChoiceIndex(target) == card;
  s.capture_into_memory =
      !on_card && (!card || Write(s, {"capturetarget"}, [&](CameraWidget* w, const WidgetValue& v) {
                              return SetChoice(w, v, *card);
                            }) < GP_OK);
}

struct Opening {
  int32_t port;
  bool again;
  GphotoCamera::Detector detect;
  GphotoCamera::Detected where;  // in: the camera to find again; out: the camera opened
  std::string serial_number;
};

int Open(Session& s, Opening& o) {
  s.context = gp_context_new();
  gp_context_set_cancel_func(s.context, CancelCallback, s.thread);
  gp_context_set_idle_func(s.context, IdleCallback, s.thread);
  gp_context_set_progress_funcs(s.context, ProgressStart, ProgressUpdate, ProgressStop, s.thread);
  s.log = !Env(kLogVariable).empty();
  gp_context_set_error_func(s.context, ErrorCallback, &s);
  if (s.log) {
    gp_context_set_status_func(s.context, LogCallback, nullptr);
    gp_context_set_message_func(s.context, LogCallback, nullptr);
  }
  std::string path = Env(kPortVariable), model = Env(kModelVariable);
  int r = GP_OK;
  if (path.empty() && o.port >= 1 && o.port <= 4) {
    path = "serial:" + platform::SerialDevicePath("COM" + std::to_string(o.port));
    if (model.empty()) return GP_ERROR_MODEL_NOT_FOUND;  // serial cameras cannot be detected
  }
  if (!path.empty()) {
    r = OpenCamera(s, path, model, o.again);
  } else if (o.port == kUsbPort) {
    r = OpenDetected(s, o.detect, o.again, &o.where, &o.serial_number);
  } else {
    return GP_ERROR_BAD_PARAMETERS;
  }
  if (r < GP_OK) return r;
  ChooseCaptureTarget(s);
  return GP_OK;
}

}  // namespace

std::string DeviceFile(const std::string& path) {
  unsigned bus = 0, device = 0;
  if (std::sscanf(path.c_str(), "usb:%u,%u", &bus, &device) == 2) {
    char file[64];
    std::snprintf(file, sizeof file, "/dev/bus/usb/%03u/%03u", bus, device);
    return file;
  }
  if (path.rfind("serial:", 0) == 0) return path.substr(7);
  return {};
}

bool StillThere(Session& s) {
  CameraStorageInformation* infos = nullptr;
  int count = 0;
  const int r = gp_camera_get_storageinfo(s.camera, &infos, &count, s.context);
  std::free(infos);
  // A broken PTP/IP connection answers a general error; a driver without storage information
  // says so, and a busy camera is there.
  return r >= GP_OK || r == GP_ERROR_NOT_SUPPORTED || r == GP_ERROR_CAMERA_BUSY;
}

Session::~Session() {
  CloseCamera(*this);
  if (context != nullptr) gp_context_unref(context);
}

int32_t GphotoCamera::OpenLocked(bool again) {
  SetThread(std::make_unique<CameraThread>(idle_limit_));
  auto session = std::make_shared<Session>();
  session->thread = thread_.get();
  auto opening = std::make_shared<Opening>(
      Opening{port_, again, detect_, {identity_.model, identity_.port}, identity_.serial_number});
  auto result = std::make_shared<int>(GP_ERROR);
  const bool in_time =
      thread_->Run([session, opening, result] { *result = Open(*session, *opening); });
  session_ = std::move(session);
  if (!in_time || *result < GP_OK) {
    CloseLocked(false);  // closed on the camera thread, or left with a stuck call
    return in_time ? *result : GP_ERROR_TIMEOUT;
  }
  identity_ = {opening->where.model, opening->serial_number, opening->where.port};
  gone_ = false;
  return 0;
}

int32_t GphotoCamera::SetPort(int32_t port) {
  platform::MutexLock lock(mutex_);
  IgnoreBrokenPipes();
  CloseLocked(true);
  gone_ = false;
  port_ = port;
  identity_ = {};
  if (!limit_problem_.empty()) {
    std::fprintf(stderr, "veltrop: %s\n", limit_problem_.c_str());
    return Remember(GP_ERROR_BAD_PARAMETERS);
  }
  const int32_t r = OpenLocked(false);
  if (r < 0) return Remember(r);
  Remember(0);
  return port;
}

int32_t GphotoCamera::CancelCall() {
  platform::MutexLock cancel(cancel_mutex_);
  if (waiting_ != nullptr) {
    waiting_->End();  // only a wait: nothing to cancel on the camera
    return 0;
  }
  // A wait about to begin ends at once too: the caller may have asked just before it.
  end_next_wait_ = true;
  if (running_ != nullptr) running_->Cancel();
  return 0;
}

int32_t GphotoCamera::Reset() {
  CancelCall();
  platform::MutexLock lock(mutex_);
  CloseLocked(true);
  gone_ = false;
  port_ = 0;
  return Remember(0);
}

int32_t GphotoCamera::GetId(char* text) {
  platform::MutexLock lock(mutex_);
  auto model = std::make_shared<std::string>();
  const int32_t r = Call([model](Session& s) {
    *model = s.model;
    return GP_OK;
  });
  if (r == 0) CopyText(*model, text, kIdBufferSize);
  return r;
}

int32_t GphotoCamera::GetText(const std::vector<const char*>& widgets, char* text, size_t size) {
  platform::MutexLock lock(mutex_);
  auto value = std::make_shared<WidgetValue>();
  const int32_t r = Call([widgets, value](Session& s) {
    int rc = Read(s, widgets, value.get());
    if (rc == GP_ERROR_NOT_SUPPORTED && widgets.front() == std::string("cameramodel")) {
      value->text = s.model;  // no widget: the model libgphoto2 knows
      return GP_OK;
    }
    return rc;
  });
  if (r == 0) CopyText(value->text, text, size);
  return r;
}

int32_t GphotoCamera::GetCamType(char* text) {
  return GetText({"cameramodel", "model"}, text, kTextBufferSize);
}
int32_t GphotoCamera::GetMaker(char* text) {
  return GetText({"manufacturer"}, text, kTextBufferSize);
}
int32_t GphotoCamera::GetVersion(char* text) {
  return GetText({"deviceversion"}, text, kTextBufferSize);
}
int32_t GphotoCamera::GetSerialNo(char* text) {
  return GetText({"serialnumber"}, text, kTextBufferSize);
}

}  // namespace veltrop::gphoto
