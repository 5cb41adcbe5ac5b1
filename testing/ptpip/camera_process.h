// The simulated PTP/IP camera as a child process (ptpip-camera), driven through its control
// commands. Tests run the camera in a process of its own: libgphoto2 then shares no file
// descriptors with it, as with a real camera. Belongs to the test's thread.
#ifndef VELTROP_TESTING_PTPIP_CAMERA_PROCESS_H_
#define VELTROP_TESTING_PTPIP_CAMERA_PROCESS_H_

#include <sys/types.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace veltrop::ptpip {

class CameraProcess {
 public:
  // Starts `program` (ptpip-camera) with `args` on a free loopback address of its choice; ok()
  // tells whether it listens.
  CameraProcess(const std::string& program, const std::vector<std::string>& args);
  ~CameraProcess();  // ends it and waits for it
  CameraProcess(const CameraProcess&) = delete;
  CameraProcess& operator=(const CameraProcess&) = delete;

  bool ok() const { return !address_.empty(); }
  const std::string& address() const { return address_; }
  std::string port() const { return "ptpip:" + address_; }
  // Sends one control command; its answer (empty for a command without one), or nullopt when
  // the camera refused it or is not running (the reason in `error()`).
  std::optional<std::string> Send(const std::string& command);
  const std::string& error() const { return error_; }

 private:
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
  std::string address_, error_;
};

}  // namespace veltrop::ptpip

#endif  // VELTROP_TESTING_PTPIP_CAMERA_PROCESS_H_
