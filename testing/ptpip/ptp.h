// The codes and the data encoding of PTP (ISO 15740) and the packet types of PTP/IP
// (CIPA DC-005) that the simulated camera speaks. Everything is little-endian; a PTP string is a
// count of UTF-16 code units (the closing NUL included, 0 for the empty string) and those units.
#ifndef VELTROP_TESTING_PTPIP_PTP_H_
#define VELTROP_TESTING_PTPIP_PTP_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veltrop::ptpip {

inline constexpr uint16_t kPtpIpPort = 15740;

// PTP/IP packet types.
enum class Packet : uint32_t {
  kInitCommandRequest = 1,
  kInitCommandAck = 2,
  kInitEventRequest = 3,
  kInitEventAck = 4,
  kInitFail = 5,
  kOperationRequest = 6,
  kOperationResponse = 7,
  kEvent = 8,
  kStartData = 9,
  kData = 10,
  kCancel = 11,
  kEndData = 12,
  kProbeRequest = 13,
  kProbeResponse = 14,
};
inline constexpr uint32_t kDataPhaseOut = 2;  // an operation request's data phase: host to camera

namespace op {
inline constexpr uint16_t kGetDeviceInfo = 0x1001, kOpenSession = 0x1002, kCloseSession = 0x1003,
                          kGetStorageIds = 0x1004, kGetStorageInfo = 0x1005,
                          kGetNumObjects = 0x1006, kGetObjectHandles = 0x1007,
                          kGetObjectInfo = 0x1008, kGetObject = 0x1009, kGetThumb = 0x100A,
                          kDeleteObject = 0x100B, kInitiateCapture = 0x100E,
                          kGetDevicePropDesc = 0x1014, kGetDevicePropValue = 0x1015,
                          kSetDevicePropValue = 0x1016, kGetPartialObject = 0x101B;
}  // namespace op

namespace rc {
inline constexpr uint16_t kOk = 0x2001, kGeneralError = 0x2002, kSessionNotOpen = 0x2003,
                          kOperationNotSupported = 0x2005, kParameterNotSupported = 0x2006,
                          kInvalidStorageId = 0x2008, kInvalidObjectHandle = 0x2009,
                          kDevicePropNotSupported = 0x200A, kObjectWriteProtected = 0x200D,
                          kAccessDenied = 0x200F, kNoThumbnailPresent = 0x2010,
                          kDeviceBusy = 0x2019, kInvalidDevicePropFormat = 0x201B,
                          kInvalidDevicePropValue = 0x201C, kInvalidParameter = 0x201D,
                          kSessionAlreadyOpen = 0x201E;
}  // namespace rc

namespace ev {
inline constexpr uint16_t kObjectAdded = 0x4002, kObjectRemoved = 0x4003,
                          kDevicePropChanged = 0x4006, kCaptureComplete = 0x400D;
}  // namespace ev

namespace prop {
inline constexpr uint16_t kBatteryLevel = 0x5001, kImageSize = 0x5003, kCompressionSetting = 0x5004,
                          kWhiteBalance = 0x5005, kFocalLength = 0x5008, kFocusMode = 0x500A,
                          kFlashMode = 0x500C, kExposureIndex = 0x500F, kDateTime = 0x5011,
                          kSharpness = 0x5015, kDigitalZoom = 0x5016;
}  // namespace prop

// Data types of device properties.
namespace type {
inline constexpr uint16_t kUint8 = 0x0002, kUint16 = 0x0004, kUint32 = 0x0006, kString = 0xFFFF;
inline constexpr uint16_t kInt16 = 0x0003;
}  // namespace type

namespace format {
inline constexpr uint16_t kUndefined = 0x3000, kAssociation = 0x3001, kUndefinedImage = 0x3800,
                          kExifJpeg = 0x3801;
}  // namespace format
inline constexpr uint16_t kGenericFolder = 0x0001;  // association type

// The name of an operation ("GetObject") and back; a code in hex ("0x1009") is also accepted.
std::string OperationName(uint16_t code);
std::optional<uint16_t> OperationCode(std::string_view name);
// The same for response codes ("ObjectWriteProtected", "0x200D").
std::optional<uint16_t> ResponseCode(std::string_view name);

// Builds a PTP dataset.
class Writer {
 public:
  Writer& U8(uint8_t v);
  Writer& U16(uint16_t v);
  Writer& U32(uint32_t v);
  Writer& U64(uint64_t v);
  Writer& String(std::string_view utf8);  // as a PTP string
  Writer& Utf16(std::string_view utf8);   // UTF-16 units and a NUL, without a count
  Writer& Array16(std::span<const uint16_t> values);
  Writer& Array32(std::span<const uint32_t> values);
  Writer& Bytes(std::span<const uint8_t> bytes);
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Reads a PTP dataset; a read past the end yields 0 (or "") and clears ok().
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  uint64_t U64();
  std::string String();  // a PTP string, as UTF-8
  size_t left() const { return bytes_.size() - at_; }
  bool ok() const { return ok_; }

 private:
  uint64_t Little(size_t n);
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace veltrop::ptpip

#endif  // VELTROP_TESTING_PTPIP_PTP_H_
