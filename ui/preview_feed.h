// Carries the camera's preview pictures from the camera worker to the window.
//
// The bytes are decoded on the thread that delivers them (the camera worker, never the window's),
// and only the newest picture is handed to the window thread: one that the window has not drawn
// yet when the next arrives is dropped, so a busy window never falls behind the camera and its
// thread only draws.
//
// Threads: Deliver from any thread; the window's `show` runs on the window's thread. The window
// must outlive the feed, and nothing may call Deliver once the feed is destroyed (the window
// clears the camera's preview sink first).
#ifndef VELTROP_UI_PREVIEW_FEED_H_
#define VELTROP_UI_PREVIEW_FEED_H_

#include <QImage>
#include <QObject>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/mutex.h"

namespace veltrop::ui {

class CPreviewFeed {
 public:
  using ShowFn = std::function<void(QImage picture)>;

  // `show` gets each picture (null: the bytes were empty or did not decode) on `window`'s thread.
  CPreviewFeed(QObject& window, ShowFn show);
  CPreviewFeed(const CPreviewFeed&) = delete;
  CPreviewFeed& operator=(const CPreviewFeed&) = delete;

  // Decodes `bytes` here, then queues the picture to the window, replacing one still waiting.
  void Deliver(const std::vector<uint8_t>& bytes) EXCLUDES(lock_);

 private:
  void ShowNewest() EXCLUDES(lock_);

  QObject& window_;
  const ShowFn show_;
  // Guards the picture waiting for the window and whether a call to show it is queued.
  platform::Mutex lock_;
  QImage newest_ GUARDED_BY(lock_);
  bool queued_ GUARDED_BY(lock_) = false;
};

}  // namespace veltrop::ui

#endif  // VELTROP_UI_PREVIEW_FEED_H_
