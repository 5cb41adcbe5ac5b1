#include "camsim/state.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace camsim::internal {
namespace {

constexpr int kPictureWidth = 160;
constexpr int kPictureHeight = 120;
constexpr int kDefaultPictures = 12;

std::string PictureName(int32_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "PICT%04d.BMP", static_cast<int>(number % 10000));
  return name;
}

std::string_view Trim(std::string_view text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The scenario file: key=value lines, blank lines and "#" comments. A line that is not
// understood is reported on stderr and skipped.
void ApplyScenarioFile(CameraState& state, const char* path) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "camsim: cannot read CAMSIM_SCENARIO file %s\n", path);
    return;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::string_view text = Trim(line);
    if (text.empty() || text.front() == '#') continue;
    const size_t equals = text.find('=');
    bool ok = equals != std::string_view::npos;
    if (ok) ok = ApplySetting(state, Trim(text.substr(0, equals)), Trim(text.substr(equals + 1)));
    if (!ok)
      std::fprintf(stderr, "camsim: %s:%d: not understood: %s\n", path, number, line.c_str());
  }
}

}  // namespace

Picture GeneratedPicture(int32_t number) {
  return Picture{PictureName(number), MakeBmp(kPictureWidth, kPictureHeight, number), true, 0};
}

void ResizePictures(CameraState& state, int32_t n) {
  if (n < 0) n = 0;
  if (state.pictures.size() > static_cast<size_t>(n)) state.pictures.resize(static_cast<size_t>(n));
  while (state.pictures.size() < static_cast<size_t>(n)) {
    state.pictures.push_back(GeneratedPicture(state.next_picture_number++));
  }
}

CameraState DefaultState() {
  // The default pictures are made once: Reset() runs often in tests and the fuzzer.
  static const std::vector<Picture> default_pictures = [] {
    std::vector<Picture> pictures;
    for (int32_t i = 1; i <= kDefaultPictures; ++i) pictures.push_back(GeneratedPicture(i));
    return pictures;
  }();
  static const std::vector<uint8_t> default_preview = MakeBmp(kPictureWidth, kPictureHeight, 1000);

  CameraState state;
  state.values = {
      {"audio", 1},
      {"battery", 87},
      {"beep_mode", 1},
      {"cgain", 128},
      {"color_mode", 0},
      {"compression", 1},
      {"datablock_size", 4096},
      {"digital_zoom", 0},
      {"error", 0},
      {"flash_mode", 0},
      {"focal_length", 65},
      {"focal_word1", 1},
      {"focus", 0},
      {"iso", 0},
      {"light_source", 0},
      {"memory_left", 6144},
      {"remaining_count", 88},
      {"resolution", 1},
      {"sharpness", 0},
      {"special_function", 0},
  };
  state.texts = {
      {"id", "DS-21 demo camera"},
      {"version", "v1.21 (simulated)"},
      {"cam_type", "Digital still camera DS-21"},
      {"maker", "Camsim Optical"},
      {"serial", "CS0012345"},
  };
  state.pictures = default_pictures;
  state.next_picture_number = kDefaultPictures + 1;
  state.preview = Picture{"PREVIEW.BMP", default_preview, true, 0};
  return state;
}

bool ApplySetting(CameraState& state, std::string_view key, std::string_view value) {
  auto parse_int = [&](int64_t low, int64_t high, int64_t& out) {
    const std::string text(value);
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    out = v;
    return true;
  };
  int64_t n = 0;
  if (state.texts.contains(key)) {
    state.texts.find(key)->second = std::string(value);
    return true;
  }
  if (auto it = state.values.find(key); it != state.values.end()) {
    if (!parse_int(INT32_MIN, INT32_MAX, n)) return false;
    it->second = static_cast<int32_t>(n);
    return true;
  }
  if (key == "pictures" || key == "picture_count") {
    if (!parse_int(0, 9999, n)) return false;
    ResizePictures(state, static_cast<int32_t>(n));
    return true;
  }
  if (key == "port_answer") {
    if (value == "echo") {
      state.port_answer.reset();
      return true;
    }
    if (!parse_int(INT32_MIN, INT32_MAX, n)) return false;
    state.port_answer = static_cast<int32_t>(n);
    return true;
  }
  if (key.starts_with("fail.") && key.size() > 5) {
    if (!parse_int(INT32_MIN, INT32_MAX, n)) return false;
    state.failures[std::string(key.substr(5))] = static_cast<int32_t>(n);
    return true;
  }
  if (key.starts_with("delay.") && key.size() > 6) {
    if (!parse_int(0, 60000, n)) return false;
    state.delays[std::string(key.substr(6))] = static_cast<uint32_t>(n);
    return true;
  }
  if (key.starts_with("picture.")) {
    // picture.<i>.name=TEXT, picture.<i>.short=BYTES, picture.<i>.writes_name=0|1
    const std::string_view rest = key.substr(8);
    const size_t dot = rest.find('.');
    if (dot == std::string_view::npos) return false;
    const std::string index_text(rest.substr(0, dot));
    char* end = nullptr;
    const long index = std::strtol(index_text.c_str(), &end, 10);
    if (index_text.empty() || *end != '\0' || index < 1 ||
        static_cast<size_t>(index) > state.pictures.size()) {
      return false;
    }
    Picture& picture = state.pictures[static_cast<size_t>(index - 1)];
    const std::string_view field = rest.substr(dot + 1);
    if (field == "name") {
      picture.name = std::string(value);
      return true;
    }
    if (field == "short" && parse_int(0, INT32_MAX, n)) {
      picture.short_by = static_cast<size_t>(n);
      return true;
    }
    if (field == "writes_name" && parse_int(0, 1, n)) {
      picture.writes_name = n != 0;
      return true;
    }
    return false;
  }
  return false;
}

Camera& Camera::Instance() {
  // Never destroyed: a worker thread may still call the library while the process exits.
  static Camera* camera = new Camera();
  return *camera;
}

Camera::Camera() : state(DefaultState()) {
  if (const char* scenario = std::getenv("CAMSIM_SCENARIO"); scenario && *scenario) {
    ApplyScenarioFile(state, scenario);
  }
  if (const char* log = std::getenv("CAMSIM_LOG"); log && *log) {
    log_fd_ = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log_fd_ < 0) std::fprintf(stderr, "camsim: cannot open CAMSIM_LOG file %s\n", log);
  }
}

void Camera::WriteLogLine(const std::string& line) {
  if (log_fd_ < 0) return;
  // One write per line on an O_APPEND descriptor: a reader in another process never sees half
  // a line, and nothing waits in a buffer.
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(log_fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

int32_t Perform(std::string_view op, std::initializer_list<Arg> args,
                const std::function<int32_t(CameraState&)>& body) {
  Camera& camera = Camera::Instance();
  uint32_t delay_ms = 0;
  {
    std::lock_guard<std::mutex> lock(camera.mu);
    ++camera.state.in_progress;
    camera.state.max_overlap = std::max(camera.state.max_overlap, camera.state.in_progress);
    if (auto it = camera.state.delays.find(op); it != camera.state.delays.end()) {
      delay_ms = it->second;
    }
  }
  if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));

  std::lock_guard<std::mutex> lock(camera.mu);
  CameraState& state = camera.state;
  int32_t result;
  if (auto it = state.failures.find(op); it != state.failures.end()) {
    result = it->second;
  } else {
    result = body(state);
  }
  Call call{std::string(op), {}, result};
  std::string line = "Cam_" + std::string(op);
  for (const Arg& arg : args) {
    if (arg.buffer) {
      line += " buf";
    } else {
      call.args.push_back(arg.value);
      line += ' ';
      line += std::to_string(arg.value);
    }
  }
  line += " -> ";
  line += std::to_string(result);
  line += '\n';
  state.calls.push_back(std::move(call));
  --state.in_progress;
  camera.WriteLogLine(line);
  return result;
}

}  // namespace camsim::internal
