// The test-facing control of the simulated camera (camsim/camsim.h).

#include "camsim/camsim.h"
#include "camsim/state.h"

namespace camsim {
namespace {

using internal::Camera;

// Runs `f` on the state under the camera's lock.
template <typename F>
auto Locked(F f) {
  // The plain auto return type drops any reference, so callers get a value made before the lock is
  // released.
  Camera& camera = Camera::Instance();
  veltrop::platform::MutexLock lock(camera.mu);
  return f(camera.state);
}

}  // namespace

// Goes back to the built-in defaults; a scenario file is not applied again, and an open log stays
// open.
void Reset() {
  internal::CameraState fresh = internal::DefaultState();
  Locked([&](internal::CameraState& state) {
    // Perform() takes one off this count when an operation ends. With one still waiting, starting
    // from 0 would leave the count at -1.
    fresh.in_progress = state.in_progress;  // operations still running elsewhere
    fresh.keep_every_call = true;           // a test is watching
    state = std::move(fresh);
  });
}

// Changes an existing value and refuses an unknown name instead of adding it. picture_count is no
// stored value but the length of the picture list, so it is handled first.
bool SetValue(std::string_view name, int32_t value) {
  return Locked([&](internal::CameraState& state) {
    if (name == "picture_count") {
      if (value < 0) return false;
      internal::ResizePictures(state, value);
      return true;
    }
    auto it = state.values.find(name);
    if (it == state.values.end()) return false;
    it->second = value;
    return true;
  });
}

std::optional<int32_t> GetValue(std::string_view name) {
  return Locked([&](internal::CameraState& state) -> std::optional<int32_t> {
    if (name == "picture_count") return static_cast<int32_t>(state.pictures.size());
    auto it = state.values.find(name);
    if (it == state.values.end()) return std::nullopt;
    return it->second;
  });
}

bool SetText(std::string_view name, std::string_view text) {
  return Locked([&](internal::CameraState& state) {
    auto it = state.texts.find(name);
    if (it == state.texts.end()) return false;
    it->second = std::string(text);
    return true;
  });
}

void SetPortAnswer(std::optional<int32_t> answer) {
  Locked([&](internal::CameraState& state) { state.port_answer = answer; });
}

int32_t ConnectedPort() {
  return Locked([](internal::CameraState& state) { return state.connected_port; });
}

// Perform() returns this result without running the operation, so even 0 means that nothing was
// done. op is the name without Cam_, such as take_pic; with .3 appended it applies to picture 3,
// where the operation passes its picture number.
void SetFailure(std::string_view op, int32_t result) {
  Locked([&](internal::CameraState& state) { state.failures[std::string(op)] = result; });
}

void ClearFailure(std::string_view op) {
  Locked([&](internal::CameraState& state) {
    if (auto it = state.failures.find(op); it != state.failures.end()) state.failures.erase(it);
  });
}

void SetDelay(std::string_view op, uint32_t ms) {
  Locked([&](internal::CameraState& state) {
    if (ms == 0) {
      if (auto it = state.delays.find(op); it != state.delays.end()) state.delays.erase(it);
    } else {
      state.delays[std::string(op)] = ms;
    }
  });
}

void ClearPictures() {
  Locked([](internal::CameraState& state) { state.pictures.clear(); });
}

void AddPicture(Picture picture) {
  Locked([&](internal::CameraState& state) { state.pictures.push_back(std::move(picture)); });
}

void AddPicture(std::string name, std::vector<uint8_t> bytes) {
  AddPicture(Picture{std::move(name), std::move(bytes), true, 0});
}

// Fills in the bytes of generated pictures in the copy; the state keeps just their numbers. This
// stays under the lock because PictureBytes() uses a shared cache.
std::vector<Picture> Pictures() {
  return Locked([](internal::CameraState& state) {
    std::vector<Picture> pictures = state.pictures;
    for (Picture& picture : pictures) {
      if (picture.generated == 0) continue;
      picture.bytes = internal::PictureBytes(picture);
      picture.generated = 0;
    }
    return pictures;
  });
}

void SetPreview(std::vector<uint8_t> bytes) {
  Locked([&](internal::CameraState& state) {
    state.preview.bytes = std::move(bytes);
    // A number other than 0 here would make PictureBytes() ignore the bytes just given.
    state.preview.generated = 0;
  });
}

void SetMovingPreview(bool moving) {
  Locked([&](internal::CameraState& state) {
    state.moving_preview = moving;
    state.preview_frame = 0;
  });
}

// Operations count from the moment they enter Perform(), so two that wait in a delay overlap even
// though their bodies run one at a time.
int MaxOverlap() {
  return Locked([](internal::CameraState& state) { return state.max_overlap; });
}

std::vector<Call> Calls() {
  return Locked([](internal::CameraState& state) {
    return std::vector<Call>(state.calls.begin(), state.calls.end());
  });
}

void ClearCalls() {
  Locked([](internal::CameraState& state) {
    state.calls.clear();
    // From here on the record grows without a limit; otherwise Perform() keeps just the latest
    // kUnaskedCallRecord calls.
    state.keep_every_call = true;
  });
}

}  // namespace camsim
