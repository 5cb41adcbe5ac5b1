// Why the camera did not connect: the sentence added to "Can not connect to camera. Exiting."
// for the results of the camera library for real cameras (gphoto/README.md) that have a cause
// the user can act on; and the one added to "Unable to load Olcamapi.dll" when VELTROP_CAMERA
// chose the library. Any thread.
#ifndef VELTROP_APP_CONNECT_FAILURE_H_
#define VELTROP_APP_CONNECT_FAILURE_H_

#include <cstdint>
#include <string>

namespace veltrop {

// The reason for Cam_set_port's negative `result`; empty when the result names none.
std::string ConnectFailureReason(int32_t result);

// `message` and, when the result has one, a blank line and the reason.
std::string ConnectFailureMessage(const std::string& message, int32_t result);

// Why no camera library was loaded while VELTROP_CAMERA says `kind` ("gphot"): a kind that is
// none of the valid ones is named and the valid ones listed; a valid one names the library file
// it chose. Empty for an unset or empty kind (null): the message then stays as it is.
std::string LibraryFailureReason(const char* kind);

}  // namespace veltrop

#endif  // VELTROP_APP_CONNECT_FAILURE_H_
