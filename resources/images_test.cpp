// Checks the pictures as the program loads them from its resources: sizes, palettes and the
// pixels that tell a correct picture from a flipped, shifted or recoloured one.
#include <QGuiApplication>
#include <QIcon>
#include <QImage>

#include <cstdint>
#include <span>

#include <gtest/gtest.h>

#include "resources/image_paths.h"

namespace veltrop::resources {
namespace {

// QRgb values are laid out as 0xAARRGGBB. The alpha byte must be FF here because pixel() reports
// pixels of a Format_RGB32 image as opaque.
constexpr QRgb kMagenta = 0xFFFF00FF;
constexpr QRgb kGrey = 0xFF808080;
constexpr QRgb kSilver = 0xFFC0C0C0;
constexpr QRgb kWhite = 0xFFFFFFFF;

// Creates the one QGuiApplication on the first call and returns the same object afterwards. Each
// test calls it before touching a picture, so the tests can run alone or in any order. argc and
// argv are static because Qt keeps referring to them for as long as the application object exists.
QGuiApplication& App() {
  static int argc = 1;
  static char name[] = "images_test";
  static char* argv[] = {name, nullptr};
  static QGuiApplication* app = [] {
    // Pictures need no screen: without a display the test runs offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never deleted, so it is not torn down among the other static objects at exit.
    return new QGuiApplication(argc, argv);
  }();
  return *app;
}

// The position counts: entry i is compared with entry i of a picture's colour table, alpha
// included.
constexpr QRgb kStandard16[16] = {
    0xFF000000, 0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080, 0xFF800080, 0xFF008080, 0xFFC0C0C0,
    0xFF808080, 0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF, 0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF,
};

// Bitmap 133 has the standard 16-colour palette; bitmap 129 a 256-colour one that starts with it.
TEST(PalettePictures, HaveTheirSizesAndPalettes) {
  App();
  const struct {
    const char* path;
    QSize size;
    int colours;
  } cases[] = {{kLedSheetPath, {48, 128}, 16}, {kTreeStatesPath, {108, 14}, 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const QImage picture(c.path);
    EXPECT_EQ(picture.size(), c.size);
    // QImage has no format with four bits per pixel, so the 16-colour sheet is expected with one
    // byte per pixel as well.
    EXPECT_EQ(picture.format(), QImage::Format_Indexed8);
    const QList<QRgb> palette = picture.colorTable();
    // Stops the test on a wrong size, since the loop below reads the first 16 entries. The
    // remaining 240 entries of bitmap 129 are not compared.
    ASSERT_EQ(palette.size(), c.colours);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(palette[i], kStandard16[i]) << i;
  }
}

// One expected pixel, with its position counted from the top left corner of a 16x16 cell.
struct Pixel {
  int x, y;
  char symbol;  // as in the cell designs: - G S W X
};

// Pixels of each design that catch swapped nibbles, rows taken in the wrong order and shifts.
constexpr Pixel kCircularProbe[] = {
    {0, 0, '-'},  {15, 15, '-'}, {5, 2, '-'},  {6, 2, 'G'},  {8, 2, 'G'},  {9, 2, '-'},
    {4, 3, 'G'},  {6, 3, 'S'},   {4, 11, 'W'}, {6, 11, 'S'}, {7, 12, 'W'}, {3, 4, 'G'},
    {11, 4, 'W'}, {6, 6, 'W'},   {7, 6, 'W'},  {5, 7, 'W'},  {4, 7, 'X'},  {8, 8, 'X'},
    {12, 8, 'W'}, {13, 8, '-'},  {2, 8, 'G'},  {1, 8, '-'},  {7, 13, '-'},
};
constexpr Pixel kSquareProbe[] = {
    {0, 0, '-'}, {15, 15, '-'}, {1, 2, '-'},  {2, 2, 'W'},  {12, 2, 'W'},  {13, 2, '-'},
    {2, 3, 'W'}, {3, 3, 'S'},   {12, 3, 'G'}, {2, 12, 'G'}, {12, 12, 'G'}, {7, 13, '-'},
    {4, 4, 'X'}, {10, 10, 'X'}, {7, 7, 'X'},  {11, 7, 'S'}, {3, 11, 'S'},  {8, 1, '-'},
};

// Walks the 8 rows and 3 columns of cells and compares selected pixels of each with the design.
// Rows 0 to 3 hold the circular design and rows 4 to 7 the square one, each in the four colours.
// For r = 5, c = 1 the fill is dark green, and the square's probe (7, 7) is read at sheet position
// (16 + 7, 80 + 7) = (23, 87).
TEST(LedSheet, EveryCellHasItsDesignAndFillColour) {
  App();
  QImage sheet(kLedSheetPath);
  ASSERT_FALSE(sheet.isNull());
  ASSERT_EQ(sheet.size(), QSize(48, 128));
  sheet = sheet.convertToFormat(QImage::Format_RGB32);
  // Fill by column (lit, dark, grey) and colour row (red, green, yellow, blue).
  constexpr QRgb kFill[3][4] = {
      {0xFFFF0000, 0xFF00FF00, 0xFFFFFF00, 0xFF0000FF},
      {0xFF800000, 0xFF008000, 0xFF808000, 0xFF000080},
      {kGrey, kGrey, kGrey, kGrey},
  };
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 3; ++c) {
      const bool square = r >= 4;
      const QRgb fill = kFill[c][r % 4];
      const std::span<const Pixel> probe =
          square ? std::span<const Pixel>(kSquareProbe) : std::span<const Pixel>(kCircularProbe);
      // The probes sit on both sides of edges. In row 2 of the circle, for instance, x 8 is grey
      // and x 9 is background, so swapping the two pixels that share a byte in 4-bit data fails at
      // both.
      for (const Pixel& p : probe) {
        QRgb want = fill;
        // 'X' has no case of its own and keeps the fill colour set above.
        switch (p.symbol) {
          case '-':
            want = kMagenta;
            break;
          case 'G':
            want = kGrey;
            break;
          case 'S':
            want = kSilver;
            break;
          case 'W':
            want = kWhite;
            break;
        }
        EXPECT_EQ(sheet.pixel(16 * c + p.x, 16 * r + p.y), want)
            << "cell c=" << c << " r=" << r << " pixel (" << p.x << "," << p.y << ")";
      }
    }
  }
}

// Covers the whole inner area of one cell, where the probes above sample only a few points. The
// fill spans 4 to 10 in both directions, inside a silver and an outer edge.
TEST(LedSheet, GreyGreenSquareIsGreyInsideAndMagentaAtTheCorners) {
  App();
  const QImage sheet = QImage(kLedSheetPath).convertToFormat(QImage::Format_RGB32);
  const int x0 = 32, y0 = 80;  // column 2, row 5
  for (int y = 4; y <= 10; ++y) {
    for (int x = 4; x <= 10; ++x) EXPECT_EQ(sheet.pixel(x0 + x, y0 + y), kGrey) << x << "," << y;
  }
  for (auto [x, y] : {std::pair{0, 0}, {15, 0}, {0, 15}, {15, 15}}) {
    EXPECT_EQ(sheet.pixel(x0 + x, y0 + y), kMagenta);
  }
}

// Loads the strip of 14-pixel-wide images anew for each test. A failed ASSERT in SetUp keeps the
// test body from running, so the bodies can read pixels without checking the size again.
class TreeStatesPixels : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    strip_ = QImage(kTreeStatesPath);
    ASSERT_EQ(strip_.size(), QSize(108, 14));
    strip_ = strip_.convertToFormat(QImage::Format_RGB32);
  }
  // Takes x within one image: At(2, 3, 4) reads strip pixel (31, 4).
  QRgb At(int image, int x, int y) const { return strip_.pixel(14 * image + x, y); }
  QImage strip_;
};

// Checks the design from the outside in: three rings, each one pixel wide, then the 8x8 fill.
// Together they cover all 14x14 pixels.
TEST_F(TreeStatesPixels, ImagesOneToFourShareTheOutlinedSquareDesign) {
  // Indexed by image number; entry 0 is a filler, as the loop starts at 1.
  constexpr QRgb kFill[5] = {0, 0xFF008000, 0xFF00FF00, 0xFFFF0000, 0xFFFFFF00};
  for (int image = 1; image <= 4; ++image) {
    SCOPED_TRACE(image);
    for (int i = 0; i < 14; ++i) {  // the silver border around everything
      EXPECT_EQ(At(image, i, 0), kSilver);
      EXPECT_EQ(At(image, i, 13), kSilver);
      EXPECT_EQ(At(image, 0, i), kSilver);
      EXPECT_EQ(At(image, 13, i), kSilver);
    }
    for (int i = 1; i <= 12; ++i) {  // the grey outline from (1,1) to (12,12)
      EXPECT_EQ(At(image, i, 1), kGrey);
      EXPECT_EQ(At(image, i, 12), kGrey);
      EXPECT_EQ(At(image, 1, i), kGrey);
      EXPECT_EQ(At(image, 12, i), kGrey);
    }
    for (int i = 2; i <= 11; ++i) {  // the silver gap inside it
      EXPECT_EQ(At(image, i, 2), kSilver);
      EXPECT_EQ(At(image, i, 11), kSilver);
      EXPECT_EQ(At(image, 2, i), kSilver);
      EXPECT_EQ(At(image, 11, i), kSilver);
    }
    for (int y = 3; y <= 10; ++y) {
      for (int x = 3; x <= 10; ++x) {
        // The white diagonal runs from (4,4) to (9,9) on images 2 to 4, so the fill's corners
        // (3,3) and (10,10) keep the fill colour. Image 1 has no diagonal.
        const bool diagonal = x == y && x >= 4 && x <= 9 && image >= 2;
        EXPECT_EQ(At(image, x, y), diagonal ? kWhite : kFill[image]) << x << "," << y;
      }
    }
  }
}

// With only two colours allowed, differing from the left and upper neighbours is enough to force a
// checkerboard. Which colour comes first is left open.
TEST_F(TreeStatesPixels, ImageZeroIsASilverAndWhiteCheckerboard) {
  for (int y = 0; y < 14; ++y) {
    for (int x = 0; x < 14; ++x) {
      const QRgb p = At(0, x, y);
      EXPECT_TRUE(p == kSilver || p == kWhite) << x << "," << y;
      // The first column has no left neighbour; x - 1 would fall outside the picture.
      if (x > 0) {
        EXPECT_NE(p, At(0, x - 1, y)) << x << "," << y;
      }
      if (y > 0) {
        EXPECT_NE(p, At(0, x, y - 1)) << x << "," << y;
      }
    }
  }
}

TEST_F(TreeStatesPixels, ImagesFiveAndSixAndTheLastTenColumnsAreWhite) {
  for (int y = 0; y < 14; ++y) {
    // Image 5 starts at 5 * 14 = 70 and image 6 at 84; the tail from 98 to 107 is too narrow for
    // another image.
    for (int x = 70; x < 108; ++x) EXPECT_EQ(strip_.pixel(x, y), kWhite) << x << "," << y;
  }
}

TEST(AppIcon, HasA32And16PixelImageWithTransparentCornersAndARedDot) {
  App();
  QIcon icon;
  for (const char* path : kAppIconPaths) icon.addFile(path);
  const QList<QSize> sizes = icon.availableSizes();
  ASSERT_TRUE(sizes.contains(QSize(32, 32)));
  // Both sizes must be present in their own right, because QIcon can scale a larger picture down
  // and would otherwise hide a missing small one.
  ASSERT_TRUE(sizes.contains(QSize(16, 16)));
  for (int s : {32, 16}) {
    // ARGB32 keeps the alpha channel that the corner checks need.
    const QImage image = icon.pixmap(QSize(s, s)).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(s, s));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << s;
    EXPECT_EQ(qAlpha(image.pixel(s - 1, s - 1)), 0) << s;
    bool red = false;
    for (int y = 0; y < s; ++y) {
      // Only opaque, pure red counts; a pixel blended with its surroundings does not match.
      for (int x = 0; x < s; ++x) red = red || image.pixel(x, y) == 0xFFFF0000;
    }
    EXPECT_TRUE(red) << s;
  }
}

}  // namespace
}  // namespace veltrop::resources
