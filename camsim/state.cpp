/*
 * Holds the one simulated camera, its starting state and the route an operation takes through it.
 * Camera::Instance() builds the camera on first use from DefaultState(), then applies the scenario
 * file line by line through ApplySetting() and opens the log. Perform() counts an operation in,
 * waits out its hold and delay, then under the camera's lock takes a forced result or runs the
 * body, and records the call. Generated pictures are kept as a number and turned into bytes by
 * PictureBytes(), whose cache relies on that same lock.
 */
#include "camsim/state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace camsim::internal {
namespace {

constexpr int kDefaultPictures = 12;

std::string PictureName(int32_t number) {
  char name[32];
  // The remainder keeps the number to four digits, so picture 10003 is PICT0003.BMP again. The
  // name is 12 characters and fits the 15-byte buffer of Cam_get_picture_file_name with its NUL.
  std::snprintf(name, sizeof name, "PICT%04d.BMP", static_cast<int>(number % 10000));
  return name;
}

std::string_view Trim(std::string_view text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// At most kMaxEchoBytes of `text`, bytes outside printable ASCII as \xNN.
std::string Echo(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size() && i < kMaxEchoBytes; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    }
  }
  if (text.size() > kMaxEchoBytes) out += "...";
  return out;
}

// Reads at most kMaxScenarioBytes + 1 bytes of a regular file; `refusal` tells why not.
bool ReadScenario(const char* path, std::string& text, std::string& refusal) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    refusal = "cannot read";
    return false;
  }
  struct stat st {};
  // Asking about the open descriptor rather than the path makes sure that the file checked is the
  // file read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    refusal = "is not a regular file; ignored";
    return false;
  }
  // The extra byte lets callers tell a file that is too long from one that is exactly at the
  // limit.
  text.resize(kMaxScenarioBytes + 1);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  text.resize(done);
  return true;
}

}  // namespace

// The scenario file: key=value lines, blank lines and "#" comments.
std::string ApplyScenarioFile(CameraState& state, const char* path) {
  std::string report;
  std::string text;
  std::string refusal;
  if (!ReadScenario(path, text, refusal)) {
    return "camsim: CAMSIM_SCENARIO file " + Echo(path) + " " + refusal + "\n";
  }
  if (text.size() > kMaxScenarioBytes) {
    text.resize(kMaxScenarioBytes);
    report += "camsim: " + Echo(path) + ": only the first " + std::to_string(kMaxScenarioBytes) +
              " bytes are read\n";
  }
  std::string_view rest = text;
  int number = 0;
  while (!rest.empty()) {
    // A last line without a newline gives npos, cut here to the length of the rest. For "a=1" end
    // is 3, and the removal below takes 3 characters, not 4.
    const size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    ++number;
    std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    // The first = divides the line, so a value may contain more of them: id=A=B sets the id to
    // A=B.
    const size_t equals = trimmed.find('=');
    bool ok = equals != std::string_view::npos;
    if (ok) {
      ok = ApplySetting(state, Trim(trimmed.substr(0, equals)), Trim(trimmed.substr(equals + 1)));
    }
    if (!ok) {
      report += "camsim: " + Echo(path) + ":" + std::to_string(number) +
                ": not understood: " + Echo(line) + "\n";
    }
  }
  return report;
}

int32_t PictureSize(const Picture& picture) {
  // One picture is built to measure them all. This holds as long as the size from MakeBmp()
  // depends on width and height alone, not on the picture's number.
  static const size_t generated_size = MakeBmp(kPictureWidth, kPictureHeight, 1).size();
  const size_t size = picture.generated != 0 ? generated_size : picture.bytes.size();
  return static_cast<int32_t>(std::min<size_t>(size, INT32_MAX));
}

// The result refers to the picture itself or to a cache entry that later generated pictures
// overwrite, so it must be used or copied while the camera's lock is held.
const std::vector<uint8_t>& PictureBytes(const Picture& picture) {
  if (picture.generated == 0) return picture.bytes;
  // A download reads each picture several times in a row (size, file, the tests' Pictures()).
  struct Entry {
    // 0 marks an unused entry and cannot match, since pictures with 0 have returned above.
    int32_t number = 0;
    std::vector<uint8_t> bytes;
  };
  static std::array<Entry, 4> cache;  // guarded by the camera's lock
  static size_t next = 0;
  for (const Entry& entry : cache) {
    if (entry.number == picture.generated) return entry.bytes;
  }
  Entry& entry = cache[next];
  next = (next + 1) % cache.size();
  entry.number = picture.generated;
  entry.bytes = MakeBmp(kPictureWidth, kPictureHeight, picture.generated);
  return entry.bytes;
}

Picture GeneratedPicture(int32_t number) {
  Picture picture{PictureName(number), {}, true, 0};
  picture.generated = number;
  return picture;
}

// Cuts from the end and adds generated pictures with new numbers. When a fresh camera's twelve are
// cut to 2 and grown to 3, the new one gets the number after the twelfth, not the old third one's.
void ResizePictures(CameraState& state, int32_t n) {
  if (n < 0) n = 0;
  if (state.pictures.size() > static_cast<size_t>(n)) state.pictures.resize(static_cast<size_t>(n));
  while (state.pictures.size() < static_cast<size_t>(n)) {
    state.pictures.push_back(GeneratedPicture(state.next_picture_number++));
  }
}

CameraState DefaultState() {
  // Made once and copied: Reset() runs for every input of the fuzzer.
  static const CameraState prototype = [] {
    CameraState state;
    // These keys are the complete list: SetValue() and ApplySetting() refuse a value's name that
    // is not here, so a new value needs an entry with its default.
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
    ResizePictures(state, kDefaultPictures);
    DefaultSettingValues(state);
    state.preview = Picture{"PREVIEW.BMP", {}, true, 0};
    state.preview.generated = kDefaultPreviewSeed;
    return state;
  }();
  return prototype;
}

bool ApplySetting(CameraState& state, std::string_view key, std::string_view value) {
  auto parse_int = [&](int64_t low, int64_t high, int64_t& out) {
    const std::string text(value);
    // strtoll() gives 0 for an empty text and stops at its end, so the test below would let it
    // pass as a number.
    if (text.empty()) return false;
    char* end = nullptr;
    // strtoll() sets errno on overflow but does not clear it on success.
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
  if (key.starts_with("setting.")) return SetSettingValue(state, key.substr(8), value);
  if (key == "moving_preview") {
    if (!parse_int(0, 1, n)) return false;
    state.moving_preview = n != 0;
    state.preview_frame = 0;
    return true;
  }
  if (key == "preview_file") {
    // Read once, here; a file that is empty, not regular or beyond the scenario's own limit is
    // refused like any other bad value.
    std::string bytes;
    std::string refusal;
    if (!ReadScenario(std::string(value).c_str(), bytes, refusal) || bytes.empty() ||
        bytes.size() > kMaxScenarioBytes) {
      return false;
    }
    state.preview.bytes.assign(bytes.begin(), bytes.end());
    state.preview.generated = 0;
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
    // The operation's name is not checked, so a misspelt one is stored and has no effect. A
    // picture number may follow the name, and Perform() then prefers that entry to the plain one.
    state.failures[std::string(key.substr(5))] = static_cast<int32_t>(n);
    return true;
  }
  if (key.starts_with("delay.") && key.size() > 6) {
    if (!parse_int(0, 60000, n)) return false;
    state.delays[std::string(key.substr(6))] = static_cast<uint32_t>(n);
    return true;
  }
  if (key.starts_with("hold.") && key.size() > 5) {
    if (value.empty()) return false;
    state.holds[std::string(key.substr(5))] = std::string(value);
    return true;
  }
  if (key.starts_with("picture.")) {
    // picture.<i>.name=TEXT, .short=BYTES, .writes_name=0|1, .result=CODE
    const std::string_view rest = key.substr(8);
    const size_t dot = rest.find('.');
    if (dot == std::string_view::npos) return false;
    const std::string index_text(rest.substr(0, dot));
    char* end = nullptr;
    const long index = std::strtol(index_text.c_str(), &end, 10);
    // Pictures count from 1 and must exist already, so a pictures= line that makes room for them
    // comes earlier in the file. With two pictures, picture.3.name is refused.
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
    if (field == "result" && parse_int(INT32_MIN, INT32_MAX, n)) {
      picture.transfer_result = static_cast<int32_t>(n);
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

// Runs once, inside Instance(), before another thread can reach the state, so no lock is taken. It
// must not call Instance(), or Perform(), which does: the static is still being set up.
Camera::Camera() : state(DefaultState()) {
  if (const char* scenario = std::getenv("CAMSIM_SCENARIO"); scenario && *scenario) {
    const std::string report = ApplyScenarioFile(state, scenario);
    std::fputs(report.c_str(), stderr);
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
  // write() may take just part of the line, so the rest is sent in another turn. On an error the
  // line is given up and the operation goes on.
  while (done < line.size()) {
    const ssize_t n = ::write(log_fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

namespace {

// Waits until `path` exists; a test that never makes it gets the operation after a minute, so
// that a failed test still ends.
void WaitForFile(const std::string& path) {
  constexpr auto kPoll = std::chrono::milliseconds(10);
  constexpr int kMaxPolls = 6000;
  struct stat ignored {};
  for (int i = 0; i < kMaxPolls && ::stat(path.c_str(), &ignored) != 0; ++i) {
    std::this_thread::sleep_for(kPoll);
  }
}

}  // namespace

// Takes the lock twice: first to count the operation in and copy its delay and hold, then, after
// waiting, to run it and record it as one step. Waiting without the lock lets other operations and
// the tests' control functions go on meanwhile.
int32_t Perform(std::string_view op, std::initializer_list<Arg> args,
                const std::function<int32_t(CameraState&)>& body, std::optional<int32_t> picture) {
  Camera& camera = Camera::Instance();
  uint32_t delay_ms = 0;
  std::string hold;
  {
    veltrop::platform::MutexLock lock(camera.mu);
    ++camera.state.in_progress;
    camera.state.max_overlap = std::max(camera.state.max_overlap, camera.state.in_progress);
    if (auto it = camera.state.delays.find(op); it != camera.state.delays.end()) {
      delay_ms = it->second;
    }
    if (auto it = camera.state.holds.find(op); it != camera.state.holds.end()) hold = it->second;
  }
  if (!hold.empty()) WaitForFile(hold);
  if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));

  veltrop::platform::MutexLock lock(camera.mu);
  CameraState& state = camera.state;
  auto failure = state.failures.end();
  // The key with the picture number wins over the plain one: get_picture_file called with picture
  // 3 tries get_picture_file.3 before get_picture_file.
  if (picture && !state.failures.empty()) {
    failure = state.failures.find(std::string(op) + "." + std::to_string(*picture));
  }
  if (failure == state.failures.end()) failure = state.failures.find(op);
  // A forced result replaces the body, so the operation's own changes to the state do not happen.
  const int32_t result = failure != state.failures.end() ? failure->second : body(state);
  Call call{std::string(op), {}, result};
  for (const Arg& arg : args) {
    // Buffers are left out of the record and show as buf in the log, because an address would
    // differ from run to run. Cam_get_picture_file_name(name, 2) records the argument 2 alone.
    if (arg.text != nullptr) {
      call.texts.emplace_back(arg.text);
    } else if (!arg.buffer) {
      call.args.push_back(arg.value);
    }
  }
  if (camera.Logging()) {
    // The settings channel is this program's own, not one of the 45.
    const bool own = op == "list_settings" || op == "get_setting" || op == "set_setting";
    std::string line = (own ? "Veltrop_" : "Cam_") + std::string(op);
    for (const Arg& arg : args) {
      line += ' ';
      line += arg.text != nullptr ? std::string(arg.text)
              : arg.buffer        ? std::string("buf")
                                  : std::to_string(arg.value);
    }
    line += " -> ";
    line += std::to_string(result);
    line += '\n';
    // Written with the lock still held, so the log's lines stand in the order the operations ran.
    camera.WriteLogLine(line);
  }
  state.calls.push_back(std::move(call));
  // Until Reset() or ClearCalls() asks for everything, the oldest call is dropped, so that a
  // long-running program does not collect calls forever.
  if (!state.keep_every_call && state.calls.size() > kUnaskedCallRecord) state.calls.pop_front();
  --state.in_progress;
  return result;
}

}  // namespace camsim::internal
