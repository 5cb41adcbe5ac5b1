// GphotoCamera: opening and closing the camera, and its identity.
#include <gphoto2/gphoto2.h>

#include <algorithm>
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
}  // namespace

int32_t GphotoCamera::SetPort(int32_t port) {
  platform::MutexLock lock(mutex_);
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
  platform::MutexLock lock(mutex_);
  CloseLocked();
  gone_ = false;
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
