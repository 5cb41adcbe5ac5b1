/*
 * Keeps each card's folder tree as a flat map of objects in which every entry names its parent by
 * handle, and computes the contents of files that carry no bytes. Find turns a path into an object
 * by descending from parent 0, and AddFile makes the folders missing on the way; the bulk and
 * odd-name variants use AddFile for the folder, then insert entries directly. Handles come from
 * one rising counter that starts at 1, which leaves 0 free to mean the root as a parent and
 * failure as a result. The member functions take no lock themselves, so the caller holds the mutex
 * across a call and for as long as it uses a returned pointer.
 */
#include "testing/ptpip/camera_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>

#include "testing/ptpip/exposure_properties.h"

namespace veltrop::ptpip {
namespace {

constexpr char kCaptureFolder[] = "DCIM/100SIMUL";

bool EndsWith(const std::string& text, const char* end) {
  const size_t n = std::strlen(end);
  return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// A RAW is an image of a format PTP does not name (libgphoto2 downloads no object of the plain
// undefined format 0x3000).
uint16_t FormatOf(const std::string& name) {
  // The match is exact, so a mixed-case ending such as ".Jpg" falls through to the undefined
  // format.
  if (EndsWith(name, ".JPG") || EndsWith(name, ".jpg")) return format::kExifJpeg;
  if (EndsWith(name, ".RAW") || EndsWith(name, ".raw")) return format::kUndefinedImage;
  return format::kUndefined;
}

// The value given is both the current and the factory one, so a later reset has something to
// return to.
Property Number(uint16_t code, uint16_t type, int64_t value, std::vector<int64_t> choices,
                bool settable = true) {
  Property p;
  p.code = code;
  p.type = type;
  p.settable = settable;
  p.number = p.factory_number = value;
  p.form = 2;
  p.numbers = std::move(choices);
  return p;
}

Property Range(uint16_t code, uint16_t type, int64_t value, int64_t low, int64_t high, int64_t step,
               bool settable) {
  Property p;
  p.code = code;
  p.type = type;
  p.settable = settable;
  p.number = p.factory_number = value;
  p.form = 1;
  p.low = low;
  p.high = high;
  p.step = step;
  return p;
}

Property Text(uint16_t code, std::string value, std::vector<std::string> choices) {
  Property p;
  p.code = code;
  p.type = type::kString;
  p.text = p.factory_text = std::move(value);
  // Without choices the form is 0, so the string is announced as unrestricted; the date and time
  // property relies on this.
  p.form = choices.empty() ? 0 : 2;
  p.texts = std::move(choices);
  return p;
}

}  // namespace

uint8_t PatternByte(uint32_t seed, uint64_t offset) {
  // The sum is cut to its low 8 bits, so the plain offset term alone would repeat every 256 bytes.
  // The shifted terms move the pattern on by 13 every 512 bytes and by 7 every 128 KiB: with seed
  // 1, offset 0 gives 29 and offset 512 gives 42.
  return static_cast<uint8_t>(seed * 29 + offset + (offset >> 9) * 13 + (offset >> 17) * 7);
}

void Object::Read(uint64_t offset, size_t n, uint8_t* out) const {
  if (bytes != nullptr) {
    std::memcpy(out, bytes->data() + offset, n);
    return;
  }
  // Each byte depends only on its absolute offset, so a file read in pieces of whatever size
  // matches one read whole.
  for (size_t i = 0; i < n; ++i) out[i] = PatternByte(seed, offset + i);
  // A picture begins with the start-of-image marker and ends with the end-of-image one, as a
  // JPEG does; what lies between is the pattern.
  if (format != format::kExifJpeg || size < 5) return;
  constexpr uint8_t kStart[] = {0xFF, 0xD8, 0xFF}, kEnd[] = {0xFF, 0xD9};
  // Both loops run over absolute offsets and touch only the part of a marker inside this read.
  // With size 100, a read of 10 bytes from 90 skips the start marker and puts the end marker in
  // out[8] and out[9].
  for (uint64_t at = offset; at < std::min<uint64_t>(offset + n, 3); ++at) {
    out[at - offset] = kStart[at];
  }
  for (uint64_t at = std::max<uint64_t>(offset, size - 2); at < offset + n; ++at) {
    out[at - offset] = kEnd[at - (size - 2)];
  }
}

CameraState::CameraState() {
  const std::vector<Property> props = {
      Range(prop::kBatteryLevel, type::kUint8, 87, 0, 100, 1, false),
      Text(prop::kImageSize, "1600x1200", {"640x480", "1024x768", "1600x1200", "2048x1536"}),
      Number(prop::kCompressionSetting, type::kUint8, 1, {0, 1, 2}),
      // Manual, Automatic, Daylight, Fluorescent, Tungsten, Flash
      Number(prop::kWhiteBalance, type::kUint16, 4, {1, 2, 4, 5, 6, 7}),
      // 24..120 mm, in hundredths of a millimetre
      Range(prop::kFocalLength, type::kUint32, 5000, 2400, 12000, 100, true),
      Number(prop::kFocusMode, type::kUint16, 2, {1, 2, 3}),  // Manual, Automatic, Macro
      // Auto, Off, Fill, Red-eye auto
      Number(prop::kFlashMode, type::kUint16, 2, {1, 2, 3, 4}),
      Number(prop::kExposureIndex, type::kUint16, 100, {100, 200, 400, 800, 1600}),
      Text(prop::kDateTime, "20260101T120000", {}),
  };
  for (const Property& p : props) properties[p.code] = p;
  AddExposureProperties(properties);
  // The folder tree both cards start with.
  for (uint32_t card : {kCard1, kCard2}) {
    // The trailing slash leaves an empty file name, so AddFile makes the two folders and returns
    // 0, which is expected here.
    AddFile(card, std::string(kCaptureFolder) + "/", 0, nullptr);
  }
}

const Object* CameraState::Find(uint32_t storage, const std::string& path) const {
  uint32_t parent = 0;
  const Object* found = nullptr;
  size_t start = 0;
  while (start < path.size()) {
    size_t slash = path.find('/', start);
    // With no slash left, the last part runs to the end of the path, and the next start lies past
    // it, ending the loop.
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(start, slash - start);
    start = slash + 1;
    // Doubled, leading and trailing slashes are ignored; a path with no parts at all gives null.
    if (part.empty()) continue;
    found = nullptr;
    for (const auto& [handle, o] : objects) {
      if (o.storage == storage && o.parent == parent && o.name == part) {
        found = &o;
        break;
      }
    }
    if (found == nullptr) return nullptr;
    parent = found->handle;
  }
  return found;
}

std::string CameraState::PathOf(const Object& object) const {
  std::string path = object.name;
  for (uint32_t up = object.parent; up != 0;) {
    auto it = objects.find(up);
    // A parent that is no longer in the map ends the climb, leaving the path from the last folder
    // found.
    if (it == objects.end()) break;
    path = it->second.name + "/" + path;
    up = it->second.parent;
  }
  return path;
}

uint32_t CameraState::AddFile(uint32_t storage, const std::string& path, uint64_t size,
                              std::shared_ptr<const std::vector<uint8_t>> bytes) {
  uint32_t parent = 0;
  size_t start = 0;
  for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1) {
    const std::string folder = path.substr(0, slash);
    if (slash == start) continue;
    const Object* existing = Find(storage, folder);
    // A file in the middle of the path cannot hold children, so nothing is added.
    if (existing != nullptr && !existing->folder()) return 0;
    if (existing == nullptr) {
      Object o;
      o.handle = next_handle++;
      o.storage = storage;
      o.parent = parent;
      o.name = path.substr(start, slash - start);
      o.format = format::kAssociation;
      objects[o.handle] = o;
      // Map nodes stay put on insertion, so this pointer remains good.
      existing = &objects[o.handle];
    }
    parent = existing->handle;
  }
  const std::string name = path.substr(start);
  if (name.empty() || Find(storage, path) != nullptr) return 0;
  Object o;
  o.handle = next_handle++;
  o.storage = storage;
  o.parent = parent;
  o.name = name;
  o.format = FormatOf(name);
  // Given bytes decide the size and override the argument; this must come before the pointer is
  // moved away below.
  o.size = bytes != nullptr ? bytes->size() : size;
  o.bytes = std::move(bytes);
  o.seed = o.handle;
  objects[o.handle] = o;
  return o.handle;
}

uint32_t CameraState::AddFiles(uint32_t storage, const std::string& folder, uint32_t count,
                               uint64_t size) {
  // The folder by way of one file's path, which makes it; that file is the first of the count.
  uint32_t added = 0, n = 1;
  char name[32];
  uint32_t first = 0;
  // Tries names until one is free. If P0000001.JPG is taken and count is 5, the first added is
  // number 2, the loop below goes on from 3, and the result is 4.
  for (; first == 0 && n <= count; ++n) {
    std::snprintf(name, sizeof name, "P%07u.JPG", n);
    first = AddFile(storage, folder + "/" + name, size, nullptr);
  }
  if (first == 0) return 0;
  ++added;
  const uint32_t parent = objects[first].parent;
  // Collecting the folder's names once replaces a scan of all objects for each new file, which
  // would grow with the square of the count.
  std::set<std::string> taken;
  for (const auto& [handle, o] : objects) {
    if (o.storage == storage && o.parent == parent) taken.insert(o.name);
  }
  for (; n <= count; ++n) {
    std::snprintf(name, sizeof name, "P%07u.JPG", n);
    if (!taken.insert(name).second) continue;
    Object o;
    o.handle = next_handle++;
    o.storage = storage;
    o.parent = parent;
    o.name = name;
    o.format = FormatOf(o.name);
    o.size = size;
    o.seed = o.handle;
    // The new handle is the highest so far, so the end is the right hint and insertion needs no
    // search.
    objects.emplace_hint(objects.end(), o.handle, o);
    ++added;
  }
  return added;
}

uint32_t CameraState::AddNamedFile(uint32_t storage, const std::string& folder,
                                   const std::string& name, uint64_t size) {
  // The folder first, through a file of the plain path that goes again at once.
  const uint32_t placeholder = AddFile(storage, folder + "/.placeholder", 0, nullptr);
  if (placeholder == 0) return 0;
  const uint32_t parent = objects[placeholder].parent;
  objects.erase(placeholder);
  // Names are compared directly because Find splits at "/" and could not match a name containing
  // one.
  for (const auto& [handle, o] : objects) {
    if (o.storage == storage && o.parent == parent && o.name == name) return 0;
  }
  Object o;
  o.handle = next_handle++;
  o.storage = storage;
  o.parent = parent;
  o.name = name;
  o.format = format::kExifJpeg;  // whatever its name says, a picture
  o.size = size;
  o.seed = o.handle;
  objects[o.handle] = o;
  return o.handle;
}

Object* CameraState::FindFile(uint32_t storage, const std::string& path) {
  const Object* o = Find(storage, path);
  // Looks the object up again by handle to give a changeable pointer; folders count as not found.
  return o == nullptr || o->folder() ? nullptr : &objects[o->handle];
}

std::vector<Event> CameraState::Shoot() {
  if (faults.busy_after_capture.count() > 0) {
    faults.busy_until = std::chrono::steady_clock::now() + faults.busy_after_capture;
  }
  std::vector<Event> added;
  for (;;) {
    char stem[32];
    std::snprintf(stem, sizeof stem, "%s/IMG_%04u", kCaptureFolder, next_picture++);
    // The number has already advanced, so a taken name such as IMG_0001.JPG is skipped and
    // IMG_0002 is tried next.
    if (Find(kCard1, std::string(stem) + ".JPG") != nullptr) continue;
    if (faults.raw_plus_jpeg) {
      const uint32_t raw = AddFile(kCard1, std::string(stem) + ".RAW", capture_size * 4, nullptr);
      added.push_back({ev::kObjectAdded, {raw}});
    }
    const uint32_t jpeg = AddFile(kCard1, std::string(stem) + ".JPG", capture_size, nullptr);
    added.push_back({ev::kObjectAdded, {jpeg}});
    return added;
  }
}

}  // namespace veltrop::ptpip
