// The camera buttons and the preview picture of the main window, on a fake camera that the test
// plays as the camera worker.
#include <QCoreApplication>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ui/control_ids.h"
#include "ui/dialog_builder.h"
#include "ui/led_indicator.h"
#include "ui/main_dlg.h"
#include "ui/preview.h"
#include "ui/test_application.h"
#include "ui/test_links.h"
#include "ui/test_pictures.h"

namespace veltrop::ui {
namespace {

// A BMP that states no resolution: drawn at its pixel size.
std::vector<uint8_t> BmpWithoutResolution(int width, int height, int seed) {
  std::vector<uint8_t> bmp = TestBmp(width, height, seed);
  for (size_t i = 38; i < 46; ++i) bmp[i] = 0;  // pixels per metre, both ways
  return bmp;
}

QImage Decoded(const std::vector<uint8_t>& bytes) {
  return DecodePreview(bytes.data(), bytes.size());
}

class CameraButtonsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApplication();
    CameraState state = FakeCameraLink::ConnectedState();
    state.picture_count = 12;
    state.remaining_count = 88;
    camera_.SetState(state);
    window_ = std::make_unique<CMainDlg>(
        camera_, receiver_, [this](std::string command) { posted_.push_back(std::move(command)); });
    window_->show();
    camera_.ClearCalls();
  }
  void TearDown() override { window_.reset(); }

  void Click(int id) { QTest::mouseClick(FindControl<QPushButton>(*window_, id), Qt::LeftButton); }
  std::string Text(int id) { return FindControl<QLineEdit>(*window_, id)->text().toStdString(); }
  // Plays the camera worker's answer to the "TAKEP" posted: picture 0's bytes handed to the
  // preview sink from another thread (empty: no picture could be read).
  void AnswerPreview(const std::vector<uint8_t>& bytes) {
    ASSERT_EQ(posted_, std::vector<std::string>{"TAKEP"});
    posted_.clear();
    bool delivered = false;
    std::thread([&] { delivered = camera_.DeliverPreview(bytes); }).join();
    EXPECT_TRUE(delivered);
    QCoreApplication::sendPostedEvents();  // the window takes the picture
  }
  // Takes a preview of `bytes` and lets the window paint.
  void Preview(const std::vector<uint8_t>& bytes) {
    Click(kTakePreviewButtonId);
    AnswerPreview(bytes);
    QTest::qWait(10);
  }

  FakeCameraLink camera_;
  FakeReceiverLink receiver_;
  std::unique_ptr<CMainDlg> window_;
  std::vector<std::string> posted_;
};

TEST_F(CameraButtonsTest, TakePicShowsTheCountsFromBeforeThePictures) {
  // The counts as the camera worker last read them.
  CameraState state = camera_.State();
  state.picture_count = 5;
  state.remaining_count = 95;
  camera_.SetState(state);
  Click(kTakePicButtonId);
  CLedIndicator* led = window_->Led(kTakePicLedId);
  EXPECT_EQ(led->column(), 0);  // lit
  EXPECT_TRUE(led->timer_active());
  Click(kTakePicButtonId);
  EXPECT_EQ(posted_, (std::vector<std::string>{"TAKE", "TAKE"}));
  EXPECT_EQ(Text(kFramesTakenFieldId), "5");
  EXPECT_EQ(Text(kFramesLeftFieldId), "95");
  EXPECT_EQ(window_->fields().frames_taken, "5");
  EXPECT_TRUE(camera_.Calls().empty());  // the window thread leaves the camera to the worker
  ASSERT_TRUE(WaitUntil([&] { return !led->timer_active(); }));
  EXPECT_EQ(led->column(), 1);  // dark
  EXPECT_EQ(window_->Led(kDownloadLedId)->column(), 2);
}

TEST_F(CameraButtonsTest, DownloadAllShowsTheCountsAndPostsFlush) {
  ASSERT_EQ(camera_.State().picture_count, 12);
  const std::string left = std::to_string(camera_.State().remaining_count);
  window_->fields().frames_taken = "stale";
  // The pull takes over what the controls hold, here a directory the user cannot type.
  FindControl<QLineEdit>(*window_, kDirectoryFieldId)->setText("pulled");
  Click(kDownloadButtonId);
  EXPECT_EQ(posted_, std::vector<std::string>{"FLUSH"});
  EXPECT_EQ(Text(kFramesTakenFieldId), "12");
  EXPECT_EQ(Text(kFramesLeftFieldId), left);
  EXPECT_EQ(window_->fields().directory, "pulled");
  CLedIndicator* led = window_->Led(kDownloadLedId);
  EXPECT_EQ(led->column(), 0);
  EXPECT_EQ(led->row_offset(), 16);  // green
  EXPECT_TRUE(camera_.Calls().empty());
  EXPECT_EQ(window_->Led(kTakePicLedId)->column(), 2);
}

TEST_F(CameraButtonsTest, APreviewIsDrawnAtTheTopRightOfTheWindow) {
  const std::vector<uint8_t> bytes = BmpWithoutResolution(160, 120, 3);
  const int x = window_->width() - 160 - 17;
  const QImage want = Decoded(bytes);
  Click(kTakePreviewButtonId);
  EXPECT_EQ(posted_, std::vector<std::string>{"TAKEP"});
  // The click only posts: the window thread never calls the camera.
  EXPECT_TRUE(camera_.Calls().empty());
  QTest::qWait(10);
  EXPECT_TRUE(window_->preview().picture().isNull());
  AnswerPreview(bytes);
  QTest::qWait(10);
  ASSERT_EQ(window_->preview().picture().size(), QSize(160, 120));
  ASSERT_EQ(window_->PreviewRect(), QRect(x, 10, 160, 120));

  // The window's own painting alone.
  for (QWidget* child : window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->hide();
  const QImage shot = window_->grab().toImage();
  for (QPoint p :
       {QPoint(0, 0), QPoint(159, 0), QPoint(0, 119), QPoint(80, 60), QPoint(159, 119)}) {
    SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
    EXPECT_EQ(shot.pixel(p + QPoint(x, 10)), want.pixel(p));
  }
  const QRgb background = window_->palette().color(QPalette::Window).rgb();
  EXPECT_EQ(shot.pixel(x - 1, 60), background);
  EXPECT_EQ(shot.pixel(x + 160, 60), background);
  EXPECT_EQ(shot.pixel(x + 30, 9), background);
}

// A camera's preview names 72 dpi; the window draws its pixels one to one all the same. A picture
// that would reach outside the preview frame is scaled down smoothly into it, keeping its aspect
// ratio and its top-right corner; one that fits keeps its size and place.
TEST_F(CameraButtonsTest, APictureIsDrawnAtItsPixelSizeOrScaledIntoTheFrame) {
  const QRect frame = window_->preview().frame();
  ASSERT_FALSE(frame.isEmpty());
  const int right = window_->width() - 17;  // one past the picture's last column
  const QSize room(right - frame.left(), frame.bottom() + 1 - 10);
  ASSERT_GT(room.width(), 100);
  ASSERT_GT(room.height(), 80);
  struct Case {
    const char* what;
    QSize size;
    bool scaled;
  };
  const Case cases[] = {
      {"smaller", QSize(room.width() / 2, room.height() / 2), false},
      {"equal", room, false},
      {"larger (a camera's 640x426)", QSize(640, 426), true},
      {"much wider", QSize(room.width() * 8, room.height() / 2), true},
      {"much taller", QSize(room.width() / 2, room.height() * 8), true},
  };
  // The window's own painting alone; the tree would cover part of a large picture.
  for (QWidget* child : window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->hide();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> bytes = TestBmp(c.size.width(), c.size.height(), 4);
    const QImage picture = Decoded(bytes);
    ASSERT_EQ(picture.size(), c.size);
    Preview(bytes);
    const QRect at = window_->PreviewRect();
    EXPECT_EQ(at.topRight(), QPoint(right - 1, 10));
    EXPECT_TRUE(frame.contains(at))
        << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
    if (!c.scaled) {
      EXPECT_EQ(at.size(), c.size);
    } else {
      // As large as the frame allows in one direction, the aspect ratio kept to a pixel.
      EXPECT_TRUE(at.width() == room.width() || at.height() == room.height());
      EXPECT_NEAR(
          double(at.width()) / at.height(), double(c.size.width()) / c.size.height(),
          double(c.size.width()) / c.size.height() * 2.0 / std::min(at.width(), at.height()));
    }
    const QImage want =
        c.scaled ? picture.scaled(at.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 : picture;
    QImage screen;
    const QPoint last(at.width() - 1, at.height() - 1);
    ASSERT_TRUE(WaitUntil([&] {
      screen = window_->screen()->grabWindow(window_->winId()).toImage();
      return screen.pixel(at.topLeft() + last) == want.pixel(last);
    }));
    for (QPoint p : {QPoint(0, 0), QPoint(last.x(), 0), QPoint(0, last.y()), last / 2}) {
      EXPECT_EQ(screen.pixel(at.topLeft() + p), want.pixel(p)) << p.x() << "," << p.y();
    }
    // Nothing of the picture left of or below the frame (where the labels and fields are).
    const QRgb background = window_->palette().color(QPalette::Window).rgb();
    window_->update();  // a full repaint erases what earlier pictures left
    ASSERT_TRUE(WaitUntil([&] {
      screen = window_->screen()->grabWindow(window_->winId()).toImage();
      return screen.pixel(frame.left() - 3, 20) == background;
    }));
    EXPECT_EQ(screen.pixel(frame.left() - 3, 20), background);
    EXPECT_EQ(screen.pixel(right - 5, frame.bottom() + 4), background);
  }
}

TEST_F(CameraButtonsTest, BytesThatDoNotDecodeRemoveThePreviousPicture) {
  Preview(BmpWithoutResolution(40, 30, 1));
  ASSERT_FALSE(window_->preview().picture().isNull());
  const QRect was = window_->PreviewRect();
  Preview(std::vector<uint8_t>(5000, 0x5A));
  EXPECT_TRUE(window_->preview().picture().isNull());
  EXPECT_TRUE(window_->PreviewRect().isEmpty());
  const QImage shot = window_->grab().toImage();
  EXPECT_EQ(shot.pixel(was.center()), window_->palette().color(QPalette::Window).rgb());
}

// The camera worker hands on no bytes when picture 0 could not be read (an absurd size, no memory;
// camera/interpreter_test.cpp): the previous picture goes, and nothing is drawn.
TEST_F(CameraButtonsTest, NoBytesFromTheCameraGiveNoPicture) {
  Preview(TestBmp(16, 16, 2));
  ASSERT_FALSE(window_->preview().picture().isNull());
  Preview({});
  EXPECT_TRUE(window_->preview().picture().isNull());
  EXPECT_TRUE(window_->PreviewRect().isEmpty());
  EXPECT_TRUE(camera_.Calls().empty());
}

TEST_F(CameraButtonsTest, ANewPreviewIsDrawnOverTheOldWithoutErasing) {
  const std::vector<uint8_t> big = BmpWithoutResolution(160, 120, 3);
  const std::vector<uint8_t> small = BmpWithoutResolution(40, 30, 5);
  Preview(big);
  const QRect old_rect = window_->PreviewRect();
  Preview(small);
  const QRect new_rect = window_->PreviewRect();
  ASSERT_TRUE(old_rect.contains(new_rect));
  // What is on the screen, not a fresh rendering.
  QImage screen;
  ASSERT_TRUE(WaitUntil([&] {
    screen = window_->screen()->grabWindow(window_->winId()).toImage();
    return screen.pixel(new_rect.topLeft() + QPoint(20, 15)) == Decoded(small).pixel(20, 15);
  }));
  const QPoint old_only = old_rect.topLeft() + QPoint(10, 100);  // left of and below the new one
  ASSERT_FALSE(new_rect.contains(old_only));
  EXPECT_EQ(screen.pixel(old_only), Decoded(big).pixel(10, 100));
}

TEST_F(CameraButtonsTest, MinimisedTheWindowDrawsOnlyItsIconCentred) {
  const std::vector<uint8_t> bytes = BmpWithoutResolution(160, 120, 3);
  Preview(bytes);
  const QRect picture = window_->PreviewRect();
  ASSERT_FALSE(picture.isEmpty());
  window_->setWindowState(Qt::WindowMinimized);
  ASSERT_TRUE(window_->isMinimized());
  for (QWidget* child : window_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->hide();
  // Rendered onto a known background: the window paints only what it erases, so a plain grab
  // would leave the rest of the picture undefined.
  QImage shot(window_->size(), QImage::Format_ARGB32);
  shot.fill(Qt::black);
  window_->render(&shot);

  const int side = window_->style()->pixelMetric(QStyle::PM_LargeIconSize, nullptr, window_.get());
  const QImage icon =
      window_->app_icon().pixmap(side, side).toImage().convertToFormat(QImage::Format_ARGB32);
  ASSERT_EQ(icon.size(), QSize(side, side));
  const QPoint at((window_->width() - side + 1) / 2, (window_->height() - side + 1) / 2);
  int opaque = 0;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      if (qAlpha(icon.pixel(x, y)) != 255) continue;
      ++opaque;
      ASSERT_EQ(shot.pixel(at + QPoint(x, y)), icon.pixel(x, y)) << x << "," << y;
    }
  }
  EXPECT_GT(opaque, side * side / 4);
  const QImage want = Decoded(bytes);
  int drawn = 0;
  for (QPoint p : {QPoint(5, 5), QPoint(80, 60), QPoint(150, 110)}) {
    drawn += shot.pixel(picture.topLeft() + p) == want.pixel(p);
  }
  EXPECT_EQ(drawn, 0);
}

// A new preview, as live view brings them many times a second, repaints only inside the preview
// frame: the controls beside it (the "Prog" box, the receiver LED, the tree) are never repainted
// over their last picture by it.
TEST_F(CameraButtonsTest, ANewPreviewRepaintsOnlyInsideItsFrame) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  QTest::qWait(10);
  struct Painted : QObject {
    QRegion window;
    std::set<QObject*> others;
    QObject* self = nullptr;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint) {
        if (watched == self) {
          window += static_cast<QPaintEvent*>(event)->region();
        } else {
          others.insert(watched);
        }
      }
      return false;
    }
  } painted;
  painted.self = window_.get();
  const QRect frame = window_->preview().frame();
  std::vector<QWidget*> beside;
  for (QWidget* child : window_->findChildren<QWidget*>()) {
    const QRect at(child->mapTo(window_.get(), QPoint(0, 0)), child->size());
    if (child->isVisible() && !frame.intersects(at)) {
      child->installEventFilter(&painted);
      beside.push_back(child);
    }
  }
  window_->installEventFilter(&painted);
  ASSERT_FALSE(beside.empty());
  for (QSize size : {QSize(640, 480), QSize(80, 60), QSize(2000, 100)}) {
    SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::red);
    window_->camera_buttons().OnPreviewDecoded(picture);
    ASSERT_TRUE(WaitUntil([&] { return !painted.window.isEmpty(); })) << "no repaint";
    EXPECT_TRUE((painted.window - frame).isEmpty()) << "repainted outside the frame";
    EXPECT_TRUE(painted.others.empty()) << "a control beside the frame was repainted";
    painted.window = QRegion();
    painted.others.clear();
  }
  window_->removeEventFilter(&painted);
  for (QWidget* child : beside) child->removeEventFilter(&painted);
}

TEST(PreviewGeometry, TargetAndBand) {
  EXPECT_EQ(PreviewTarget(QSize(160, 120), 550), QRect(373, 10, 160, 120));
  EXPECT_EQ(PreviewTarget(QSize(600, 20), 550), QRect(-67, 10, 600, 20));
  EXPECT_EQ(PreviewBand(QRect(0, 0, 550, 511), QRect()), QRect(370, 0, 180, 200));
  EXPECT_EQ(PreviewBand(QRect(0, 0, 550, 511), QRect(373, 10, 160, 120)), QRect(370, 0, 180, 200));
  // A picture beyond the band widens it to the whole picture.
  EXPECT_EQ(PreviewBand(QRect(0, 0, 550, 511), QRect(233, 10, 300, 250)), QRect(233, 0, 317, 260));
}

TEST(PreviewDecode, NoBytesGiveNoPicture) { EXPECT_TRUE(DecodePreview(nullptr, 0).isNull()); }

}  // namespace
}  // namespace veltrop::ui
