// CReceiverLinkAdapter: the main window's view of the key receiver (ui/receiver_link.h) over
// CIrReceiver. Each call goes straight to the receiver, under its own thread rules; the adapter
// keeps no state of its own and only copies the bindings into the window's type.
#ifndef VELTROP_APP_RECEIVER_LINK_ADAPTER_H_
#define VELTROP_APP_RECEIVER_LINK_ADAPTER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "receiver/ir_receiver.h"
#include "ui/receiver_link.h"

namespace veltrop {

class CReceiverLinkAdapter : public ui::ReceiverLink {
 public:
  // `receiver` must outlive the adapter.
  explicit CReceiverLinkAdapter(CIrReceiver& receiver) : receiver_(receiver) {}

  int32_t PortFound() const override;
  void StartReceiving() override;
  void SignalStop() override;
  void SetCommandBeingLearnt(const std::string& command) override;
  void PublishLearnDialog(LearnDialogHandle dialog) override;
  bool CancelLearning(LearnDialogHandle dialog) override;
  std::string DisplacedCommand() override;
  void ClearDisplacedCommand() override;
  std::vector<BoundKey> BoundKeys() const override;

 private:
  CIrReceiver& receiver_;
};

}  // namespace veltrop

#endif  // VELTROP_APP_RECEIVER_LINK_ADAPTER_H_
