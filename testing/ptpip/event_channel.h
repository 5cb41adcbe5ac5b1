// The event channel of one host: events out, probe requests answered. Run belongs to the
// channel's own thread; Send may be called from any thread.
#ifndef VELTROP_TESTING_PTPIP_EVENT_CHANNEL_H_
#define VELTROP_TESTING_PTPIP_EVENT_CHANNEL_H_

#include <memory>

#include "testing/ptpip/camera_state.h"
#include "testing/ptpip/connection.h"

namespace veltrop::ptpip {

class EventChannel {
 public:
  explicit EventChannel(std::shared_ptr<Connection> connection)
      : connection_(std::move(connection)) {}
  // Answers the host's probes until the connection ends.
  void Run();
  // Sends `event` as part of `transaction` (0xFFFFFFFF: of none); false once the channel broke.
  bool Send(const Event& event, uint32_t transaction);

 private:
  std::shared_ptr<Connection> connection_;
};

}  // namespace veltrop::ptpip

#endif  // VELTROP_TESTING_PTPIP_EVENT_CHANNEL_H_
