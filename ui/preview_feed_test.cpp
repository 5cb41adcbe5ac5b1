// The preview's way from the camera worker to the window: decoded on the worker, newest only.
#include "ui/preview_feed.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QObject>
#include <QThread>

#include <cstdint>
#include <thread>
#include <vector>

#include "ui/preview.h"
#include "ui/test_application.h"
#include "ui/test_pictures.h"

namespace veltrop::ui {
namespace {

struct Shown {
  std::vector<QImage> pictures;
  std::vector<QThread*> threads;
};

TEST(PreviewFeed, TheWindowGetsTheNewestPictureOnItsOwnThread) {
  TestApplication();
  QObject window;
  Shown shown;
  CPreviewFeed feed(window, [&shown](QImage picture) {
    shown.pictures.push_back(std::move(picture));
    shown.threads.push_back(QThread::currentThread());
  });
  const std::vector<uint8_t> first = TestBmp(160, 120, 1);
  const std::vector<uint8_t> second = TestBmp(160, 120, 2);
  // Both arrive before the window runs its events: the first is never drawn.
  std::thread worker([&] {
    feed.Deliver(first);
    feed.Deliver(second);
  });
  worker.join();
  ASSERT_TRUE(WaitUntil([&] { return !shown.pictures.empty(); }));
  // A later picture comes after any call still queued for the first two.
  const std::vector<uint8_t> third = TestBmp(160, 120, 3);
  std::thread([&] { feed.Deliver(third); }).join();
  ASSERT_TRUE(WaitUntil([&] { return shown.pictures.size() >= 2; }));
  ASSERT_EQ(shown.pictures.size(), 2u);
  EXPECT_EQ(shown.pictures[0], DecodePreview(second.data(), second.size()));
  EXPECT_NE(shown.pictures[0], DecodePreview(first.data(), first.size()));
  EXPECT_EQ(shown.pictures[1], DecodePreview(third.data(), third.size()));
  EXPECT_EQ(shown.threads[0], window.thread());

  // Bytes that do not decode give no picture.
  std::thread([&] { feed.Deliver(std::vector<uint8_t>(100, 0x5A)); }).join();
  ASSERT_TRUE(WaitUntil([&] { return shown.pictures.size() == 3; }));
  EXPECT_TRUE(shown.pictures[2].isNull());
}

}  // namespace
}  // namespace veltrop::ui
