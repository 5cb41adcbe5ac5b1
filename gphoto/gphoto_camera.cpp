#include "gphoto/gphoto_camera.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gphoto2/gphoto2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "camera/operations.h"
#include "gphoto/camera_thread.h"
#include "gphoto/picture_names.h"
#include "platform/file.h"
#include "platform/serial_port.h"

namespace veltrop::gphoto {

// The open camera. Touched only by jobs on the camera thread (and by its destructor, which runs
// wherever the last job or owner lets go of it).
struct Session {
  Camera* camera = nullptr;
  GPContext* context = nullptr;
  CameraThread* thread = nullptr;
  std::string model;
  bool capture_into_memory = false;  // the camera keeps captures in its memory, not on a card

  ~Session() {
    if (camera != nullptr) {
      gp_camera_exit(camera, context);
      gp_camera_unref(camera);
    }
    if (context != nullptr) gp_context_unref(context);
  }
};

namespace {

constexpr int32_t kNotConnected = GP_ERROR;
constexpr int kMaxFolderDepth = 32;
using camera_api::kFileNameSize;
using camera_api::kIdBufferSize;
using camera_api::kMemoryInfoWords;
using camera_api::kMemoryLeftWord;
using camera_api::kPictureInfoSize;
using camera_api::kTextBufferSize;
constexpr int32_t kZoomLow = 65, kZoomHigh = 195;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::chrono::milliseconds IdleLimit() {
  const std::string text = Env(kTimeoutVariable);
  char* end = nullptr;
  const double seconds = text.empty() ? 0 : std::strtod(text.c_str(), &end);
  if (text.empty() || end == text.c_str() || !(seconds >= 0.1) || seconds > 3600) {
    return std::chrono::seconds(30);
  }
  return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

// Errors of the port layer that may mean the camera went away (unplugged, switched off).
bool IsIoError(int r) { return r == GP_ERROR_IO || (r <= GP_ERROR_TIMEOUT && r >= -99); }

void CopyText(const std::string& text, char* buffer, size_t size) {
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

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

// Where a picture's bytes go: a file descriptor of our own, or memory, block by block.
struct Sink {
  CameraThread* thread;
  int fd = -1;
  std::vector<char>* bytes = nullptr;
  uint64_t limit = 0;  // more bytes than listed are refused
  uint64_t written = 0;
};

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
      if (n <= 0) return GP_ERROR_IO_WRITE;
      done += static_cast<uint64_t>(n);
    }
  }
  sink->written += *len;
  sink->thread->Progress();
  return GP_OK;
}

// Reads a file (a spooled capture) into the sink.
int CopyFileToSink(const std::string& path, Sink& sink) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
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

// A configuration widget, read into plain values.
struct WidgetValue {
  CameraWidgetType type = GP_WIDGET_TEXT;
  std::string text;                              // text, radio and menu
  std::vector<std::string> choices;              // radio and menu
  float value = 0, low = 0, high = 0, step = 0;  // range and toggle
  bool read_only = false;
};

int FindWidget(Session& s, const std::vector<const char*>& names, CameraWidget** widget,
               const char** found) {
  int r = GP_ERROR_NOT_SUPPORTED;
  for (const char* name : names) {
    r = gp_camera_get_single_config(s.camera, name, widget, s.context);
    if (r >= GP_OK) {
      *found = name;
      return r;
    }
    if (IsIoError(r)) return r;
  }
  return r == GP_ERROR_BAD_PARAMETERS ? GP_ERROR_NOT_SUPPORTED : r;
}

WidgetValue ReadWidget(CameraWidget* widget) {
  WidgetValue v;
  gp_widget_get_type(widget, &v.type);
  int read_only = 0;
  gp_widget_get_readonly(widget, &read_only);
  v.read_only = read_only != 0;
  switch (v.type) {
    case GP_WIDGET_TEXT:
    case GP_WIDGET_RADIO:
    case GP_WIDGET_MENU: {
      const char* text = nullptr;
      if (gp_widget_get_value(widget, &text) >= GP_OK && text != nullptr) v.text = text;
      const int n = gp_widget_count_choices(widget);
      for (int i = 0; i < n; ++i) {
        const char* choice = nullptr;
        gp_widget_get_choice(widget, i, &choice);
        v.choices.emplace_back(choice != nullptr ? choice : "");
      }
      break;
    }
    case GP_WIDGET_RANGE:
      gp_widget_get_value(widget, &v.value);
      gp_widget_get_range(widget, &v.low, &v.high, &v.step);
      break;
    case GP_WIDGET_TOGGLE: {
      int on = 0;
      gp_widget_get_value(widget, &on);
      v.value = static_cast<float>(on);
      v.choices = {"Off", "On"};
      v.text = on ? "On" : "Off";
      break;
    }
    default:
      break;
  }
  return v;
}

// Reads the first of `names` that the camera has.
int Read(Session& s, const std::vector<const char*>& names, WidgetValue* out) {
  CameraWidget* widget = nullptr;
  const char* found = nullptr;
  const int r = FindWidget(s, names, &widget, &found);
  if (r < GP_OK) return r;
  *out = ReadWidget(widget);
  gp_widget_free(widget);
  return GP_OK;
}

// Changes the first of `names` that the camera has; `change` sets the widget's new value.
int Write(Session& s, const std::vector<const char*>& names,
          const std::function<int(CameraWidget*, const WidgetValue&)>& change) {
  CameraWidget* widget = nullptr;
  const char* found = nullptr;
  int r = FindWidget(s, names, &widget, &found);
  if (r < GP_OK) return r;
  const WidgetValue current = ReadWidget(widget);
  r = current.read_only ? GP_ERROR_NOT_SUPPORTED : change(widget, current);
  if (r >= GP_OK) r = gp_camera_set_single_config(s.camera, found, widget, s.context);
  gp_widget_free(widget);
  return r;
}

std::optional<int> ChoiceIndex(const WidgetValue& v) {
  auto it = std::find(v.choices.begin(), v.choices.end(), v.text);
  if (it == v.choices.end()) return std::nullopt;
  return static_cast<int>(it - v.choices.begin());
}

int SetChoice(CameraWidget* widget, const WidgetValue& v, int choice) {
  if (v.type == GP_WIDGET_TOGGLE) {
    int on = choice;
    return gp_widget_set_value(widget, &on);
  }
  if (v.type != GP_WIDGET_RADIO && v.type != GP_WIDGET_MENU) return GP_ERROR_NOT_SUPPORTED;
  return gp_widget_set_value(widget, v.choices[static_cast<size_t>(choice)].c_str());
}

// "87%", "87", "Full": the battery level in percent.
std::optional<int32_t> ParseBattery(const WidgetValue& v) {
  if (v.type == GP_WIDGET_RANGE) return static_cast<int32_t>(std::lround(v.value));
  const char* text = v.text.c_str();
  while (*text == ' ') ++text;
  char* end = nullptr;
  const long level = std::strtol(text, &end, 10);
  if (end != text && level >= 0 && level <= 100) return static_cast<int32_t>(level);
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "full") return 100;
  return std::nullopt;
}

// Where a capture that the camera keeps in its memory only is saved until the next download.
std::string DefaultSpoolFolder() {
  std::string base = Env("XDG_DATA_HOME");
  if (base.empty() && !Env("HOME").empty()) base = Env("HOME") + "/.local/share";
  if (base.empty()) return {};
  return base + "/veltrop/captured";
}

bool MakeFolders(const std::string& path) {
  for (size_t slash = 1; slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

std::vector<std::pair<std::string, int64_t>> SpooledFiles(const std::string& folder) {
  std::vector<std::pair<std::string, int64_t>> files;
  DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
  if (dir == nullptr) return files;
  while (dirent* entry = ::readdir(dir)) {
    struct stat st {};
    if (entry->d_name[0] == '.' || entry->d_name[0] == '~') continue;  // partial saves
    if (::stat((folder + "/" + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      files.emplace_back(entry->d_name, st.st_size);
    }
  }
  ::closedir(dir);
  std::sort(files.begin(), files.end());
  return files;
}

// Lets the camera's driver take in what the camera reported since the last look (a picture
// taken with the camera's own button), so that the next listing holds it. Drivers without
// events answer at once.
void TakeInEvents(Session& s) {
  for (int i = 0; i < 256; ++i) {
    CameraEventType type = GP_EVENT_TIMEOUT;
    void* data = nullptr;
    const int r = gp_camera_wait_for_event(s.camera, 0, &type, &data, s.context);
    std::free(data);
    if (r < GP_OK || type == GP_EVENT_TIMEOUT) return;
    s.thread->Progress();
  }
}

// Every file on the camera, folders walked depth first in byte order of their names, the
// files of a folder before its subfolders. Files whose size is unknown or too large for the
// 32-bit size are left out (and therefore never erased).
struct Found {
  std::string folder, name;
  int64_t size;
};
int Walk(Session& s, const std::string& folder, int depth, std::vector<Found>* out) {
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
      out->push_back({folder, name, static_cast<int64_t>(info.file.size)});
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

// The port and model to open for a port code, and whether detection must find the model.
int ChoosePort(Session& s, int32_t port, std::string* path, std::string* model) {
  *path = Env(kPortVariable);
  *model = Env(kModelVariable);
  if (!path->empty()) return GP_OK;
  if (port >= 1 && port <= 4) {
    *path = "serial:" + platform::SerialDevicePath("COM" + std::to_string(port));
    return model->empty() ? GP_ERROR_MODEL_NOT_FOUND : GP_OK;
  }
  if (port != kUsbPort) return GP_ERROR_BAD_PARAMETERS;
  CameraList* list = nullptr;
  gp_list_new(&list);
  int r = gp_camera_autodetect(list, s.context);
  if (r >= GP_OK) r = GP_ERROR_MODEL_NOT_FOUND;
  for (int i = 0; i < gp_list_count(list); ++i) {
    const char *name = nullptr, *value = nullptr;
    gp_list_get_name(list, i, &name);
    gp_list_get_value(list, i, &value);
    if (name != nullptr && value != nullptr && std::strncmp(value, "usb:", 4) == 0) {
      *path = value;
      *model = name;
      r = GP_OK;
      break;
    }
  }
  gp_list_free(list);
  return r;
}

int Open(Session& s, int32_t port) {
  s.context = gp_context_new();
  gp_context_set_cancel_func(s.context, CancelCallback, s.thread);
  gp_context_set_idle_func(s.context, IdleCallback, s.thread);
  gp_context_set_progress_funcs(s.context, ProgressStart, ProgressUpdate, ProgressStop, s.thread);
  std::string path, model;
  int r = ChoosePort(s, port, &path, &model);
  if (r < GP_OK) return r;
  if ((r = gp_camera_new(&s.camera)) < GP_OK) return r;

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
  if ((r = gp_camera_init(s.camera, s.context)) < GP_OK) return r;
  CameraAbilities a;
  if (gp_camera_get_abilities(s.camera, &a) >= GP_OK) s.model = a.model;

  // Pictures are taken onto the card wherever the camera lets us choose.
  WidgetValue target;
  if (Read(s, {"capturetarget"}, &target) >= GP_OK) {
    std::optional<int> card;
    for (size_t i = 0; i < target.choices.size(); ++i) {
      std::string lower = target.choices[i];
      std::transform(lower.begin(), lower.end(), lower.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      if (lower.find("card") != std::string::npos) card = static_cast<int>(i);
    }
    const bool on_card = card && ChoiceIndex(target) == card;
    s.capture_into_memory = !on_card && (!card || Write(s, {"capturetarget"},
                                                        [&](CameraWidget* w, const WidgetValue& v) {
                                                          return SetChoice(w, v, *card);
                                                        }) < GP_OK);
  }
  return GP_OK;
}

int32_t ZoomFromWidget(const WidgetValue& v) {
  if (v.high <= v.low) return kZoomLow;
  const double t = (v.value - v.low) / (v.high - v.low);
  return static_cast<int32_t>(std::lround(kZoomLow + t * (kZoomHigh - kZoomLow)));
}

float ZoomToWidget(const WidgetValue& v, int32_t zoom) {
  const double t = static_cast<double>(std::clamp(zoom, kZoomLow, kZoomHigh) - kZoomLow) /
                   (kZoomHigh - kZoomLow);
  double value = v.low + t * (v.high - v.low);
  if (v.step > 0) value = v.low + std::round((value - v.low) / v.step) * v.step;
  return static_cast<float>(std::clamp(value, double(v.low), double(v.high)));
}

const std::vector<const char*> kZoomWidgets = {"zoom", "focallength"};

}  // namespace

GphotoCamera::GphotoCamera() : idle_limit_(IdleLimit()) {}

GphotoCamera::~GphotoCamera() {
  std::lock_guard lock(mutex_);
  CloseLocked();
}

void GphotoCamera::CloseLocked() {
  listing_.clear();
  listed_ = false;
  preview_.clear();
  if (thread_ == nullptr) return;
  // Closed on the camera thread, under the time limit like every other call.
  if (session_ != nullptr && !thread_->TimedOut()) {
    thread_->Run([session = std::move(session_)]() mutable { session.reset(); });
  }
  if (thread_->TimedOut() && !thread_->WaitIdle()) {
    // A call is still stuck inside libgphoto2: leave that thread, its camera and this library
    // in place rather than pull the code out from under it.
    Dl_info self{};
    if (::dladdr(reinterpret_cast<void*>(&IdleCallback), &self) != 0 && self.dli_fname) {
      ::dlopen(self.dli_fname, RTLD_NOW | RTLD_NODELETE | RTLD_NOLOAD);
    }
    (void)thread_.release();
    new std::shared_ptr<Session>(std::move(session_));
    return;
  }
  thread_.reset();   // waits for the thread: no job runs any more
  session_.reset();  // a camera that ran out of time: closed here
}

int32_t GphotoCamera::Remember(int32_t result) {
  last_error_ = result < 0 ? result : 0;
  return result;
}

int32_t GphotoCamera::Error() const {
  std::lock_guard lock(mutex_);
  return last_error_;
}

int32_t GphotoCamera::Call(const std::function<int(Session&)>& job) {
  if (gone_) return Remember(GP_ERROR_IO);
  if (session_ == nullptr) return Remember(kNotConnected);
  struct Outcome {
    int result = GP_ERROR;
    bool gone = false;
  };
  auto outcome = std::make_shared<Outcome>();
  const bool in_time = thread_->Run([session = session_, job, outcome] {
    outcome->result = job(*session);
    if (IsIoError(outcome->result)) {
      // Unplugged, or only a file that could not be read? The camera's answer tells.
      auto summary = std::make_unique<CameraText>();
      outcome->gone =
          IsIoError(gp_camera_get_summary(session->camera, summary.get(), session->context));
    }
  });
  if (!in_time || outcome->gone) {
    gone_ = true;
    return Remember(in_time ? GP_ERROR_IO : GP_ERROR_TIMEOUT);
  }
  return Remember(outcome->result);
}

int32_t GphotoCamera::SetPort(int32_t port) {
  std::lock_guard lock(mutex_);
  CloseLocked();
  gone_ = false;
  thread_ = std::make_unique<CameraThread>(idle_limit_);
  auto session = std::make_shared<Session>();
  session->thread = thread_.get();
  auto result = std::make_shared<int>(GP_ERROR);
  const bool in_time = thread_->Run([session, port, result] { *result = Open(*session, port); });
  if (!in_time || *result < GP_OK) {
    session_ = std::move(session);  // closed on the camera thread, or left with a stuck call
    CloseLocked();
    return Remember(in_time ? *result : GP_ERROR_TIMEOUT);
  }
  session_ = std::move(session);
  Remember(0);
  return port;
}

int32_t GphotoCamera::Reset() {
  std::lock_guard lock(mutex_);
  CloseLocked();
  gone_ = false;
  return Remember(0);
}

int32_t GphotoCamera::GetId(char* text) {
  std::lock_guard lock(mutex_);
  auto model = std::make_shared<std::string>();
  const int32_t r = Call([model](Session& s) {
    *model = s.model;
    return GP_OK;
  });
  if (r == 0) CopyText(*model, text, kIdBufferSize);
  return r;
}

int32_t GphotoCamera::GetText(const std::vector<const char*>& widgets, char* text, size_t size) {
  std::lock_guard lock(mutex_);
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

int32_t GphotoCamera::GetBatteryStatus() {
  std::lock_guard lock(mutex_);
  auto level = std::make_shared<int32_t>(0);
  const int32_t r = Call([level](Session& s) {
    WidgetValue v;
    int rc = Read(s, {"batterylevel"}, &v);
    if (rc < GP_OK) return rc;
    auto parsed = ParseBattery(v);
    if (!parsed) return GP_ERROR_NOT_SUPPORTED;
    *level = *parsed;
    return GP_OK;
  });
  return r == 0 ? *level : r;
}

namespace {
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
int32_t Clamp32(uint64_t value) {
  return static_cast<int32_t>(
      std::min<uint64_t>(value, static_cast<uint64_t>(std::numeric_limits<int32_t>::max())));
}
}  // namespace

int32_t GphotoCamera::GetMemoryInfo(int32_t* record) {
  std::lock_guard lock(mutex_);
  auto storage = std::make_shared<Storage>();
  const int32_t r = Call([storage](Session& s) { return ReadStorage(s, storage.get()); });
  if (r != 0) return r;
  std::fill(record, record + kMemoryInfoWords, 0);
  record[kMemoryLeftWord] = Clamp32(storage->free_kbytes);
  return 0;
}

int32_t GphotoCamera::GetRemainingCount() {
  std::lock_guard lock(mutex_);
  auto storage = std::make_shared<Storage>();
  const int32_t r = Call([storage](Session& s) {
    const int rc = ReadStorage(s, storage.get());
    return rc < GP_OK ? rc : storage->has_images ? GP_OK : GP_ERROR_NOT_SUPPORTED;
  });
  return r == 0 ? Clamp32(storage->free_images) : r;
}

std::string GphotoCamera::SpoolFolder() const {
  const std::string chosen = Env(kSpoolVariable);
  return chosen.empty() ? DefaultSpoolFolder() : chosen;
}

int32_t GphotoCamera::GetPictureCount() {
  std::lock_guard lock(mutex_);
  auto found = std::make_shared<std::vector<Found>>();
  const int32_t r = Call([found](Session& s) {
    TakeInEvents(s);
    return Walk(s, "/", 0, found.get());
  });
  listing_.clear();
  listed_ = false;
  if (r != 0) return r;
  for (Found& f : *found) listing_.push_back({std::move(f.folder), std::move(f.name), {}, f.size});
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
  std::lock_guard lock(mutex_);
  const Picture* p = Listed(index);
  if (p == nullptr) return Remember(GP_ERROR_BAD_PARAMETERS);
  std::memset(record, 0, kPictureInfoSize);
  const int32_t size = static_cast<int32_t>(p->size);
  std::memcpy(record, &size, sizeof size);
  return Remember(0);
}

int32_t GphotoCamera::GetPictureFileName(char* name, int32_t index) {
  std::lock_guard lock(mutex_);
  const Picture* p = Listed(index);
  if (p == nullptr) return Remember(GP_ERROR_BAD_PARAMETERS);
  CopyText(p->name, name, kFileNameSize);
  return Remember(0);
}

int32_t GphotoCamera::GetPictureSize(int32_t index) {
  std::lock_guard lock(mutex_);
  const Picture* p = index == 0 ? nullptr : Listed(index);
  if (index != 0 && p == nullptr) return Remember(GP_ERROR_BAD_PARAMETERS);
  const int32_t size = static_cast<int32_t>(index == 0 ? preview_.size() : p->size);
  size_asked_ = {index, size};
  return size;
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
  const std::string spool = p->folder.empty() ? SpoolFolder() + "/" + p->camera_name : "";
  const int32_t r = Call([picture = *p, spool, own_fd, out](Session& s) {
    Sink sink{s.thread, own_fd ? *own_fd : -1, own_fd ? nullptr : out.get(),
              static_cast<uint64_t>(picture.size)};
    if (!own_fd) out->reserve(static_cast<size_t>(picture.size));
    int rc = spool.empty() ? FetchFile(s, picture.folder, picture.camera_name, sink)
                           : CopyFileToSink(spool, sink);
    if (rc >= GP_OK && sink.written != static_cast<uint64_t>(picture.size)) {
      rc = GP_ERROR_CORRUPTED_DATA;
    }
    return rc;
  });
  if (r == 0 && bytes != nullptr) *bytes = std::move(*out);
  return r;
}

int32_t GphotoCamera::GetPictureBuffer(void* buffer, int32_t index) {
  std::lock_guard lock(mutex_);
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
  std::lock_guard lock(mutex_);
  return Transfer(index, fd, nullptr);
}

int32_t GphotoCamera::EraseAll() {
  std::lock_guard lock(mutex_);
  if (!listed_) return Remember(GP_ERROR_BAD_PARAMETERS);
  int32_t result = 0;
  for (const Picture& p : listing_) {
    int32_t r = 0;
    if (p.folder.empty()) {
      r = ::unlink((SpoolFolder() + "/" + p.camera_name).c_str()) == 0 ? 0 : GP_ERROR_OS_FAILURE;
    } else {
      r = Call([folder = p.folder, name = p.camera_name](Session& s) {
        return gp_camera_file_delete(s.camera, folder.c_str(), name.c_str(), s.context);
      });
    }
    if (r != 0 && result == 0) result = r;
    if (gone_) break;
  }
  listing_.clear();
  listed_ = false;
  return Remember(result);
}

int32_t GphotoCamera::TakePic() {
  std::lock_guard lock(mutex_);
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
    for (int n = 1; ::access(target.c_str(), F_OK) == 0; ++n) {
      target = spool + "/" + std::to_string(n) + "_" + name;
    }
    const std::string partial = spool + "/~" + name;
    const int fd = platform::CreateFileForWriting(partial);
    if (fd < 0) return GP_ERROR_OS_FAILURE;
    Sink sink{s.thread, fd, nullptr, std::numeric_limits<uint64_t>::max()};
    r = FetchFile(s, path.folder, path.name, sink);
    if (platform::CloseFile(fd) != 0 && r >= GP_OK) r = GP_ERROR_OS_FAILURE;
    if (r >= GP_OK && ::rename(partial.c_str(), target.c_str()) != 0) r = GP_ERROR_OS_FAILURE;
    if (r < GP_OK) {
      ::unlink(partial.c_str());
      return r;
    }
    gp_camera_file_delete(s.camera, path.folder, path.name, s.context);
    return GP_OK;
  });
}

int32_t GphotoCamera::TakePreview() {
  std::lock_guard lock(mutex_);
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

namespace {
const std::vector<const char*> kFlash = {"flashmode"};
}  // namespace

int32_t GphotoCamera::GetSetting(const Setting& setting) {
  std::lock_guard lock(mutex_);
  auto code = std::make_shared<int32_t>(0);
  const int32_t r = Call([setting, code](Session& s) {
    WidgetValue v;
    int rc = Read(s, setting.widgets, &v);
    if (rc < GP_OK) return rc;
    const std::optional<int> choice = ChoiceIndex(v);
    const std::optional<int32_t> found =
        choice ? CodeForChoice(setting.rows, v.choices, *choice) : std::nullopt;
    if (!found) return GP_ERROR_NOT_SUPPORTED;
    *code = *found;
    return GP_OK;
  });
  return r == 0 ? *code : r;
}

int32_t GphotoCamera::SetSetting(const Setting& setting, int32_t code) {
  std::lock_guard lock(mutex_);
  return Call([setting, code](Session& s) {
    return Write(s, setting.widgets, [&](CameraWidget* w, const WidgetValue& v) {
      const std::optional<int> choice = ChoiceForCode(setting.rows, v.choices, code);
      return choice ? SetChoice(w, v, *choice) : GP_ERROR_NOT_SUPPORTED;
    });
  });
}

int32_t GphotoCamera::GetFlashMode() { return GetSetting({kFlash, TableRows(kFlashTable)}); }
int32_t GphotoCamera::SetFlashMode(int32_t mode) {
  return SetSetting({kFlash, TableRows(kFlashTable)}, mode & 3);
}
int32_t GphotoCamera::GetFocus() { return GetSetting({{"focusmode"}, TableRows(kFocusTable)}); }
int32_t GphotoCamera::SetFocus(int32_t code) {
  return SetSetting({{"focusmode"}, TableRows(kFocusTable)}, code);
}
int32_t GphotoCamera::GetLightSource() {
  return GetSetting({{"whitebalance"}, TableRows(kLightSourceTable)});
}
int32_t GphotoCamera::SetLightSource(int32_t code) {
  return SetSetting({{"whitebalance"}, TableRows(kLightSourceTable)}, code);
}
int32_t GphotoCamera::GetResolution() {
  return GetSetting({{"imagesize"}, TableRows(kResolutionTable)});
}
int32_t GphotoCamera::SetResolution(int32_t code) {
  return SetSetting({{"imagesize"}, TableRows(kResolutionTable)}, code);
}
int32_t GphotoCamera::GetIsoSpeedRatings() { return GetSetting({{"iso"}, TableRows(kIsoTable)}); }
int32_t GphotoCamera::SetIsoSpeedRatings(int32_t code) {
  return SetSetting({{"iso"}, TableRows(kIsoTable)}, code);
}
int32_t GphotoCamera::GetBeepMode() { return GetSetting({{"beep"}, TableRows(kBeeperTable)}); }
int32_t GphotoCamera::SetBeepMode(int32_t code) {
  return SetSetting({{"beep"}, TableRows(kBeeperTable)}, code);
}
int32_t GphotoCamera::GetAudio() { return Unsupported(); }
int32_t GphotoCamera::SetAudio(int32_t) { return Unsupported(); }
int32_t GphotoCamera::GetColorMode() {
  return GetSetting({{"colormode"}, TableRows(kColourTable)});
}
int32_t GphotoCamera::SetColorMode(int32_t code) {
  return SetSetting({{"colormode"}, TableRows(kColourTable)}, code);
}
int32_t GphotoCamera::GetSharpness() {
  return GetSetting({{"sharpness"}, TableRows(kSharpnessTable)});
}

int32_t GphotoCamera::GetCompression() {
  std::lock_guard lock(mutex_);
  auto code = std::make_shared<int32_t>(0);
  const int32_t r = Call([code](Session& s) {
    WidgetValue v;
    int rc = Read(s, {"imagequality", "imageformat"}, &v);
    if (rc < GP_OK) return rc;
    const std::optional<int> choice = ChoiceIndex(v);
    if (!choice) return GP_ERROR_NOT_SUPPORTED;
    *code = *choice;
    return GP_OK;
  });
  return r == 0 ? *code : r;
}

int32_t GphotoCamera::GetDigitalZoom() {
  std::lock_guard lock(mutex_);
  auto value = std::make_shared<int32_t>(0);
  const int32_t r = Call([value](Session& s) {
    WidgetValue v;
    int rc = Read(s, {"digitalzoom"}, &v);
    if (rc < GP_OK) return rc;
    if (v.type == GP_WIDGET_RANGE || v.type == GP_WIDGET_TOGGLE) {
      *value = static_cast<int32_t>(std::lround(v.value));
    } else {
      const std::optional<int> choice = ChoiceIndex(v);
      if (!choice) return GP_ERROR_NOT_SUPPORTED;
      *value = *choice;
    }
    return GP_OK;
  });
  return r == 0 ? *value : r;
}

int32_t GphotoCamera::GetFocalLength(int32_t* record) {
  std::lock_guard lock(mutex_);
  auto value = std::make_shared<WidgetValue>();
  const int32_t r = Call([value](Session& s) {
    const int rc = Read(s, kZoomWidgets, value.get());
    return rc < GP_OK ? rc : value->type == GP_WIDGET_RANGE ? GP_OK : GP_ERROR_NOT_SUPPORTED;
  });
  if (r != 0) return r;
  record[0] = ZoomFromWidget(*value);
  record[1] = static_cast<int32_t>(std::lround(value->value));
  return 0;
}

int32_t GphotoCamera::SetFocalLength(const int32_t* record) {
  std::lock_guard lock(mutex_);
  const int32_t zoom = record[0];
  return Call([zoom](Session& s) {
    return Write(s, kZoomWidgets, [zoom](CameraWidget* w, const WidgetValue& v) {
      if (v.type != GP_WIDGET_RANGE) return GP_ERROR_NOT_SUPPORTED;
      const float value = ZoomToWidget(v, zoom);
      return gp_widget_set_value(w, &value);
    });
  });
}

int32_t GphotoCamera::Unsupported() {
  std::lock_guard lock(mutex_);
  return Remember(GP_ERROR_NOT_SUPPORTED);
}

}  // namespace veltrop::gphoto
