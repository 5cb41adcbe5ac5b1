// The names under which the pictures of one listing are handed to the program: each fits the
// 15-byte name buffer (14 bytes and a NUL), keeps its extension and differs from every other
// name of the listing, even ignoring case (cameras repeat names across folders, and a download
// onto a FAT stick cannot hold two files that differ only in case). Any thread may call.
#ifndef VELTROP_GPHOTO_PICTURE_NAMES_H_
#define VELTROP_GPHOTO_PICTURE_NAMES_H_

#include <cstddef>
#include <string>
#include <vector>

namespace veltrop::gphoto {

inline constexpr size_t kMaxNameLength = 14;

// One name per camera file name, in the same order. A name that fits, is a plain file name and
// is not yet taken stays as it is; any other becomes the start of its stem, "~", a number and
// its extension ("IMG_0001.JPG" a second time: "IMG_0001~1.JPG"). Bytes that cannot stand in a
// file name ('/', '\', control bytes) become '_', and so do the leading dots of a name that
// would be hidden (".profile.JPG": "_profile.JPG"), judged after every mapping: no name begins
// with a dot. The result depends only on the input.
std::vector<std::string> UniquePictureNames(const std::vector<std::string>& camera_names);

}  // namespace veltrop::gphoto

#endif  // VELTROP_GPHOTO_PICTURE_NAMES_H_
