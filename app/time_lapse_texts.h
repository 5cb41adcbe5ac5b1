// What the status line and the log say of a time-lapse's steps, in the user's language.
//
// Pure functions: any thread.
#ifndef VELTROP_APP_TIME_LAPSE_TEXTS_H_
#define VELTROP_APP_TIME_LAPSE_TEXTS_H_

#include <chrono>
#include <string>

#include "camera/camera_observer.h"

namespace veltrop {

// "Time-lapse 12/120, next in 4 s", "picture 12 skipped: the camera was still busy", the end's
// summary, ...
std::string DescribeTimeLapse(const TimeLapseEvent& event);
// A wait as the status line shows it: "4 s", "0.5 s", "1.3 s"; whole seconds from 10 s on.
std::string WaitText(std::chrono::milliseconds wait);

}  // namespace veltrop

#endif  // VELTROP_APP_TIME_LAPSE_TEXTS_H_
