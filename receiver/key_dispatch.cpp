// The key map: dispatching keys into commands, and learning a key for a command.
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/mutex.h"
#include "receiver/ir_receiver.h"

namespace veltrop {

// Keys are taken oldest first; one bound to nothing is dropped and gives no command.
void CIrReceiver::Dispatch() {
  while (std::optional<CKeyEvent> key = key_queue_.Pop()) {
    std::optional<std::string> command;
    {
      // The command is copied out so that this lock is already released when it is pushed to the
      // output list.
      platform::MutexLock keys(key_map_lock_);
      if (auto bound = key_map.find(std::string(key->Code())); bound != key_map.end()) {
        command = bound->second;
      }
    }
    if (command) output_list_.Push(std::move(*command));
  }
}

LearnDialogHandle CIrReceiver::LearnStep() {
  LearnDialogHandle dialog = kNoLearnDialog;
  bool changed = false;
  std::map<std::string, std::string> now;
  {
    // Held until the handle is cleared, so a key and CancelLearning cannot both end the same
    // learning: whichever takes the lock first wins. key_map_lock_ is taken inside it, so taking
    // the two in the opposite order elsewhere could deadlock.
    platform::MutexLock learn(learn_lock_);
    dialog = learn_dialog_handle_.load(std::memory_order_acquire);
    if (dialog == kNoLearnDialog) return kNoLearnDialog;
    // The last key queued wins; the earlier ones are dropped unseen.
    const std::deque<CKeyEvent> keys = key_queue_.TakeAll();
    // With no key queued the dialog stays published, so a later call can still learn one.
    if (keys.empty()) return kNoLearnDialog;
    const std::string key(keys.back().Code());
    {
      platform::MutexLock bindings(key_map_lock_);
      const auto bound = key_map.find(key);
      changed = bound == key_map.end() || bound->second != command_being_learnt_;
      // A key bound to TAKE and learnt for FLASH 2 leaves "TAKE" here; learnt for TAKE again, it
      // leaves "". An unbound key keeps the earlier text, unless that equals the command now
      // learnt.
      if (bound != key_map.end()) displaced_command_ = bound->second;
      if (displaced_command_ == command_being_learnt_) displaced_command_.clear();
      key_map[key] = command_being_learnt_;
      const LircdKeyName* names = lircd_ != nullptr ? lircd_->HeardName(key) : nullptr;
      if (names != nullptr) key_names_[key] = *names;
      // Copied while the map is locked, and only when there is a change and an observer to tell.
      if (changed && key_map_changed_) now = key_map;
    }
    learn_dialog_handle_.store(kNoLearnDialog, std::memory_order_release);
  }
  // Outside the locks: whatever the observer does cannot hold up the window.
  if (changed && key_map_changed_) key_map_changed_(now);
  return dialog;
}

void CIrReceiver::SetKeyMap(std::map<std::string, std::string> keys) {
  platform::MutexLock bindings(key_map_lock_);
  key_map = std::move(keys);
}

void CIrReceiver::SetKeyNames(KeyNames names) {
  platform::MutexLock bindings(key_map_lock_);
  key_names_ = std::move(names);
}

std::map<std::string, std::string> CIrReceiver::KeyMapSnapshot() const {
  platform::MutexLock bindings(key_map_lock_);
  return key_map;
}

std::vector<CIrReceiver::BoundKey> CIrReceiver::BoundKeys() const {
  platform::MutexLock bindings(key_map_lock_);
  std::vector<BoundKey> bound;
  bound.reserve(key_map.size());
  for (const auto& [code, command] : key_map) {
    const auto names = key_names_.find(code);
    bound.push_back({code, command, names == key_names_.end() ? LircdKeyName{} : names->second});
  }
  return bound;
}

std::pair<std::map<std::string, std::string>, KeyNames> CIrReceiver::KeysWithNames() const {
  platform::MutexLock bindings(key_map_lock_);
  KeyNames names;
  // SetKeyMap leaves the names alone, so some may belong to keys no longer bound; these are left
  // out. One lock over both copies makes them match.
  for (const auto& [code, name] : key_names_) {
    if (key_map.contains(code)) names.emplace(code, name);
  }
  return {key_map, std::move(names)};
}

bool CIrReceiver::ForgetKey(const std::string& code) {
  platform::MutexLock bindings(key_map_lock_);
  key_names_.erase(code);
  return key_map.erase(code) != 0;
}

// Call this before PublishLearnDialog, or a key already queued could be bound to the previous
// command.
void CIrReceiver::SetCommandBeingLearnt(const std::string& command) {
  platform::MutexLock learn(learn_lock_);
  command_being_learnt_ = command;
}

void CIrReceiver::PublishLearnDialog(LearnDialogHandle dialog) {
  learn_dialog_handle_.store(dialog, std::memory_order_release);
}

bool CIrReceiver::CancelLearning(LearnDialogHandle dialog) {
  platform::MutexLock learn(learn_lock_);
  // Once a key or an earlier cancel has cleared the handle, it no longer matches and the caller
  // gets false.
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
