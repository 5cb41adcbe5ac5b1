// The command channel of one host: operation requests in, data phases both ways, responses out,
// and the events an operation causes handed on. Run belongs to the channel's own thread.
#ifndef VELTROP_TESTING_PTPIP_COMMAND_CHANNEL_H_
#define VELTROP_TESTING_PTPIP_COMMAND_CHANNEL_H_

#include <functional>
#include <memory>
#include <vector>

#include "testing/ptpip/camera_state.h"
#include "testing/ptpip/connection.h"

namespace veltrop::ptpip {

class CommandChannel {
 public:
  struct Hooks {
    std::function<void(const std::vector<Event>&, uint32_t transaction)> send_events;
    std::function<void()> drop;  // breaks every connection (the camera stays reachable)
  };
  CommandChannel(std::shared_ptr<Connection> connection, CameraState& state, Hooks hooks)
      : connection_(std::move(connection)), state_(state), hooks_(std::move(hooks)) {}
  // Answers operations until the connection ends; the session it opened closes with it.
  void Run();

 private:
  // The host's data phase of `transaction`: false when the stream broke.
  bool ReceiveData(uint32_t transaction, std::vector<uint8_t>* data);
  // The camera's data phase; false when it was cut (a staged drop or a broken stream).
  bool SendData(uint32_t transaction, const Reply& reply, std::optional<uint64_t> drop_after,
                uint64_t bytes_per_second);
  bool Respond(uint32_t transaction, const Reply& reply);

  std::shared_ptr<Connection> connection_;
  CameraState& state_;
  Hooks hooks_;
  bool session_open_ = false;  // this host's session
};

}  // namespace veltrop::ptpip

#endif  // VELTROP_TESTING_PTPIP_COMMAND_CHANNEL_H_
