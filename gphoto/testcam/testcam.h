// The test camera: a libgphoto2 camera driver of ours ("Veltrop Test Camera"), loaded by
// libgphoto2 from the folder that CAMLIBS names. Tests configure it through a scenario file that
// the environment variable VELTROP_TESTCAM names; the driver reads the file again at every
// operation, so a test may change a failure between two calls.
//
// Scenario keys (key=value, one a line):
//   card=<folder>            the memory card: camera folder "/" is this folder (default: the
//                            folder of the camera's disk: port); a file .serial in it names the
//                            camera's serial number (default VT0001234)
//   absent=1                 the camera is not there: opening it and every operation fail
//   capture=ok|refuse        capture writes a new JPEG into capture_folder, or fails
//   capture_folder=/DCIM/100TEST
//   preview=ok|none|padded   capture_preview answers a small JPEG, is not supported, or answers
//                            the JPEG followed by 100 zero bytes
//   unreadable=<path>        reading this camera file fails (e.g. /DCIM/100TEST/IMG_0002.JPG)
//   delete_refused=<path>    deleting this camera file fails
//   gone_after=<bytes>       the camera is unplugged after this many bytes of a transfer;
//                            every later operation fails with an I/O error
//   hang=<operation>         the operation (capture, get_file, config) waits for the caller's
//                            cancel; hang_ignores_cancel=1 makes it sleep 3 s instead
//   rawjpeg=1                a capture into the camera's memory also makes a RAW file (four
//                            times the JPEG's size), told of by a GP_EVENT_FILE_ADDED
//   button=<n>               n shots in all taken with the camera's own button into its memory,
//                            each told of by a GP_EVENT_FILE_ADDED at the next wait for events
//   capturetarget_fixed=1    the capture target cannot be changed from the camera's memory
//   battery=<text>           the batterylevel widget's text (default "87%")
//   free_kbytes=<n>, free_images=<n>   storage information (default 2048, 31)
//   without=<name>,<name>    configuration widgets the camera lacks (e.g. flashmode,zoom)
//
// The driver's configuration widgets, with their kinds and choices, are listed in testcam.cpp.
#ifndef VELTROP_GPHOTO_TESTCAM_TESTCAM_H_
#define VELTROP_GPHOTO_TESTCAM_TESTCAM_H_

namespace veltrop::testcam {

inline constexpr char kModel[] = "Veltrop Test Camera";
inline constexpr char kScenarioVariable[] = "VELTROP_TESTCAM";

// The JPEG that capture writes and capture_preview answers (32 x 24 pixels).
extern const unsigned char kJpeg[];
extern const unsigned kJpegSize;

}  // namespace veltrop::testcam

#endif  // VELTROP_GPHOTO_TESTCAM_TESTCAM_H_
