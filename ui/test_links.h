// Fakes of the camera and the receiver as the main window sees them (camera_link.h,
// receiver_link.h), for widget tests: a test gives the window the states it is to show and reads
// back what the window asked, with no camera library and no receiver worker. Every member may be
// called from any thread, so a test can play the camera worker or the receiver worker from one.
#ifndef VELTROP_UI_TEST_LINKS_H_
#define VELTROP_UI_TEST_LINKS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "camera/camera_state.h"
#include "platform/mutex.h"
#include "ui/camera_link.h"
#include "ui/receiver_link.h"

namespace veltrop::ui {

// The camera: State() gives what the test set; RefreshAll, as a camera read, may change it.
class FakeCameraLink : public CameraLink {
 public:
  // A camera as a successful start-up leaves it: connected over USB (port code 160).
  static CameraState ConnectedState() {
    CameraState state;
    state.connected = 1;
    state.camera_port = 160;
    return state;
  }

  explicit FakeCameraLink(CameraState state = ConnectedState()) : state_(std::move(state)) {}

  // What State() gives from now on.
  void SetState(CameraState state) EXCLUDES(lock_) {
    platform::MutexLock lock(lock_);
    state_ = std::move(state);
  }
  // What the state becomes at the next RefreshAll, as the camera read it; none: it stays.
  void SetStateAfterRefresh(std::optional<CameraState> state) EXCLUDES(lock_) {
    platform::MutexLock lock(lock_);
    after_refresh_ = std::move(state);
  }
  // What the window asked of the camera, oldest first: "RefreshAll", "SetPreviewSink" and
  // "SetPreviewSink(null)". Reading the cached state is not a request and is not recorded.
  std::vector<std::string> Calls() const EXCLUDES(lock_) {
    platform::MutexLock lock(lock_);
    return calls_;
  }
  void ClearCalls() EXCLUDES(lock_) {
    platform::MutexLock lock(lock_);
    calls_.clear();
  }
  // Hands `bytes` to the preview sink as the camera worker does after "TAKEP"; false when no
  // sink is set.
  bool DeliverPreview(std::vector<uint8_t> bytes) EXCLUDES(sink_lock_) {
    platform::MutexLock lock(sink_lock_);
    if (!sink_) return false;
    sink_(std::move(bytes));
    return true;
  }
  bool HasPreviewSink() const EXCLUDES(sink_lock_) {
    platform::MutexLock lock(sink_lock_);
    return static_cast<bool>(sink_);
  }

  CameraState State() const EXCLUDES(lock_) override {
    platform::MutexLock lock(lock_);
    return state_;
  }
  // Reads at once, on the calling thread, and then calls `done`, unless the test holds the
  // refresh (HoldRefresh): then `done` waits for FinishRefresh.
  void RefreshAll(std::function<void()> done) EXCLUDES(lock_) override {
    {
      platform::MutexLock lock(lock_);
      calls_.push_back("RefreshAll");
      if (after_refresh_) state_ = *std::exchange(after_refresh_, std::nullopt);
      if (hold_refresh_) {
        held_ = std::move(done);
        return;
      }
    }
    done();
  }
  // The next RefreshAll reads but does not end until FinishRefresh: a camera worker still busy.
  void HoldRefresh() EXCLUDES(lock_) {
    platform::MutexLock lock(lock_);
    hold_refresh_ = true;
  }
  // Ends the held refresh as the camera worker would; false when none is held.
  bool FinishRefresh() EXCLUDES(lock_) {
    std::function<void()> done;
    {
      platform::MutexLock lock(lock_);
      hold_refresh_ = false;
      done = std::move(held_);
      held_ = nullptr;
    }
    if (!done) return false;
    done();
    return true;
  }
  void SetPreviewSink(PreviewSink sink) EXCLUDES(lock_, sink_lock_) override {
    {
      platform::MutexLock lock(lock_);
      calls_.push_back(sink ? "SetPreviewSink" : "SetPreviewSink(null)");
    }
    platform::MutexLock lock(sink_lock_);
    sink_ = std::move(sink);
  }

 private:
  mutable platform::Mutex lock_;  // guards the state and the calls
  CameraState state_ GUARDED_BY(lock_);
  std::optional<CameraState> after_refresh_ GUARDED_BY(lock_);
  bool hold_refresh_ GUARDED_BY(lock_) = false;
  std::function<void()> held_ GUARDED_BY(lock_);
  std::vector<std::string> calls_ GUARDED_BY(lock_);
  // Held while the sink is replaced or called, as the camera does; never with lock_.
  mutable platform::Mutex sink_lock_;
  PreviewSink sink_ GUARDED_BY(sink_lock_);
};

// The receiver: a key map the test sets, and learning that the test plays as the receiver
// worker does (BindKey), with every request of the window recorded.
class FakeReceiverLink : public ReceiverLink {
 public:
  explicit FakeReceiverLink(int32_t port_found = 0) : port_found_(port_found) {}

  // The bindings BoundKeys() lists (key code -> command), and the names of lircd keys.
  void SetKeys(std::map<std::string, std::string> keys, std::map<std::string, KeyName> names = {})
      EXCLUDES(lock_) {
    platform::MutexLock lock(lock_);
    keys_ = std::move(keys);
    names_ = std::move(names);
  }
  std::map<std::string, std::string> Keys() const EXCLUDES(lock_) {
    platform::MutexLock lock(lock_);
    return keys_;
  }
  // Unbinds `code`, as the application's forget does; returns whether it was bound.
  bool ForgetKey(const std::string& code) EXCLUDES(lock_) {
    platform::MutexLock lock(lock_);
    names_.erase(code);
    return keys_.erase(code) != 0;
  }

  // The receiver worker binding a key while the window learns: when a dialog is published and
  // still learning, ends learning (CancelLearning then answers false), makes `displaced` the
  // displaced command and returns the dialog, which the caller is to end with 0 through the
  // window; otherwise changes nothing and returns kNoLearnDialog.
  LearnDialogHandle BindKey(std::string displaced = "") EXCLUDES(lock_) {
    platform::MutexLock lock(lock_);
    const LearnDialogHandle dialog = std::exchange(learn_dialog_, kNoLearnDialog);
    if (dialog != kNoLearnDialog) displaced_ = std::move(displaced);
    return dialog;
  }
  // The published dialog while learning; kNoLearnDialog otherwise.
  LearnDialogHandle LearnDialog() const EXCLUDES(lock_) {
    platform::MutexLock lock(lock_);
    return learn_dialog_;
  }
  std::string command_being_learnt() const EXCLUDES(lock_) {
    platform::MutexLock lock(lock_);
    return command_being_learnt_;
  }
  // The window's requests, oldest first: "StartReceiving", "SignalStop",
  // "SetCommandBeingLearnt <command>", "PublishLearnDialog", "CancelLearning",
  // "DisplacedCommand", "ClearDisplacedCommand". The port and the bindings are not recorded.
  std::vector<std::string> Calls() const EXCLUDES(lock_) {
    platform::MutexLock lock(lock_);
    return calls_;
  }
  void ClearCalls() EXCLUDES(lock_) {
    platform::MutexLock lock(lock_);
    calls_.clear();
  }
  // How often the window has made `call` (a request as Calls() names it).
  int Count(const std::string& call) const EXCLUDES(lock_) {
    platform::MutexLock lock(lock_);
    int n = 0;
    for (const std::string& made : calls_) n += made == call;
    return n;
  }

  int32_t PortFound() const override { return port_found_; }
  void StartReceiving() override { Record("StartReceiving"); }
  void SignalStop() override { Record("SignalStop"); }
  void SetCommandBeingLearnt(const std::string& command) EXCLUDES(lock_) override {
    platform::MutexLock lock(lock_);
    calls_.push_back("SetCommandBeingLearnt " + command);
    command_being_learnt_ = command;
  }
  void PublishLearnDialog(LearnDialogHandle dialog) EXCLUDES(lock_) override {
    platform::MutexLock lock(lock_);
    calls_.push_back("PublishLearnDialog");
    learn_dialog_ = dialog;
  }
  bool CancelLearning(LearnDialogHandle dialog) EXCLUDES(lock_) override {
    platform::MutexLock lock(lock_);
    calls_.push_back("CancelLearning");
    if (dialog == kNoLearnDialog || dialog != learn_dialog_) return false;
    learn_dialog_ = kNoLearnDialog;
    return true;
  }
  std::string DisplacedCommand() EXCLUDES(lock_) override {
    platform::MutexLock lock(lock_);
    calls_.push_back("DisplacedCommand");
    return displaced_;
  }
  void ClearDisplacedCommand() EXCLUDES(lock_) override {
    platform::MutexLock lock(lock_);
    calls_.push_back("ClearDisplacedCommand");
    displaced_.clear();
  }
  std::vector<BoundKey> BoundKeys() const EXCLUDES(lock_) override {
    platform::MutexLock lock(lock_);
    std::vector<BoundKey> keys;
    for (const auto& [code, command] : keys_) {
      const auto names = names_.find(code);
      keys.push_back({code, command, names == names_.end() ? KeyName{} : names->second});
    }
    return keys;
  }

 private:
  void Record(std::string call) EXCLUDES(lock_) {
    platform::MutexLock lock(lock_);
    calls_.push_back(std::move(call));
  }

  const int32_t port_found_;
  mutable platform::Mutex lock_;  // guards everything below
  std::map<std::string, std::string> keys_ GUARDED_BY(lock_);
  std::map<std::string, KeyName> names_ GUARDED_BY(lock_);
  LearnDialogHandle learn_dialog_ GUARDED_BY(lock_) = kNoLearnDialog;
  std::string command_being_learnt_ GUARDED_BY(lock_);
  std::string displaced_ GUARDED_BY(lock_) = "---";
  std::vector<std::string> calls_ GUARDED_BY(lock_);
};

}  // namespace veltrop::ui

#endif  // VELTROP_UI_TEST_LINKS_H_
