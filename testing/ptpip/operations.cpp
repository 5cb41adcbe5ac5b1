// The operation table of the simulated camera: one function per PTP operation.
#include <algorithm>
#include <chrono>
#include <limits>

#include "testing/ptpip/camera_state.h"

namespace veltrop::ptpip {
namespace {

// Every object reports this one date, both as its capture date and as its modification date.
constexpr char kDate[] = "20260101T120000";
// One value with three roles: every card as a storage ID, the root as a parent in Chosen, and
// every file as the handle in DeleteObject.
constexpr uint32_t kAll = 0xFFFFFFFF;

using Handler = Reply (*)(CameraState&, const Request&, const std::vector<uint8_t>&);

// A reply of a response code alone, with no data phase.
Reply Answer(uint16_t code) {
  Reply r;
  r.code = code;
  return r;
}
// A reply with a dataset. The response code stays at Reply's default, so the success of each
// dataset operation rests on that default.
Reply Data(std::vector<uint8_t> data) {
  Reply r;
  r.has_data = true;
  r.data = std::move(data);
  return r;
}

// Encodes one property value at the width its type asks for. Numeric types take number and ignore
// text; any type not listed falls to the default and is sent as a string. A signed value keeps its
// low 16 bits, so -1000 goes out as 0xFC18, which SetDevicePropValue turns back into -1000.
void WriteValue(Writer& w, const Property& p, int64_t number, const std::string& text) {
  switch (p.type) {
    case type::kUint8:
      w.U8(static_cast<uint8_t>(number));
      break;
    case type::kUint16:
    case type::kInt16:  // two's complement
      w.U16(static_cast<uint16_t>(number));
      break;
    case type::kUint32:
      w.U32(static_cast<uint32_t>(number));
      break;
    default:
      w.String(text);
      break;
  }
}

// Declared ahead because the table needs this function and the function walks the table, so its
// body has to follow kTable.
Reply GetDeviceInfo(CameraState& s, const Request&, const std::vector<uint8_t>&) REQUIRES(s.mutex);

Reply OpenSession(CameraState& s, const Request& r, const std::vector<uint8_t>&) REQUIRES(s.mutex) {
  // The order of the checks decides the answer: a second open gets kSessionAlreadyOpen even if its
  // session ID is 0 or a refusal is set. Only a session that really opens is counted.
  if (s.session_open) return Answer(rc::kSessionAlreadyOpen);
  if (r.count < 1 || r.params[0] == 0) return Answer(rc::kInvalidParameter);
  if (s.faults.session_refusal != 0) return Answer(s.faults.session_refusal);
  s.session_open = true;
  ++s.sessions;
  return Answer(rc::kOk);
}

// Needs no check of its own: the table marks it as needing a session, so Execute has already
// turned away a close without one.
Reply CloseSession(CameraState& s, const Request&, const std::vector<uint8_t>&) REQUIRES(s.mutex) {
  s.session_open = false;
  return Answer(rc::kOk);
}

Reply GetStorageIds(CameraState&, const Request&, const std::vector<uint8_t>&) {
  const uint32_t ids[] = {kCard1, kCard2};
  return Data(Writer().Array32(ids).Take());
}

Reply GetStorageInfo(CameraState&, const Request& r, const std::vector<uint8_t>&) {
  const uint32_t id = r.params[0];
  if (id != kCard1 && id != kCard2) return Answer(rc::kInvalidStorageId);
  const bool first = id == kCard1;
  Writer w;
  w.U16(0x0004)     // removable RAM
      .U16(0x0002)  // generic hierarchical
      .U16(0x0000)  // read-write
      .U64(first ? 8ull << 30 : 4ull << 30)
      .U64(first ? kCard1FreeBytes : kCard2FreeBytes)
      .U32(first ? kCard1FreeImages : kCard2FreeImages)
      .String(first ? "SD card 1" : "SD card 2")
      .String(first ? "CARD1" : "CARD2");
  return Data(w.Take());
}

// The handles that GetObjectHandles and GetNumObjects choose: on one card or all (0xFFFFFFFF),
// of one format or all (0), every object (parent 0), those at the root (0xFFFFFFFF) or a
// folder's children.
std::optional<std::vector<uint32_t>> Chosen(const CameraState& s, const Request& r, uint16_t* rc)
    REQUIRES(s.mutex) {
  // The storage is judged before the parent, so a request with both wrong is answered with
  // kInvalidStorageId. On failure the code goes to *rc and the result is nullopt; on success *rc
  // is left alone, which is why callers start it at kOk. No match at all is a success with an
  // empty list.
  const uint32_t storage = r.params[0], format = r.params[1], parent = r.params[2];
  if (storage != kAll && storage != kCard1 && storage != kCard2) {
    *rc = rc::kInvalidStorageId;
    return std::nullopt;
  }
  // Any other parent must be the handle of an existing folder; a file's handle is refused like an
  // unknown one.
  if (parent != 0 && parent != kAll) {
    auto it = s.objects.find(parent);
    if (it == s.objects.end() || !it->second.folder()) {
      *rc = rc::kInvalidObjectHandle;
      return std::nullopt;
    }
  }
  std::vector<uint32_t> handles;
  for (const auto& [handle, o] : s.objects) {
    if (storage != kAll && o.storage != storage) continue;
    if (format != 0 && o.format != format) continue;
    if (parent == kAll && o.parent != 0) continue;
    if (parent != 0 && parent != kAll && o.parent != parent) continue;
    handles.push_back(handle);
  }
  return handles;
}

Reply GetNumObjects(CameraState& s, const Request& r, const std::vector<uint8_t>&)
    REQUIRES(s.mutex) {
  uint16_t code = rc::kOk;
  const auto handles = Chosen(s, r, &code);
  Reply reply = Answer(code);
  // The count travels as a response parameter, not as data, and only when the choice succeeded; a
  // failed one leaves just the code.
  if (handles) reply.params = {static_cast<uint32_t>(handles->size())};
  return reply;
}

Reply GetObjectHandles(CameraState& s, const Request& r, const std::vector<uint8_t>&)
    REQUIRES(s.mutex) {
  uint16_t code = rc::kOk;
  const auto handles = Chosen(s, r, &code);
  if (!handles) return Answer(code);
  return Data(Writer().Array32(*handles).Take());
}

// Describes a file or a folder alike. Only objects in the kExifJpeg format get pixel dimensions
// and a bit depth; the others report 0 for them.
Reply GetObjectInfo(CameraState& s, const Request& r, const std::vector<uint8_t>&)
    REQUIRES(s.mutex) {
  auto it = s.objects.find(r.params[0]);
  if (it == s.objects.end()) return Answer(rc::kInvalidObjectHandle);
  const Object& o = it->second;
  const bool image = o.format == format::kExifJpeg;
  Writer w;
  // The fields are positional, so their order and widths must stay as they are. The size field has
  // 32 bits: an object of 5 GiB is reported as 0xFFFFFFFF instead of wrapping round to 1 GiB. An
  // announced size, where one is set, takes the place of the real one here and nowhere else in
  // these operations.
  w.U32(o.storage)
      .U16(o.format)
      .U16(0)  // not protected
      .U32(static_cast<uint32_t>(std::min<uint64_t>(o.announced.value_or(o.size), 0xFFFFFFFF)))
      .U16(0)  // no thumbnail
      .U32(0)
      .U32(0)
      .U32(0)
      .U32(image ? 1600 : 0)
      .U32(image ? 1200 : 0)
      .U32(image ? 24 : 0)
      .U32(o.parent)
      .U16(o.folder() ? kGenericFolder : 0)
      .U32(0)
      .U32(0)
      .String(o.name)
      .String(kDate)
      .String(kDate)
      .String("");
  return Data(w.Take());
}

// Names the object and the byte range to send without reading any bytes here, so building the
// reply costs the same for a large file as for a small one.
Reply Content(const Object& o, uint64_t offset, uint64_t length) {
  Reply r;
  r.has_data = true;
  r.object = o;
  r.offset = offset;
  r.length = length;
  return r;
}

Reply GetObject(CameraState& s, const Request& r, const std::vector<uint8_t>&) REQUIRES(s.mutex) {
  auto it = s.objects.find(r.params[0]);
  // Folders have no content, so their handles are refused just like unknown ones. A refusal set on
  // the object itself comes after that.
  if (it == s.objects.end() || it->second.folder()) return Answer(rc::kInvalidObjectHandle);
  if (it->second.read_refusal != 0) return Answer(it->second.read_refusal);
  return Content(it->second, 0, it->second.size);
}

Reply GetPartialObject(CameraState& s, const Request& r, const std::vector<uint8_t>&)
    REQUIRES(s.mutex) {
  auto it = s.objects.find(r.params[0]);
  if (it == s.objects.end() || it->second.folder()) return Answer(rc::kInvalidObjectHandle);
  if (it->second.read_refusal != 0) return Answer(it->second.read_refusal);
  const uint64_t offset = r.params[1], size = it->second.size;
  // Must come before the subtraction below, which is unsigned and would wrap for an offset past
  // the end. An offset equal to the size passes and gives an empty range.
  if (offset > size) return Answer(rc::kInvalidParameter);
  // Cuts the request at the end of the object: with a size of 1000, offset 900 and 200 bytes asked
  // for, the length is 100. The response parameter tells the host this real length.
  const uint64_t length = std::min<uint64_t>(r.params[2], size - offset);
  Reply reply = Content(it->second, offset, length);
  reply.params = {static_cast<uint32_t>(length)};
  return reply;
}

// Deletes one object, or every file when the handle is 0xFFFFFFFF; folders survive the latter. It
// works in three steps: collect the handles, look for a refusal, then erase and report one
// kObjectRemoved for each.
Reply DeleteObject(CameraState& s, const Request& r, const std::vector<uint8_t>&)
    REQUIRES(s.mutex) {
  const uint32_t handle = r.params[0];
  // Collected first because erasing from the map inside this loop would invalidate the iterator it
  // runs on.
  std::vector<uint32_t> doomed;
  for (const auto& [h, o] : s.objects) {
    if ((handle == kAll && !o.folder()) || h == handle) doomed.push_back(h);
  }
  if (doomed.empty()) return Answer(rc::kInvalidObjectHandle);
  // Looked at for the whole batch before anything is erased, so one refused file in a delete of
  // everything leaves all the files in place. With no path set, any delete is refused.
  if (s.faults.delete_refusal != 0) {
    for (uint32_t h : doomed) {
      const Object& o = s.objects[h];
      if (s.faults.delete_refused_path.empty() || s.PathOf(o) == s.faults.delete_refused_path) {
        return Answer(s.faults.delete_refusal);
      }
    }
  }
  Reply reply = Answer(rc::kOk);
  for (uint32_t h : doomed) {
    const bool has_children =
        std::any_of(s.objects.begin(), s.objects.end(),
                    [h](const auto& entry) { return entry.second.parent == h; });
    if (has_children) return Answer(rc::kAccessDenied);  // folders go empty first
    s.objects.erase(h);
    reply.events.push_back({ev::kObjectRemoved, {h}});
  }
  return reply;
}

Reply InitiateCapture(CameraState& s, const Request& r, const std::vector<uint8_t>&)
    REQUIRES(s.mutex) {
  // Stamped before the storage check, so an attempt refused for its storage ID is recorded too.
  // The steady clock makes the differences between stamps meaningful, but not the values as times
  // of day.
  s.capture_times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count());
  // Storage 0 leaves the choice to the camera; of the cards, only the first can be named.
  if (r.params[0] != 0 && r.params[0] != kCard1) return Answer(rc::kInvalidStorageId);
  Reply reply = Answer(rc::kOk);
  reply.events = s.Shoot();
  // Comes after the events from Shoot and carries the transaction ID, by which a host can match it
  // to this request.
  reply.events.push_back({ev::kCaptureComplete, {r.transaction}});
  return reply;
}

// Sends the description in a fixed order: code, type, writability, factory value, current value,
// form, and then what the form needs. Form 1 adds a range, form 2 a counted list, and other forms
// add nothing.
Reply GetDevicePropDesc(CameraState& s, const Request& r, const std::vector<uint8_t>&)
    REQUIRES(s.mutex) {
  auto it = s.properties.find(static_cast<uint16_t>(r.params[0]));
  if (it == s.properties.end()) return Answer(rc::kDevicePropNotSupported);
  const Property& p = it->second;
  Writer w;
  w.U16(p.code).U16(p.type).U8(p.settable ? 1 : 0);
  WriteValue(w, p, p.factory_number, p.factory_text);
  WriteValue(w, p, p.number, p.text);
  w.U8(p.form);
  if (p.form == 1) {
    // The text argument is unused for numeric types, the ones for which a range makes sense.
    WriteValue(w, p, p.low, "");
    WriteValue(w, p, p.high, "");
    WriteValue(w, p, p.step, "");
  } else if (p.form == 2) {
    // Strings and numbers live in separate lists, and the type picks the one in use; the count
    // must come from the same list as the values that follow it.
    const size_t n = p.type == type::kString ? p.texts.size() : p.numbers.size();
    w.U16(static_cast<uint16_t>(n));
    for (size_t i = 0; i < n; ++i) {
      WriteValue(w, p, p.type == type::kString ? 0 : p.numbers[i],
                 p.type == type::kString ? p.texts[i] : std::string());
    }
  }
  return Data(w.Take());
}

Reply GetDevicePropValue(CameraState& s, const Request& r, const std::vector<uint8_t>&)
    REQUIRES(s.mutex) {
  auto it = s.properties.find(static_cast<uint16_t>(r.params[0]));
  if (it == s.properties.end()) return Answer(rc::kDevicePropNotSupported);
  Writer w;
  WriteValue(w, it->second, it->second.number, it->second.text);
  return Data(w.Take());
}

// Decodes the value by the property's type, checks it against the property's form and only then
// stores it, so a refused write changes nothing.
Reply SetDevicePropValue(CameraState& s, const Request& r, const std::vector<uint8_t>& data)
    REQUIRES(s.mutex) {
  auto it = s.properties.find(static_cast<uint16_t>(r.params[0]));
  if (it == s.properties.end()) return Answer(rc::kDevicePropNotSupported);
  Property& p = it->second;
  if (!p.settable) return Answer(rc::kAccessDenied);
  Reader in(data);
  int64_t number = 0;
  std::string text;
  switch (p.type) {
    case type::kUint8:
      number = in.U8();
      break;
    case type::kUint16:
      number = in.U16();
      break;
    case type::kInt16:
      // The cast restores the sign. Without it 0xFC18 would read as 64536 rather than -1000, and a
      // negative value could not match the range or list.
      number = static_cast<int16_t>(in.U16());
      break;
    case type::kUint32:
      number = in.U32();
      break;
    default:
      text = in.String();
      break;
  }
  // The data must hold exactly one value: a short one clears ok(), and a third byte after a 16-bit
  // value leaves something over.
  if (!in.ok() || in.left() != 0) return Answer(rc::kInvalidDevicePropFormat);
  // A range also demands a whole number of steps from its low end. With low 10, high 90 and step
  // 20, 50 passes (40 % 20 is 0) and 55 fails (45 % 20 is 5). The step must not be 0 for form 1,
  // as it is the divisor. A form other than 0, 1 or 2 accepts nothing.
  const bool valid =
      p.form == 0 ||
      (p.form == 1 && number >= p.low && number <= p.high && (number - p.low) % p.step == 0) ||
      (p.form == 2 && p.type == type::kString &&
       std::find(p.texts.begin(), p.texts.end(), text) != p.texts.end()) ||
      (p.form == 2 && p.type != type::kString &&
       std::find(p.numbers.begin(), p.numbers.end(), number) != p.numbers.end());
  if (!valid) return Answer(rc::kInvalidDevicePropValue);
  // Both fields are written; the one the type doesn't use becomes 0 or empty.
  p.number = number;
  p.text = text;
  return Answer(rc::kOk);
}

struct Operation {
  uint16_t code;
  Handler run;
  bool needs_session;
};
// The single source for dispatch in Execute, for Supported and for the operations that
// GetDeviceInfo announces, so a new row is enough to make an operation known in all three. Codes
// must be unique, as Execute runs the first match.
constexpr Operation kTable[] = {
    {op::kGetDeviceInfo, GetDeviceInfo, false},
    {op::kOpenSession, OpenSession, false},
    {op::kCloseSession, CloseSession, true},
    {op::kGetStorageIds, GetStorageIds, true},
    {op::kGetStorageInfo, GetStorageInfo, true},
    {op::kGetNumObjects, GetNumObjects, true},
    {op::kGetObjectHandles, GetObjectHandles, true},
    {op::kGetObjectInfo, GetObjectInfo, true},
    {op::kGetObject, GetObject, true},
    {op::kGetPartialObject, GetPartialObject, true},
    {op::kDeleteObject, DeleteObject, true},
    {op::kInitiateCapture, InitiateCapture, true},
    {op::kGetDevicePropDesc, GetDevicePropDesc, true},
    {op::kGetDevicePropValue, GetDevicePropValue, true},
    {op::kSetDevicePropValue, SetDevicePropValue, true},
};

Reply GetDeviceInfo(CameraState& s, const Request&, const std::vector<uint8_t>&) REQUIRES(s.mutex) {
  // Operations come from the table and properties from the current state, so a property removed by
  // a test is no longer announced. The events and formats are fixed lists and need editing by
  // hand.
  std::vector<uint16_t> operations, properties;
  for (const Operation& o : kTable) operations.push_back(o.code);
  for (const auto& [code, p] : s.properties) properties.push_back(code);
  const uint16_t events[] = {ev::kObjectAdded, ev::kObjectRemoved, ev::kDevicePropChanged,
                             ev::kCaptureComplete};
  const uint16_t capture_formats[] = {format::kExifJpeg};
  const uint16_t image_formats[] = {format::kAssociation, format::kExifJpeg,
                                    format::kUndefinedImage, format::kUndefined};
  Writer w;
  w.U16(100)   // PTP 1.00
      .U32(0)  // no vendor extension
      .U16(0)
      .String("")
      .U16(0)  // standard mode
      .Array16(operations)
      .Array16(events)
      .Array16(properties)
      .Array16(capture_formats)
      .Array16(image_formats)
      .String(kMaker)
      .String(kModel)
      .String(kDeviceVersion)
      .String(kSerialNumber);
  return Data(w.Take());
}

}  // namespace

// Reads only the constant table, so it needs no lock. A code that ptp.h names but the table lacks,
// such as kGetThumb, gives false.
bool Supported(uint16_t code) {
  return std::any_of(std::begin(kTable), std::end(kTable),
                     [code](const Operation& o) { return o.code == code; });
}

// Runs the handler of the request's code. An unknown code is answered with kOperationNotSupported
// whether or not a session is open; kSessionNotOpen is kept for known operations that need one.
// The caller holds the state's mutex throughout, so a handler sees and changes the state as one
// step.
Reply Execute(CameraState& state, const Request& request, const std::vector<uint8_t>& data_out)
    REQUIRES(state.mutex) {
  for (const Operation& o : kTable) {
    if (o.code != request.code) continue;
    if (o.needs_session && !state.session_open) return Answer(rc::kSessionNotOpen);
    return o.run(state, request, data_out);
  }
  return Answer(rc::kOperationNotSupported);
}

}  // namespace veltrop::ptpip
