// The camera buttons and the preview picture of the main window, against the simulated camera.
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>

#include <QCoreApplication>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camsim/camsim.h"
#include "ui/control_ids.h"
#include "ui/dialog_builder.h"
#include "ui/led_indicator.h"
#include "ui/main_dlg.h"
#include "ui/preview.h"
#include "ui/test_application.h"

namespace veltrop::ui {
namespace {

// A BMP that states no resolution: drawn at its pixel size.
std::vector<uint8_t> BmpWithoutResolution(int width, int height, int seed) {
  std::vector<uint8_t> bmp = camsim::MakeBmp(width, height, seed);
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
    camsim::Reset();
    camera_ = std::make_unique<CCamera>();
    ASSERT_EQ(camera_->Connect(CCamera::kUsbPort), 0);
    window_ = std::make_unique<CMainDlg>(*camera_, receiver_, [this](std::string command) {
      posted_.push_back(std::move(command));
    });
    window_->show();
    camsim::ClearCalls();
  }
  void TearDown() override {
    window_.reset();
    camera_.reset();
    camsim::Reset();
  }

  void Click(int id) { QTest::mouseClick(FindControl<QPushButton>(*window_, id), Qt::LeftButton); }
  std::string Text(int id) { return FindControl<QLineEdit>(*window_, id)->text().toStdString(); }
  int CallsOf(const std::string& op) {
    int n = 0;
    for (const camsim::Call& call : camsim::Calls()) n += call.op == op;
    return n;
  }
  // Runs the posted commands as the camera worker would, and hands the window what they queued.
  void RunPosted() {
    for (const std::string& command : posted_) camera_->Execute(command);
    ran_ += posted_.size();
    posted_.clear();
    QCoreApplication::sendPostedEvents();
  }
  // Takes a preview of `bytes` and lets the window paint.
  void Preview(const std::vector<uint8_t>& bytes) {
    camsim::SetPreview(bytes);
    Click(kTakePreviewButtonId);
    RunPosted();
    QTest::qWait(10);
  }

  CIrReceiver receiver_{9};  // no port is tried
  std::unique_ptr<CCamera> camera_;
  std::unique_ptr<CMainDlg> window_;
  std::vector<std::string> posted_;
  size_t ran_ = 0;
};

TEST_F(CameraButtonsTest, TakePicShowsTheCountsFromBeforeThePictures) {
  // The counts as the camera worker last read them.
  ASSERT_TRUE(camsim::SetValue("picture_count", 5));
  ASSERT_TRUE(camsim::SetValue("remaining_count", 95));
  camera_->calls().GetPictureCount();
  camera_->calls().GetRemainingCount();
  camsim::ClearCalls();
  Click(kTakePicButtonId);
  CLedIndicator* led = window_->Led(kTakePicLedId);
  EXPECT_EQ(led->column(), 0);  // lit
  EXPECT_TRUE(led->timer_active());
  Click(kTakePicButtonId);
  EXPECT_EQ(posted_, (std::vector<std::string>{"TAKE", "TAKE"}));
  EXPECT_EQ(Text(kFramesTakenFieldId), "5");
  EXPECT_EQ(Text(kFramesLeftFieldId), "95");
  EXPECT_EQ(window_->fields().frames_taken, "5");
  EXPECT_TRUE(camsim::Calls().empty());  // the window thread leaves the camera to the worker
  ASSERT_TRUE(WaitUntil([&] { return !led->timer_active(); }));
  EXPECT_EQ(led->column(), 1);  // dark
  EXPECT_EQ(window_->Led(kDownloadLedId)->column(), 2);
}

TEST_F(CameraButtonsTest, DownloadAllShowsTheCountsAndPostsFlush) {
  ASSERT_EQ(camera_->State().picture_count, 12);
  const std::string left = std::to_string(camera_->State().remaining_count);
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
  EXPECT_TRUE(camsim::Calls().empty());
  EXPECT_EQ(window_->Led(kTakePicLedId)->column(), 2);
}

TEST_F(CameraButtonsTest, APreviewIsDrawnAtTheTopRightOfTheWindow) {
  const std::vector<uint8_t> bytes = BmpWithoutResolution(160, 120, 3);
  const int x = window_->width() - 160 - 17;
  const QImage want = Decoded(bytes);
  camsim::SetPreview(bytes);
  Click(kTakePreviewButtonId);
  EXPECT_EQ(posted_, std::vector<std::string>{"TAKEP"});
  // The click only posts: the window thread never calls the camera library.
  EXPECT_TRUE(camsim::Calls().empty());
  EXPECT_TRUE(window_->preview().picture().isNull());
  RunPosted();
  QTest::qWait(10);
  EXPECT_EQ(CallsOf("get_picture_size"), 1);
  EXPECT_EQ(CallsOf("get_picture_buffer"), 1);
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

// The simulated camera's preview names 72 dpi; the window draws its pixels one to one all the
// same. A picture that would reach outside the preview frame is scaled down smoothly into it,
// keeping its aspect ratio and its top-right corner; one that fits keeps its size and place.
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
    const std::vector<uint8_t> bytes = camsim::MakeBmp(c.size.width(), c.size.height(), 4);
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

TEST_F(CameraButtonsTest, AnAbsurdPictureSizeGivesNoPictureAndReadsNoBytes) {
  const int32_t sizes[] = {0, -1, INT32_MIN, static_cast<int32_t>(CCamera::kMaxPreviewBytes + 1),
                           INT32_MAX};
  for (int32_t size : sizes) {
    SCOPED_TRACE(size);
    camsim::ClearFailure("get_picture_size");
    Preview(camsim::MakeBmp(16, 16, 2));
    ASSERT_FALSE(window_->preview().picture().isNull());
    camsim::SetFailure("get_picture_size", size);
    camsim::ClearCalls();
    Click(kTakePreviewButtonId);
    RunPosted();
    EXPECT_TRUE(window_->preview().picture().isNull());
    EXPECT_EQ(CallsOf("get_picture_size"), 1);
    EXPECT_EQ(CallsOf("get_picture_buffer"), 0);
  }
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
