/*
 * Maps failures to advice the user can act on. ConnectFailureMessage looks a result code up
 * through ConnectFailureReason and appends what it finds, while LibraryFailureReason works from
 * the text of VELTROP_CAMERA instead of a code. In both lookups an empty string means that there
 * is nothing to add. The functions share no state and can be called in any order.
 */
#include "app/connect_failure.h"

namespace veltrop {

namespace {

// libgphoto2's result codes, as the camera library passes them on.
constexpr int32_t kBadParameters = -2;
constexpr int32_t kUnknownPort = -5;
constexpr int32_t kIo = -7;
constexpr int32_t kTimeout = -10;
constexpr int32_t kNoPermission = -31;  // the library's GP_ERROR_IO_INIT: device not ours to open
constexpr int32_t kNoUsbCamera = -52;   // GP_ERROR_IO_USB_FIND
constexpr int32_t kClaimed = -53;       // GP_ERROR_IO_USB_CLAIM
constexpr int32_t kUnknownModel = -105;
constexpr int32_t kRefused = -113;        // GP_ERROR_CAMERA_ERROR: the camera said no
constexpr int32_t kOtherProtocol = -102;  // GP_ERROR_CORRUPTED_DATA: no PTP answer at all

}  // namespace

// The texts name causes by code alone, so two codes with the same remedy share one text, as kIo
// and kTimeout do. A new code needs a constant above and a case here; until then it falls to the
// default and adds nothing.
std::string ConnectFailureReason(int32_t result) {
  switch (result) {
    case kNoUsbCamera:
      return "No camera was found: check that it is switched on, connected by its USB cable, not "
             "asleep, and set to connect to a computer (PTP or \"PC\" mode).";
    case kIo:
    case kTimeout:
      return "The camera did not answer: its address cannot be reached, or nothing there "
             "replies. Check that it is switched on and not asleep; a Wi-Fi camera must be in "
             "its remote-connection mode, at the address that VELTROP_GPHOTO_PORT names.";
    case kRefused:
      return "The camera answered but refused the session. A Wi-Fi camera may accept only the "
             "computer it was paired with, and only one at a time: pair this computer in the "
             "camera's connection menu, end any other program or phone app connected to it, "
             "then start Veltrop again.";
    case kOtherProtocol:
      return "Something answered at the camera's port, but not in the protocol that libgphoto2's "
             "driver for this model speaks, or it turned the connection down: check that "
             "VELTROP_GPHOTO_PORT names the camera (not another device), that the camera is in "
             "its PTP or remote-connection mode (not mass storage or its maker's own app mode) "
             "and, for a Wi-Fi camera, that it is paired with this computer.";
    case kClaimed:
      return "The camera is held by another program. Desktops often claim a camera for their file "
             "manager when it is plugged in: eject or unmount the camera there (or end the program "
             "that uses it), then start Veltrop again.";
    case kNoPermission:
      return "You have no permission to use the camera's device. Debian's libgphoto2 rules give "
             "cameras to the group plugdev (a serial port belongs to dialout): add yourself to it "
             "(sudo adduser $USER plugdev), log in again, and plug the camera in again.";
    case kUnknownModel:
      return "The camera model is not known to libgphoto2: VELTROP_GPHOTO_MODEL must name a model "
             "exactly as \"gphoto2 --list-cameras\" lists it (a Wi-Fi camera: \"PTP/IP Camera\"); "
             "a camera on a serial port needs one.";
    case kUnknownPort:
      return "The address in VELTROP_GPHOTO_PORT is malformed, or names a port libgphoto2 does "
             "not know: write it as usb:001,005, ptpip:192.168.1.1 (an IPv4 address of four "
             "numbers from 0 to 255, optionally :PORT), serial:/dev/ttyUSB0 or disk:/media/card.";
    case kBadParameters:
      return "The camera library refused its settings: its message on standard error says which.";
    // Success, positive results and codes without a known remedy end here; the empty string tells
    // ConnectFailureMessage to leave its message alone.
    default:
      return {};
  }
}

// Compares the whole value, case included: "gphoto" gives the text about libolcamapi_gphoto.so,
// while "Gphoto" counts as a mistyped kind.
std::string LibraryFailureReason(const char* kind) {
  // Null has to be caught before the std::string is built from it, which would be undefined
  // behaviour.
  if (kind == nullptr || kind[0] == '\0') return {};
  const std::string value(kind);
  // The name is valid, so the fault lies with the library file. Only the gphoto text also names
  // libgphoto2 as something to reinstall.
  if (value == "gphoto" || value == "simulated") {
    return "VELTROP_CAMERA=" + value + " chose the camera library libolcamapi_" + value +
           ".so, which could not be loaded: reinstall Veltrop" +
           (value == "gphoto" ? " and libgphoto2." : ".");
  }
  std::string shown;  // what was typed, control bytes made visible
  // The cast keeps UTF-8 text whole: where char is signed, the byte 0xC3 is -61 and would pass for
  // a control byte below 0x20. A newline (0x0A) does become '?', so the value stays on one line.
  for (char c : value) shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  return "VELTROP_CAMERA is \"" + shown +
         "\", which names no camera library: it must be gphoto (real cameras, over libgphoto2) "
         "or simulated (the simulated camera), or be unset (the default camera library).";
}

std::string ConnectFailureMessage(const std::string& message, int32_t result) {
  const std::string reason = ConnectFailureReason(result);
  // With a reason the message becomes two paragraphs, parted by a blank line.
  return reason.empty() ? message : message + "\n\n" + reason;
}

}  // namespace veltrop
