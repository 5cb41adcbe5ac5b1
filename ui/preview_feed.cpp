/*
 * Deliver puts the decoded picture into a single slot under lock_, and a queued call to ShowNewest
 * empties that slot on the window's thread.
 */
#include "ui/preview_feed.h"

#include <QMetaObject>

#include <utility>

#include "ui/preview.h"

namespace veltrop::ui {

CPreviewFeed::CPreviewFeed(QObject& window, ShowFn show)
    : window_(window), show_(std::move(show)) {}

void CPreviewFeed::Deliver(const std::vector<uint8_t>& bytes) {
  QImage picture = DecodePreview(bytes.data(), bytes.size());
  platform::MutexLock lock(lock_);
  newest_ = std::move(picture);
  // The call already queued will take this newer picture.
  if (queued_) return;
  queued_ = true;
  QMetaObject::invokeMethod(
      &window_, [this] { ShowNewest(); }, Qt::QueuedConnection);
}

void CPreviewFeed::ShowNewest() {
  QImage picture;
  {
    platform::MutexLock lock(lock_);
    picture = std::move(newest_);
    newest_ = QImage();
    queued_ = false;
  }
  // Runs after lock_ is released, so slow drawing does not hold up Deliver.
  show_(std::move(picture));
}

}  // namespace veltrop::ui
