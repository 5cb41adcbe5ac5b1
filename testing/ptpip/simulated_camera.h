// A simulated PTP/IP camera on a loopback address, for tests of the camera library under
// libgphoto2's own PTP driver (port "ptpip:<address>", model "PTP/IP Camera"): two cards with a
// DCIM folder tree, capture with ObjectAdded and CaptureComplete events, device properties, and
// the faults real cameras show, staged by the test at any moment. testing/ptpip/README.md lists
// the operations, the properties and the faults.
//
// Every member may be called from any thread. The camera answers on threads of its own from
// Start until it is destroyed.
#ifndef VELTROP_TESTING_PTPIP_SIMULATED_CAMERA_H_
#define VELTROP_TESTING_PTPIP_SIMULATED_CAMERA_H_

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/mutex.h"
#include "testing/ptpip/camera_state.h"

namespace veltrop::ptpip {

class Connection;
class EventChannel;

class SimulatedCamera {
 public:
  SimulatedCamera();
  ~SimulatedCamera();  // stops listening, breaks every connection and waits for its threads
  SimulatedCamera(const SimulatedCamera&) = delete;
  SimulatedCamera& operator=(const SimulatedCamera&) = delete;

  // Listens on `address` (port 15740, where libgphoto2 opens both channels). An empty address
  // picks a free one of 127.0.x.y, trying from a place that the process id chooses, so that
  // tests running at the same time get addresses of their own. False when nothing could be
  // bound; call once.
  bool Start(const std::string& address = "");
  std::string address() const;
  std::string port() const { return "ptpip:" + address(); }

  // Cards 1 and 2. A path is "DCIM/100SIMUL/IMG_0001.JPG"; missing folders are made. A file of
  // `size` bytes has a pattern for its content (Content() gives it). Returns the object handle,
  // 0 when the path is taken.
  uint32_t AddFile(int card, const std::string& path, uint64_t size);
  uint32_t AddFile(int card, const std::string& path, std::vector<uint8_t> bytes);
  // `count` files of `size` bytes in `folder`, P0000001.JPG and on (taken names left out);
  // returns how many were added.
  uint32_t AddFiles(int card, const std::string& folder, uint32_t count, uint64_t size);
  bool Exists(int card, const std::string& path) const;
  // The file's content; nullopt when it is not there.
  std::optional<std::vector<uint8_t>> Content(int card, const std::string& path) const;
  // "1:DCIM/100SIMUL/IMG_0001.JPG" for every file (no folders), in handle order.
  std::vector<std::string> Files() const;

  // A picture taken with the camera's own button: a new file (two with RAW+JPEG) and its
  // ObjectAdded events to the connected host.
  void PressShutter();
  void SetCaptureSize(uint64_t bytes);
  void SetBattery(int percent);  // with a DevicePropChanged event, as a real body sends
  // A property's current value as text (a number in decimal); nullopt for one the camera lacks.
  std::optional<std::string> Property(uint16_t code) const;
  // Takes the property out of the camera (out of the device info and every answer).
  void RemoveProperty(uint16_t code);
  // Sets a string property's current value, adding it to the property's enumeration when it is
  // not one of its values: a camera set on its own menu to a choice the program has no row for
  // ("4000x3000"). False for a property that is none or not a string.
  bool SetChoice(uint16_t code, const std::string& value);
  // ExposureBiasCompensation as "range" or "enum" (exposure_properties.h); false for another.
  bool SetExposureBiasForm(std::string_view form);

  // Faults; each lasts until changed.
  void SetRawPlusJpeg(bool on);
  void SetDelay(uint16_t operation, std::chrono::milliseconds delay);  // before each answer
  // DeviceBusy the next `times` (-1: always), once `after` more have been answered normally.
  // kAnyOperation: every operation (one's own busy fault comes first).
  void SetBusy(uint16_t operation, int times, int after = 0);
  // Breaks both connections after `bytes` of the data phase of the next `operation` (once).
  void DropDuringData(uint16_t operation, uint64_t bytes);
  // DeleteObject answers `response` (0: deletes work again), for `path` only when given.
  void RefuseDelete(uint16_t response, const std::string& path = "");
  // `operation` answers `response` and does nothing (0: it works again): a refused OpenSession.
  void Refuse(uint16_t operation, uint16_t response);
  void SetTransferRate(uint64_t bytes_per_second);  // 0: unlimited
  // After each picture taken (InitiateCapture, the shutter) every operation answers DeviceBusy
  // for `time`, as a body does while it writes its card (0: never).
  void SetBusyAfterCapture(std::chrono::milliseconds time);
  // ObjectInfo tells `size` for the file, whatever its content holds. False: no such file.
  bool AnnounceSize(int card, const std::string& path, uint64_t size);
  // Every read of the file (GetObject, GetPartialObject) answers `response` (0: it reads again).
  bool RefuseReading(int card, const std::string& path, uint16_t response);
  // A picture whose name is `name` whole, any bytes ("/", "", control bytes, 300 of them), in
  // the folder `folder` ("DCIM/100SIMUL", made as needed). 0 when the name is taken there.
  uint32_t AddNamedFile(int card, const std::string& folder, const std::string& name,
                        uint64_t size);
  // The next `times` requests of `operation` (-1: all) are read and never answered.
  void Hang(uint16_t operation, int times);
  // OpenSession answers `response` (0: sessions open again).
  void RefuseSession(uint16_t response);
  // Events go `delay` after the response that caused them (0: at once).
  void DelayEvents(std::chrono::milliseconds delay);
  // Something that is no PTP/IP camera at the address: each new connection is closed unanswered.
  void SetStranger(bool on);
  // A held operation waits (after it was logged) until released: a test's fixed moment.
  void Hold(uint16_t operation);
  void Release(uint16_t operation);
  // Gone: every connection broken and the address refuses new ones, from the return on. Back:
  // reachable again from the return on.
  void Gone();
  void Back();

  // What the hosts asked, in order, and how often one operation was asked.
  std::vector<uint16_t> Operations() const;
  size_t Count(uint16_t operation) const;
  int Sessions() const;  // sessions opened so far
  // When each InitiateCapture came: microseconds of the steady clock, in order.
  std::vector<int64_t> CaptureTimes() const;
  // Waits until `operation` has been asked `times` times in all; false after `limit`.
  bool WaitForOperation(uint16_t operation, size_t times, std::chrono::milliseconds limit) const;

  // One command of the text control language (README: "file=1:DCIM/100SIMUL/A.JPG:1000",
  // "busy=InitiateCapture:2", "gone", "count=GetObject", ...). True with a query's answer (or
  // nothing) in `answer`; false, with the reason there, for a bad command.
  bool Control(const std::string& command, std::string* answer);

 private:
  void Accept() EXCLUDES(mutex_, state_.mutex);
  void Serve(std::shared_ptr<Connection> connection) EXCLUDES(mutex_);
  void SendEvents(const std::vector<Event>& events, uint32_t transaction)
      EXCLUDES(mutex_, state_.mutex);
  void SendNow(const std::vector<Event>& events, uint32_t transaction) EXCLUDES(mutex_);
  void BreakConnections() EXCLUDES(mutex_);
  void Wake();

  // Lock order: mutex_ before state_.mutex.
  mutable CameraState state_;      // its own mutex guards it
  mutable platform::Mutex mutex_;  // guards the members below
  std::string address_ GUARDED_BY(mutex_);
  int listen_fd_ GUARDED_BY(mutex_) = -1;  // the acceptor's; -1 while the camera is gone
  // listen_fd_ takes connections (false once Gone shut it down).
  bool listening_ GUARDED_BY(mutex_) = false;
  platform::CondVar listening_changed_;  // listening_ turned true
  int wake_[2] = {-1, -1};               // wakes the acceptor; fixed after construction
  bool stopping_ GUARDED_BY(mutex_) = false;
  uint32_t next_connection_ GUARDED_BY(mutex_) = 1;
  std::vector<std::weak_ptr<Connection>> connections_ GUARDED_BY(mutex_);
  std::shared_ptr<EventChannel> events_ GUARDED_BY(mutex_);  // the last host's
  std::vector<std::thread> threads_ GUARDED_BY(mutex_);      // one per connection
  std::thread acceptor_ GUARDED_BY(mutex_);
};

}  // namespace veltrop::ptpip

#endif  // VELTROP_TESTING_PTPIP_SIMULATED_CAMERA_H_
