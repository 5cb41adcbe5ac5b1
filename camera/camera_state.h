// The camera's cached state as plain data: what the window, the status line and the outcome
// texts read of the camera, and the focal-length record the zoom commands hand to the library.
// No behaviour, no lock: a CameraState is a copy, made by the camera at one moment.
#ifndef VELTROP_CAMERA_CAMERA_STATE_H_
#define VELTROP_CAMERA_CAMERA_STATE_H_

#include <cstdint>
#include <string>

#include "camera/operations.h"

namespace veltrop {

// Two words handed to the library by address: word 0 is the focal length on the scale 65 to 195
// of the zoom commands, word 1 goes back to the library as it was last read.
struct FocalLengthRecord {
  int32_t words[camera_api::kFocalLengthWords] = {0, 0};
};

// A copy of the camera's cached state at one moment (StateCache::State()); the names are those
// of the cache.
// Each number is as fresh as its last write; numbers written together may be seen one before
// the other.
struct CameraState {
  int32_t focus = 0;
  int32_t connected = 0;
  int32_t iso_speed = 0;
  std::string id_text;
  std::string version_text;
  std::string cam_type_text = "UNKNOWN";
  std::string maker_text;
  int32_t picture_count = 0;
  int32_t remaining_count = 0;
  int32_t status = 0;
  std::string serial_text;
  int32_t special_function = 0;
  int32_t sharpness = 0;
  int32_t resolution = 0;
  int32_t memory_left = 0;
  int32_t light_source = 0;
  int32_t zoom_step = 10;
  int32_t flash_mode = 0;
  int32_t compression = 0;
  int32_t color_mode = 0;
  int32_t beep_mode = 0;
  int32_t battery = 0;
  int32_t audio = 0;
  int32_t camera_port = 0;
};

}  // namespace veltrop

#endif  // VELTROP_CAMERA_CAMERA_STATE_H_
