#include "resources/string_table.h"

namespace veltrop::resources {

const char* LoadResourceString(int id) {
  switch (id) {
    case kAboutMenuStringId:
      return "&About Kessaly...";
    case kSocketsFailedStringId:
      return "Windows sockets initialization failed.";
    default:
      return "";
  }
}

}  // namespace veltrop::resources
