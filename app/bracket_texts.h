// What the status line and the log say of a bracket's steps, in the user's language.
//
// Pure function: any thread.
#ifndef VELTROP_APP_BRACKET_TEXTS_H_
#define VELTROP_APP_BRACKET_TEXTS_H_

#include <string>

#include "camera/camera_observer.h"

namespace veltrop {

// "Bracket 1/3: exposurecompensation -1", "Bracket ended: 3 taken, 0 failed; ...".
std::string DescribeBracket(const BracketEvent& event);

}  // namespace veltrop

#endif  // VELTROP_APP_BRACKET_TEXTS_H_
