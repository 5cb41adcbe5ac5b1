#include "camera/name_pattern.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_test_support.h"
#include "camera/exif_date.h"
#include "camsim/camsim.h"
#include "testing/temp_dir.h"

namespace veltrop {
namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::ReadFile;

NamePattern Pattern(const std::string& text) {
  NamePattern::Error error;
  std::optional<NamePattern> pattern = NamePattern::Parse(text, error);
  EXPECT_TRUE(pattern) << text << ": " << error.message;
  return pattern ? *pattern : *NamePattern::Parse("{name}", error);
}

std::tm Day(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return tm;
}

// A JPEG whose EXIF data says it was taken at `date` ("YYYY:MM:DD HH:MM:SS"): DateTimeOriginal
// in the EXIF directory, or DateTime in the first one.
std::vector<uint8_t> ExifJpeg(const std::string& date, bool original = true) {
  std::vector<uint8_t> tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto u16 = [&](uint16_t v) {
    tiff.push_back(static_cast<uint8_t>(v));
    tiff.push_back(static_cast<uint8_t>(v >> 8));
  };
  const auto u32 = [&](uint32_t v) {
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v >> 16));
  };
  // IFD0 at 8 (one entry), then the EXIF directory at 26 (one entry), then the text at 44.
  u16(1);
  if (original) {
    u16(0x8769), u16(4), u32(1), u32(26);
  } else {
    u16(0x0132), u16(2), u32(20), u32(44);
  }
  u32(0);
  u16(1), u16(0x9003), u16(2), u32(20), u32(44), u32(0);
  tiff.insert(tiff.end(), date.begin(), date.end());
  tiff.push_back(0);
  std::vector<uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE1};
  const size_t length = 2 + 6 + tiff.size();
  jpeg.push_back(static_cast<uint8_t>(length >> 8));
  jpeg.push_back(static_cast<uint8_t>(length));
  for (char c : std::string("Exif\0\0", 6)) jpeg.push_back(static_cast<uint8_t>(c));
  jpeg.insert(jpeg.end(), tiff.begin(), tiff.end());
  for (uint8_t b : {0xFF, 0xDA, 0x00, 0x02, 0x11, 0x22, 0xFF, 0xD9}) jpeg.push_back(b);
  return jpeg;
}

TEST(NamePatternTest, MistakesAreRefusedWithTheirPlace) {
  struct Case {
    const char* pattern;
    size_t position;
  };
  for (const Case& c : {Case{"", 0}, Case{"/pictures/{name}", 0}, Case{"a//{name}", 2},
                        Case{"{date}/", 7}, Case{"../{name}", 0}, Case{"{date}/./{name}", 7},
                        Case{"{date}/{sek}.{ext}", 7}, Case{"{seq:0}", 0}, Case{"{seq:12}", 0},
                        Case{"x{name", 1}, Case{"x{na{me}", 1}, Case{"x}", 1}}) {
    NamePattern::Error error;
    EXPECT_FALSE(NamePattern::Parse(c.pattern, error)) << c.pattern;
    EXPECT_EQ(error.position, c.position) << c.pattern << ": " << error.message;
    EXPECT_FALSE(error.message.empty());
  }
  NamePattern::Error error;
  for (const char* good : {"{date}/{seq}-{name}.{ext}", "{seq:6}", "..{name}",
                           "{camera}/{name}.{ext}", "a.b/{time}"}) {
    EXPECT_TRUE(NamePattern::Parse(good, error)) << good << ": " << error.message;
  }
}

TEST(NamePatternTest, FieldsAreFilledAndNeverMakeAFolderOfTheirOwn) {
  struct Case {
    const char* pattern;
    const char* camera_name;
    const char* model;
    int64_t seq;
    const char* want;
  };
  const std::tm taken = Day(2026, 12, 31, 23, 5, 9);
  for (const Case& c : {
           Case{"{date}-{seq}-{name}.{ext}", "IMG_0001.JPG", "PX-1", 1,
                "20261231-0001-IMG_0001.JPG"},
           Case{"{date}/{time}-{seq:6}.{ext}", "IMG_0001.JPG", "PX-1", 12,
                "20261231/230509-000012.JPG"},
           Case{"{camera}/{name}.{ext}", "A.JPG", "PX/1\\2\n", 1, "PX_1_2_/A.JPG"},
           Case{"{name}-{seq}", "NOEXT", "", 12345, "NOEXT-12345"},
           Case{"{name}.{ext}", ".hidden", "", 1, ".hidden."},  // a leading dot is no extension
           Case{"{ext}/{name}", "a.", "", 1, ""},               // an empty folder: no name
           Case{"{camera}/{name}", "A.JPG", "..", 1, ""},       // a folder "..": no name
       }) {
    PictureFacts facts{.camera_name = c.camera_name, .camera_model = c.model, .taken = taken};
    EXPECT_EQ(Pattern(c.pattern).Expand(facts, c.seq, Day(2000, 1, 1)), c.want) << c.pattern;
  }
  // Without a date the time given stands in.
  PictureFacts undated;
  undated.camera_name = "A.JPG";
  EXPECT_EQ(Pattern("{date}{time}").Expand(undated, 1, Day(2027, 1, 2, 3, 4, 5)), "20270102030405");
}

TEST(NamePatternTest, ItsOwnNamesGiveBackTheirNumber) {
  const NamePattern flat = Pattern("{date}-{seq}-{name}.{ext}");
  EXPECT_EQ(flat.SequenceOf("20261231-0003-IMG_0001.JPG"), 3);
  EXPECT_EQ(flat.SequenceOf("20261231-0003-IMG_0001-1.JPG"), 3);  // a name-taken sibling
  EXPECT_EQ(flat.SequenceOf("20261231-12345-IMG.JPG"), 12345);    // past its four digits
  EXPECT_EQ(flat.SequenceOf("2026123-0003-IMG.JPG"), std::nullopt);
  EXPECT_EQ(flat.SequenceOf("IMG_0001.JPG"), std::nullopt);
  EXPECT_EQ(flat.SequenceOf("20261231/0003-IMG.JPG"), std::nullopt);
  const NamePattern nested = Pattern("{date}/{seq:6}.{ext}");
  EXPECT_EQ(nested.SequenceOf("20261231/000012.JPG"), 12);
  EXPECT_EQ(nested.SequenceOf("20261231/0012.JPG"), std::nullopt);
  EXPECT_EQ(nested.SequenceOf("000012.JPG"), std::nullopt);
  EXPECT_EQ(Pattern("{name}.{ext}").SequenceOf("A.JPG"), std::nullopt);  // no number at all
}

TEST(ExifDateTest, ReadsTheDateThePictureCarriesAndNothingElse) {
  const std::optional<std::tm> original = ExifDate(ExifJpeg("2026:12:31 23:59:58"));
  ASSERT_TRUE(original);
  EXPECT_EQ(original->tm_year, 126);
  EXPECT_EQ(original->tm_mon, 11);
  EXPECT_EQ(original->tm_mday, 31);
  EXPECT_EQ(original->tm_sec, 58);
  const std::optional<std::tm> plain = ExifDate(ExifJpeg("2025:01:02 03:04:05", false));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->tm_hour, 3);
  std::vector<uint8_t> cut = ExifJpeg("2026:12:31 23:59:58");
  cut.resize(cut.size() - 30);  // the date's text beyond the end
  for (const std::vector<uint8_t>& bytes :
       {cut, ExifJpeg("2026:13:31 23:59:58"), ExifJpeg("    :  :     :  :  "), Bytes('x', 300),
        std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF}, std::vector<uint8_t>{}}) {
    EXPECT_EQ(ExifDate(bytes), std::nullopt);
  }
}

// The download folder is <root>/dl, so that anything escaping it shows up in <root>.
class PatternDownloadTest : public testing_support::CameraTest {
 protected:
  void SetUp() override {
    testing_support::CameraTest::SetUp();
    ASSERT_TRUE(temp_.ok());
    root_ = temp_.path();
    dir_ = root_ / "dl";
    fs::create_directory(dir_);
    camera_.SetDownloadDirectory(dir_.string());
    camsim::ClearPictures();
  }
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      if (!entry.is_directory()) names.insert(fs::relative(entry.path(), root_).string());
    }
    return names;
  }
  testkit::TempDir temp_{"veltrop-pattern"};
  fs::path root_;
  fs::path dir_;
  CCamera camera_;
};

// A download names by the pattern, and a picture tethered after it goes on with the next number.
TEST_F(PatternDownloadTest, DownloadAndTetheringNameByThePatternAndNumberOnward) {
  camera_.downloader().SetNamePattern(Pattern("{date}-{seq}-{name}.{ext}"));
  camsim::AddPicture("IMG_0001.JPG", ExifJpeg("2026:12:31 10:00:00"));
  camsim::AddPicture("IMG_0002.JPG", ExifJpeg("2026:12:31 10:00:01"));
  camsim::AddPicture("IMG_0003.JPG", ExifJpeg("2026:12:31 10:00:02"));
  camera_.Execute("FLUSH");
  EXPECT_EQ(camera_.State().status, 0);
  EXPECT_EQ(Files(),
            std::set<std::string>({"dl/20261231-0001-IMG_0001.JPG", "dl/20261231-0002-IMG_0002.JPG",
                                   "dl/20261231-0003-IMG_0003.JPG"}));
  EXPECT_EQ(ReadFile(dir_ / "20261231-0003-IMG_0003.JPG"), ExifJpeg("2026:12:31 10:00:02"));
  // A tethered picture after the download (the card was cleared) continues the numbers.
  camera_.tethering().Set(true, std::chrono::milliseconds(0), 0);
  camera_.scheduler().RunOnce();
  camsim::AddPicture("IMG_0004.JPG", ExifJpeg("2027:01:01 00:00:00"));
  camera_.scheduler().RunOnce();
  EXPECT_TRUE(Files().contains("dl/20270101-0004-IMG_0004.JPG"));
}

// Someone else's file under the name the pattern makes stays; the picture goes beside it.
TEST_F(PatternDownloadTest, ATakenNameStillGetsANumberBesideIt) {
  fs::create_directories(dir_ / "20261231");
  std::ofstream(dir_ / "20261231" / "IMG_0001.JPG") << "not the picture";
  camera_.downloader().SetNamePattern(Pattern("{date}/{name}.{ext}"));
  camsim::AddPicture("IMG_0001.JPG", ExifJpeg("2026:12:31 10:00:00"));
  camera_.Execute("FLUSH");
  EXPECT_EQ(camera_.State().status, 0);
  EXPECT_EQ(ReadFile(dir_ / "20261231" / "IMG_0001-1.JPG"), ExifJpeg("2026:12:31 10:00:00"));
  EXPECT_EQ(Files().size(), 2u);
}

// A second run goes on after the highest number among the pattern's own names, sub-folders
// included; other files do not count.
TEST_F(PatternDownloadTest, ASecondRunContinuesAfterTheHighestNumberInTheSubFolders) {
  fs::create_directories(dir_ / "20261230");
  std::ofstream(dir_ / "20261230" / "0041-OLD.JPG") << "earlier run";
  std::ofstream(dir_ / "9999-NOT_IN_A_FOLDER.JPG") << "not the pattern's";
  fs::create_directories(dir_ / "notes");
  std::ofstream(dir_ / "notes" / "x.txt") << "nor this";
  camera_.downloader().SetNamePattern(Pattern("{date}/{seq}-{name}.{ext}"));
  camsim::AddPicture("IMG_0001.JPG", ExifJpeg("2026:12:31 10:00:00"));
  camera_.Execute("FLUSH");
  EXPECT_EQ(camera_.State().status, 0);
  EXPECT_TRUE(fs::is_regular_file(dir_ / "20261231" / "0042-IMG_0001.JPG"));
}

// A pattern whose name or sub-folder would be hidden saves under the camera's visible name: the
// folder holds pictures only, never dot-files.
TEST_F(PatternDownloadTest, APatternThatWouldHideAPictureKeepsTheVisibleName) {
  for (const char* pattern : {".{name}.{ext}", "{date}/.{seq}.{ext}", ".{date}/{name}.{ext}"}) {
    SCOPED_TRACE(pattern);
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    camera_.downloader().SetNamePattern(Pattern(pattern));
    camsim::AddPicture("IMG_0001.JPG", ExifJpeg("2026:12:31 10:00:00"));
    camera_.Execute("FLUSH");
    EXPECT_EQ(camera_.State().status, 0);
    EXPECT_EQ(Files(), std::set<std::string>({"dl/IMG_0001.JPG"}));
  }
}

// A link planted where the pattern's sub-folder goes is never followed out of the folder: the
// picture is not saved and the card is kept.
TEST_F(PatternDownloadTest, ALinkInPlaceOfASubFolderIsNotFollowed) {
  fs::create_directories(root_ / "elsewhere");
  fs::create_directory_symlink(root_ / "elsewhere", dir_ / "20261231");
  camera_.downloader().SetNamePattern(Pattern("{date}/{name}.{ext}"));
  camsim::AddPicture("IMG_0001.JPG", ExifJpeg("2026:12:31 10:00:00"));
  camera_.Execute("FLUSH");
  EXPECT_EQ(camera_.State().status, -1);
  EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
  EXPECT_EQ(camsim::Pictures().size(), 1u);  // kept
}

}  // namespace
}  // namespace veltrop
