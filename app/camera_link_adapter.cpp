#include "app/camera_link_adapter.h"

#include <utility>

namespace veltrop {

CameraState CCameraLinkAdapter::State() const { return camera_.State(); }

void CCameraLinkAdapter::RefreshAll(std::function<void()> done) {
  // A follow-up job runs before any command the worker takes next: the reads come first, and
  // the window does not wait for them (a card of 100,000 pictures takes minutes to count).
  camera_.queue().PushFollowUp([this, done = std::move(done)] {
    camera_.RefreshAll();
    done();
  });
}

void CCameraLinkAdapter::SetPreviewSink(PreviewSink sink) {
  camera_.SetPreviewSink(std::move(sink));
}

void CCameraLinkAdapter::ReadSettings(std::function<void(ui::SettingsSnapshot)> done) {
  camera_.queue().PushFollowUp([this, done = std::move(done)] {
    ui::SettingsSnapshot snapshot;
    CameraSettings& settings = camera_.settings();
    snapshot.available = settings.Available();
    if (snapshot.available) snapshot.result = settings.List(&snapshot.settings);
    for (const SettingInfo& info : snapshot.settings) {
      SettingValue value;
      if (settings.Get(info.name, &value) != 0) value = {SettingKind::kReadOnly, "", {}};
      snapshot.values.push_back(std::move(value));
    }
    done(std::move(snapshot));
  });
}

void CCameraLinkAdapter::WatchSettings(SettingWatch watch) {
  if (watch_ != nullptr) watch_->Set(std::move(watch));
}

}  // namespace veltrop
