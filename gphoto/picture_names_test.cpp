#include "gphoto/picture_names.h"

#include <gtest/gtest.h>

#include <set>

namespace veltrop::gphoto {
namespace {

TEST(PictureNamesTest, NamesFitKeepTheirExtensionAndNeverRepeat) {
  struct Case {
    std::vector<std::string> in, out;
  };
  const std::vector<Case> cases = {
      {{"IMG_0001.JPG", "IMG_0002.JPG"}, {"IMG_0001.JPG", "IMG_0002.JPG"}},
      // Two folders with the same name, and the same name in another case.
      {{"IMG_0001.JPG", "IMG_0001.JPG", "img_0001.jpg"},
       {"IMG_0001.JPG", "IMG_0001~1.JPG", "img_0001~2.jpg"}},
      // Too long for the 15-byte buffer: the stem is cut, the extension stays.
      {{"DSC_20231201_123456.JPG", "VERY_LONG_PICTURE_NAME.JPEG"},
       {"DSC_2023~1.JPG", "VERY_LO~1.JPEG"}},
      {{"ABCDEFGHIJKLMN", "ABCDEFGHIJKLMNO"}, {"ABCDEFGHIJKLMN", "ABCDEFGHIJKL~1"}},
      // A camera's own name that equals a name made up earlier.
      {{"A.JPG", "A.JPG", "A~1.JPG"}, {"A.JPG", "A~1.JPG", "A~1~1.JPG"}},
      // Cut at a character boundary, never inside a UTF-8 character.
      {{"\xc3\xa9t\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac.jpg", "\xc3\xa9t\xc3\xa9 \xe6\x97\xa5.jpg",
        "ABCDEFGHI.\xe6\x97\xa5\xe6\x9c\xac"},
       {"\xc3\xa9t\xc3\xa9 ~1.jpg", "\xc3\xa9t\xc3\xa9 \xe6\x97\xa5.jpg",
        "ABCDEFGH~1.\xe6\x97\xa5"}},
      // Bytes that cannot stand in a file name; names that are no file names.
      {{"a\\b.JPG", "x\ty.JPG", "", "..", "."},
       {"a_b.JPG", "x_y.JPG", "PICTURE", "PICTURE~1", "PICTURE~2"}},
      // Never hidden, after every mapping: dotted names, a path up and out, a repeat of one.
      {{".profile.JPG", "../../x", ".JPG", "...", "_profile.JPG", ".a_very_long_hidden_name.JPG"},
       {"_profile.JPG", "___.._x", "_JPG", "___", "_profile~1.JPG", "_a_very_~1.JPG"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UniquePictureNames(c.in), c.out) << c.in.front();
  }
}

TEST(PictureNamesTest, AThousandRepeatsStayUniqueAndShort) {
  const std::vector<std::string> in(1000, "IMG_0001.JPG");
  const std::vector<std::string> out = UniquePictureNames(in);
  std::set<std::string> seen(out.begin(), out.end());
  EXPECT_EQ(seen.size(), in.size());
  for (const std::string& name : out) {
    EXPECT_LE(name.size(), kMaxNameLength) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".JPG") << name;
  }
  EXPECT_EQ(out[999], "IMG_00~999.JPG");
}

}  // namespace
}  // namespace veltrop::gphoto
