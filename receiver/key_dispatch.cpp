// The key map: dispatching keys into commands, and learning a key for a command.
#include <deque>
#include <optional>
#include <string>

#include "platform/mutex.h"
#include "receiver/ir_receiver.h"

namespace veltrop {

void CIrReceiver::Dispatch() {
  while (std::optional<CKeyEvent> key = key_queue_.Pop()) {
    if (auto bound = key_map.find(std::string(key->Code())); bound != key_map.end()) {
      output_list_.Push(bound->second);
    }
  }
}

LearnDialogHandle CIrReceiver::LearnStep() {
  LearnDialogHandle dialog = kNoLearnDialog;
  bool changed = false;
  {
    platform::MutexLock learn(learn_lock_);
    dialog = learn_dialog_handle_.load(std::memory_order_acquire);
    if (dialog == kNoLearnDialog) return kNoLearnDialog;
    // The last key queued wins; the earlier ones are dropped unseen.
    const std::deque<CKeyEvent> keys = key_queue_.TakeAll();
    if (keys.empty()) return kNoLearnDialog;
    const std::string key(keys.back().Code());
    const auto bound = key_map.find(key);
    changed = bound == key_map.end() || bound->second != command_being_learnt_;
    if (bound != key_map.end()) displaced_command_ = bound->second;
    if (displaced_command_ == command_being_learnt_) displaced_command_.clear();
    key_map[key] = command_being_learnt_;
    learn_dialog_handle_.store(kNoLearnDialog, std::memory_order_release);
  }
  // Outside the learn lock: whatever the observer does cannot hold up the window.
  if (changed && key_map_changed_) key_map_changed_(key_map);
  return dialog;
}

void CIrReceiver::SetCommandBeingLearnt(const std::string& command) {
  platform::MutexLock learn(learn_lock_);
  command_being_learnt_ = command;
}

void CIrReceiver::PublishLearnDialog(LearnDialogHandle dialog) {
  learn_dialog_handle_.store(dialog, std::memory_order_release);
}

bool CIrReceiver::CancelLearning(LearnDialogHandle dialog) {
  platform::MutexLock learn(learn_lock_);
  if (dialog == kNoLearnDialog || learn_dialog_handle_.load(std::memory_order_relaxed) != dialog) {
    return false;
  }
  learn_dialog_handle_.store(kNoLearnDialog, std::memory_order_release);
  return true;
}

std::string CIrReceiver::DisplacedCommand() {
  platform::MutexLock learn(learn_lock_);
  return displaced_command_;
}

void CIrReceiver::ClearDisplacedCommand() {
  platform::MutexLock learn(learn_lock_);
  displaced_command_.clear();
}

}  // namespace veltrop
