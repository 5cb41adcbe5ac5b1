// The key map: dispatching keys into commands, and learning a key for a command.
#include <string>

#include "receiver/ir_receiver.h"

namespace veltrop {

void CIrReceiver::Dispatch() {
  while (KeyCount() != 0) {
    std::string code;
    {
      std::lock_guard lock(key_queue_lock);
      code = key_queue.front().Code();
    }
    if (auto bound = key_map.find(code); bound != key_map.end()) {
      std::lock_guard lock(output_lock);
      output_list.push_back(bound->second);
    }
    std::lock_guard lock(key_queue_lock);
    key_queue.pop_front();
  }
}

LearnDialogHandle CIrReceiver::LearnStep() {
  std::lock_guard learn(learn_lock);
  const LearnDialogHandle dialog = learn_dialog_handle.load(std::memory_order_acquire);
  if (dialog == kNoLearnDialog) return kNoLearnDialog;
  std::lock_guard queue(key_queue_lock);
  if (key_queue.empty()) return kNoLearnDialog;
  // The last key queued wins; the earlier ones are dropped unseen.
  const std::string key(key_queue.back().Code());
  key_queue.clear();
  if (auto bound = key_map.find(key); bound != key_map.end()) displaced_command = bound->second;
  if (displaced_command == command_being_learnt) displaced_command.clear();
  key_map[key] = command_being_learnt;
  learn_dialog_handle.store(kNoLearnDialog, std::memory_order_release);
  return dialog;
}

void CIrReceiver::SetCommandBeingLearnt(const std::string& command) {
  std::lock_guard learn(learn_lock);
  command_being_learnt = command;
}

void CIrReceiver::PublishLearnDialog(LearnDialogHandle dialog) {
  learn_dialog_handle.store(dialog, std::memory_order_release);
}

bool CIrReceiver::CancelLearning(LearnDialogHandle dialog) {
  std::lock_guard learn(learn_lock);
  if (dialog == kNoLearnDialog || learn_dialog_handle.load(std::memory_order_relaxed) != dialog) {
    return false;
  }
  learn_dialog_handle.store(kNoLearnDialog, std::memory_order_release);
  return true;
}

std::string CIrReceiver::DisplacedCommand() {
  std::lock_guard learn(learn_lock);
  return displaced_command;
}

void CIrReceiver::ClearDisplacedCommand() {
  std::lock_guard learn(learn_lock);
  displaced_command.clear();
}

}  // namespace veltrop
