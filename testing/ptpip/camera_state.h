// The simulated camera's state: its two cards with their objects, its device properties, the
// faults a test has staged and the log of the operations asked. One mutex guards it all; the
// operation table (operations.cpp) runs under it, on whichever connection's thread asked.
#ifndef VELTROP_TESTING_PTPIP_CAMERA_STATE_H_
#define VELTROP_TESTING_PTPIP_CAMERA_STATE_H_

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/mutex.h"
#include "testing/ptpip/ptp.h"

namespace veltrop::ptpip {

inline constexpr uint32_t kCard1 = 0x00010001, kCard2 = 0x00020001;  // storage ids

// What the camera says of itself.
inline constexpr char kMaker[] = "Veltrop Optics";
inline constexpr char kModel[] = "PX-1 Wireless";
inline constexpr char kDeviceVersion[] = "2.0.3";
inline constexpr char kSerialNumber[] = "PX0004711";
inline constexpr char kFriendlyName[] = "PX-1";
// The cards' free space and the pictures that still fit, each card and both together.
inline constexpr uint64_t kCard1FreeBytes = 1ull << 30, kCard2FreeBytes = 512ull << 20;
inline constexpr uint32_t kCard1FreeImages = 300, kCard2FreeImages = 150;

// One object on a card: a folder (an association) or a file. A file's content is either its
// bytes or, for large files, a pattern computed from its seed (a 2.2 GB file costs nothing).
struct Object {
  uint32_t handle = 0, storage = 0, parent = 0;  // parent 0: the card's root
  std::string name;
  uint16_t format = format::kUndefined;
  uint64_t size = 0;
  std::shared_ptr<const std::vector<uint8_t>> bytes;  // null: the pattern
  uint32_t seed = 0;
  std::optional<uint64_t> announced;  // the size ObjectInfo tells, when not the real one
  uint16_t read_refusal = 0;          // the answer to every read of it; 0: it reads

  bool folder() const { return format == format::kAssociation; }
  // Copies `n` bytes of the content from `offset` (which the caller keeps within the size).
  void Read(uint64_t offset, size_t n, uint8_t* out) const;
};

// The pattern byte of a file with `seed` at `offset`; no two blocks of a file are alike.
uint8_t PatternByte(uint32_t seed, uint64_t offset);

// A device property: a number (of `type`) or a string, with a range or an enumeration.
struct Property {
  uint16_t code = 0, type = type::kUint16;
  bool settable = true;
  int64_t number = 0, factory_number = 0;
  std::string text, factory_text;
  uint8_t form = 0;  // 0 none, 1 range, 2 enumeration
  int64_t low = 0, high = 0, step = 1;
  std::vector<int64_t> numbers;    // the enumeration of a number
  std::vector<std::string> texts;  // the enumeration of a string
};

struct Request {
  uint16_t code = 0;
  uint32_t transaction = 0;
  std::array<uint32_t, 5> params{};
  size_t count = 0;  // parameters given
};

struct Event {
  uint16_t code;
  std::vector<uint32_t> params;
};

// An operation's answer: the response, the data phase to the host (a dataset, or a range of an
// object's content) and the events to send once the response is out.
struct Reply {
  uint16_t code = rc::kOk;
  std::vector<uint32_t> params;
  bool has_data = false;
  std::vector<uint8_t> data;
  std::optional<Object> object;  // with `offset` and `length`: the content sent
  uint64_t offset = 0, length = 0;
  std::vector<Event> events;

  uint64_t data_size() const { return object ? length : data.size(); }
};

struct Faults {
  std::map<uint16_t, std::chrono::milliseconds> delay;  // before the answer
  std::map<uint16_t, int> busy;                         // DeviceBusy answers left; -1: always
  std::map<uint16_t, int> busy_after;                   // answered normally before those
  std::set<uint16_t> held;                              // wait until released
  std::optional<uint16_t> drop_op;                      // drop the connection during its data
  uint64_t drop_after = 0;                              // bytes of data sent before the drop
  uint16_t delete_refusal = 0;                          // 0: deletes succeed
  std::string delete_refused_path;                      // empty: every delete is refused
  std::map<uint16_t, uint16_t> refuse;                  // answered with this response, undone
  uint64_t bytes_per_second = 0;                        // 0: as fast as the socket goes
  bool raw_plus_jpeg = false;                           // a capture gives a RAW and a JPEG
  bool gone = false;                                    // not reachable
  // Busy to every operation for this long after each picture taken (a body writing its card),
  // and until when that lasts now.
  std::chrono::milliseconds busy_after_capture{0};
  std::chrono::steady_clock::time_point busy_until{};
  std::map<uint16_t, int> hang;              // requests left unanswered for ever; -1: every one
  uint16_t session_refusal = 0;              // OpenSession's answer; 0: it opens
  std::chrono::milliseconds event_delay{0};  // events go this long after their response
  bool stranger = false;  // no PTP/IP camera: each connection is accepted and closed unanswered
};

// The key of a busy fault that every operation meets (no operation has code 0).
inline constexpr uint16_t kAnyOperation = 0;

struct CameraState {
  CameraState();

  // The path "DCIM/100SIMUL/IMG_0001.JPG" on `storage`; folders are made as needed. Returns the
  // new file's handle, or 0 when the path is taken or names no file.
  uint32_t AddFile(uint32_t storage, const std::string& path, uint64_t size,
                   std::shared_ptr<const std::vector<uint8_t>> bytes) REQUIRES(mutex);
  // The same for a file whose name is given whole (any bytes, "/" and "" included) in the
  // folder `folder` ("DCIM/100SIMUL").
  uint32_t AddNamedFile(uint32_t storage, const std::string& folder, const std::string& name,
                        uint64_t size) REQUIRES(mutex);
  Object* FindFile(uint32_t storage, const std::string& path) REQUIRES(mutex);
  // `count` files of `size` bytes in `folder` (made as needed), named P0000001.JPG and on, names
  // already taken left out; at once for a card of 100,000. Returns how many were added.
  uint32_t AddFiles(uint32_t storage, const std::string& folder, uint32_t count, uint64_t size)
      REQUIRES(mutex);
  const Object* Find(uint32_t storage, const std::string& path) const REQUIRES(mutex);
  std::string PathOf(const Object& object) const REQUIRES(mutex);  // without the card
  // A new picture in the capture folder of card 1 (two with RAW+JPEG); their ObjectAdded events.
  std::vector<Event> Shoot() REQUIRES(mutex);

  platform::Mutex mutex;       // guards every member below
  platform::CondVar released;  // a held operation was released, or the camera went away
  std::map<uint32_t, Object> objects GUARDED_BY(mutex);  // by handle
  uint32_t next_handle GUARDED_BY(mutex) = 1;
  uint32_t next_picture GUARDED_BY(mutex) = 1;
  uint64_t capture_size GUARDED_BY(mutex) = 256 * 1024;
  std::map<uint16_t, Property> properties GUARDED_BY(mutex);  // by code
  bool session_open GUARDED_BY(mutex) = false;
  Faults faults GUARDED_BY(mutex);
  std::vector<uint16_t> log GUARDED_BY(mutex);  // every operation asked, in order
  int sessions GUARDED_BY(mutex) = 0;           // OpenSession calls answered OK
  // When each InitiateCapture came, in microseconds of the steady clock (for the benchmark).
  std::vector<int64_t> capture_times GUARDED_BY(mutex);
};

// The operation table: answers `request` (with the data the host sent, for operations that take
// some). The caller holds `state.mutex`.
Reply Execute(CameraState& state, const Request& request, const std::vector<uint8_t>& data_out)
    REQUIRES(state.mutex);
// Whether the camera lists `code` among its operations.
bool Supported(uint16_t code);

}  // namespace veltrop::ptpip

#endif  // VELTROP_TESTING_PTPIP_CAMERA_STATE_H_
