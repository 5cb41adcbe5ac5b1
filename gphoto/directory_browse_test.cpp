// The camera library over libgphoto2's own Directory Browse driver: a folder of real files seen
// as a camera (port disk:<folder>).
#include "gphoto/library_fixture.h"

namespace veltrop::gphoto {
namespace {

// Runs the loaded library's exported calls against ordinary files under card_, with the
// environment steering it to the directory driver. The tests connect with Cam_set_port and count
// before they use picture numbers, because names, sizes, downloads and erasing work from the
// listing the last count took.
class DirectoryBrowseTest : public LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    ::setenv("CAMLIBS", DIRECTORY_DRIVER_DIR, 1);
    ::setenv("VELTROP_GPHOTO_PORT", ("disk:" + card_.string()).c_str(), 1);
    ::setenv("VELTROP_GPHOTO_MODEL", "Directory Browse", 1);
    Load();
  }
  int32_t Call(const char* name) { return Op<int32_t()>(name)(); }
};

TEST_F(DirectoryBrowseTest, EveryPictureDownloadsAndOnlyTheListedOnesAreErased) {
  const std::vector<std::filesystem::path> files = {
      card_ / "DCIM/100CANON/IMG_0001.JPG", card_ / "DCIM/100CANON/IMG_0002.JPG",
      card_ / "DCIM/101CANON/IMG_0001.JPG", card_ / "DCIM/101CANON/MVI_0003.MOV"};
  // The sizes run from 70000 to 280000 bytes, all different, so a download of the wrong picture
  // cannot compare equal.
  for (size_t i = 0; i < files.size(); ++i) Write(files[i], Bytes(70000 * (i + 1), char(i)));
  // With the port variable set, code 160 opens that path without USB detection; success returns
  // the code itself, not 0.
  ASSERT_EQ(Op<int32_t(int32_t)>("Cam_set_port")(160), 160);

  ASSERT_EQ(Call("Cam_get_picture_count"), 4);
  // The second folder's IMG_0001.JPG would repeat a name, so it gets ~1; its 14 characters and the
  // NUL just fill the 15-byte name buffer.
  const std::vector<std::string> names = {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0001~1.JPG",
                                          "MVI_0003.MOV"};
  for (int32_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(Name(i), names[i - 1]);
    const auto to = root_ / names[i - 1];
    EXPECT_EQ(Download(i, to), 0);
    EXPECT_EQ(Read(to), Read(files[i - 1])) << i;
  }
  // No count follows this write, so the file is outside the listing and must survive the erase.
  Write(card_ / "DCIM/100CANON/IMG_0004.JPG", Bytes(10, 9));  // after the listing
  EXPECT_EQ(Call("Cam_erase_all"), 0);
  for (const auto& file : files) EXPECT_FALSE(std::filesystem::exists(file)) << file;
  EXPECT_TRUE(std::filesystem::exists(card_ / "DCIM/100CANON/IMG_0004.JPG"));
}

// The driver sends no events: a file added after a count is seen at the next one.
TEST_F(DirectoryBrowseTest, AFileAddedAfterACountIsListedAtTheNext) {
  Write(card_ / "DCIM/100CANON/IMG_0001.JPG", Bytes(100, 1));
  ASSERT_EQ(Op<int32_t(int32_t)>("Cam_set_port")(160), 160);
  ASSERT_EQ(Call("Cam_get_picture_count"), 1);
  Write(card_ / "DCIM/100CANON/IMG_0002.JPG", Bytes(200, 2));
  Write(card_ / "DCIM/101CANON/IMG_0003.JPG", Bytes(300, 3));
  ASSERT_EQ(Call("Cam_get_picture_count"), 3);
  EXPECT_EQ(Name(2), "IMG_0002.JPG");
  EXPECT_EQ(Name(3), "IMG_0003.JPG");
  // Size 300 shows that number 3 now refers to the new listing.
  EXPECT_EQ(Op<int32_t(int32_t)>("Cam_get_picture_size")(3), 300);
}

TEST_F(DirectoryBrowseTest, ACameraWithoutCaptureOrPreviewAnswersFailure) {
  ASSERT_EQ(Op<int32_t(int32_t)>("Cam_set_port")(160), 160);
  EXPECT_EQ(Call("Cam_get_picture_count"), 0);
  EXPECT_LT(Call("Cam_take_pic"), 0);
  EXPECT_LT(Call("Cam_take_preview"), 0);
  EXPECT_LT(Call("Cam_get_flash_mode"), 0);
  // Mass storage tells of no new files: tethering counts instead of waiting.
  EXPECT_EQ(Op<int32_t(int32_t)>("Veltrop_wait_event")(10), -6);
  EXPECT_EQ(Call("Cam_get_picture_count"), 0);
  EXPECT_EQ(Call("Cam_erase_all"), 0);
}

}  // namespace
}  // namespace veltrop::gphoto
