// Control of the simulated camera, for tests, the fuzzer and the benchmark.
//
// libcamsim.so holds the one simulated camera of the process. libolcamapi.so, the stand-in for
// the vendor's camera library, runs its Cam_ operations against this state; a test that links
// libcamsim and loads libolcamapi.so at run time therefore sees and steers the same camera.
//
// The state is created on first use: the default camera, then the changes of the key=value file
// named by CAMSIM_SCENARIO (keys in camsim/README.md); CAMSIM_LOG names a file that gets one line
// per operation. Both variables are read once, at that first use.
//
// Every function may be called from any thread; each one is atomic with respect to the
// operations of libolcamapi.so.
#ifndef VELTROP_CAMSIM_CAMSIM_H_
#define VELTROP_CAMSIM_CAMSIM_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace camsim {

// One stored picture (or the preview, index 0).
struct Picture {
  // The name the camera gives the picture. The name call copies it with its NUL into the
  // caller's 15-byte buffer; a name of 15 bytes or more fills the buffer without a NUL (a hostile
  // camera). The default pictures are named "PICT0001.BMP" and so on.
  std::string name;
  std::vector<uint8_t> bytes;
  // False: the name call reports success but leaves the caller's buffer untouched.
  bool writes_name = true;
  // The transfer into a file stops this many bytes short of the end and still reports success.
  size_t short_by = 0;
  // What the transfer into a file answers after writing (a non-zero value: a camera that
  // reports failure although the file is complete).
  int32_t transfer_result = 0;
  // Non-zero for a picture the camera generates: its bytes are the image of this number, made
  // each time the picture is read (bytes stays empty in the camera, so thousands of pictures
  // cost no memory). Pictures() hands them out with their bytes.
  int32_t generated = 0;
};

// One operation as the library saw it: the name without "Cam_" ("get_id"), its integer
// arguments in order (buffers and records are left out, except the focal-length record that
// set_focal_length reads, which appears as its two words), and the result it returned.
struct Call {
  std::string op;
  std::vector<int32_t> args;
  int32_t result = 0;
  // The texts of the settings channel's calls ("set_setting": the name and the value).
  std::vector<std::string> texts = {};
  bool operator==(const Call&) const = default;
};

// Back to the built-in default camera (the scenario file is not read again): settings, texts,
// the 12 default pictures and the preview; no failures, delays or port answer; the call log
// emptied. The CAMSIM_LOG file is kept.
void Reset();

// Numeric settings and counters, by the names the scenario file uses: audio, battery, beep_mode,
// cgain, color_mode, compression, datablock_size, digital_zoom, error, flash_mode, focal_length,
// focal_word1, focus, iso, light_source, memory_left, remaining_count, resolution, sharpness,
// special_function; and picture_count, which keeps the first n pictures and adds generated ones
// up to n. Returns false (and changes nothing) for an unknown name or a negative picture_count.
bool SetValue(std::string_view name, int32_t value);
// The current value of such a setting; nullopt for an unknown name.
std::optional<int32_t> GetValue(std::string_view name);

// The settings channel's own settings (f-number, shutterspeed, exposurecompensation; iso and
// whitebalance are the iso and light_source codes above, by position): the current value, and
// setting one to one of its choices (false, changing nothing, otherwise or for a read-only one).
std::optional<std::string> GetSetting(std::string_view name);
bool SetSetting(std::string_view name, std::string_view value);

// Texts: id, version, cam_type, maker, serial. Longer texts are cut to what the caller's
// buffer holds (127 bytes for the id, 255 for the others). False for an unknown name.
bool SetText(std::string_view name, std::string_view text);

// The answer of set_port: nullopt (the default) answers with the requested port.
void SetPortAnswer(std::optional<int32_t> answer);
// The port set_port last answered with; 0 before any request.
int32_t ConnectedPort();

// Makes the operation (e.g. "get_id") return `result` without doing anything; it writes no buffer,
// no record and no file. "<op>.<i>" (e.g. "get_picture_file.2") fails the operation for picture
// index i only, and takes precedence over "<op>" for that picture. ClearFailure undoes it.
void SetFailure(std::string_view op, int32_t result);
void ClearFailure(std::string_view op);

// Makes the operation sleep `ms` milliseconds before it runs (without holding the camera's lock),
// so that tests can see whether calls overlap. 0 removes the delay.
void SetDelay(std::string_view op, uint32_t ms);

// The largest number of operations that were in progress at the same moment since the last
// Reset (an operation is in progress from its call, including any delay, until it returns).
int MaxOverlap();

// The stored pictures, numbered from 1.
void ClearPictures();
void AddPicture(Picture picture);
void AddPicture(std::string name, std::vector<uint8_t> bytes);
std::vector<Picture> Pictures();
// Picture index 0, which take_preview produces.
void SetPreview(std::vector<uint8_t> bytes);
// A moving preview (scenario key moving_preview=1): every take_preview that succeeds makes
// picture index 0 the next frame, MakePreviewFrame(160, 120, n) for the n-th preview taken since,
// so that successive previews differ. Off (the default) leaves the preview as it is; turning it
// on starts again at frame 1.
void SetMovingPreview(bool moving);

// A 24-bit BMP image of width x height whose colours and pattern depend on `seed`, so that
// images with different seeds differ.
std::vector<uint8_t> MakeBmp(int width, int height, int seed);
// The seed of the default preview's image.
inline constexpr int kDefaultPreviewSeed = 1000;
// Frame `frame` of the moving preview: the default preview's image with a bar that moves a few
// pixels to the right each frame (wrapping round) and the frame number drawn in its top left.
std::vector<uint8_t> MakePreviewFrame(int width, int height, int32_t frame);

// The operations seen since the last Reset or ClearCalls, oldest first. Until a test has called
// either, only the newest 1024 are kept: a program on the simulated camera reads none of them.
std::vector<Call> Calls();
void ClearCalls();

}  // namespace camsim

#endif  // VELTROP_CAMSIM_CAMSIM_H_
