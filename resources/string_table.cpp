/*
 * Looks texts up by a switch on the id; each is marked for lupdate but returned untranslated,
 * leaving translation to the caller.
 */
#include "resources/string_table.h"

#include "resources/translatable.h"

namespace veltrop::resources {

const char* LoadResourceString(int id) {
  switch (id) {
    case kAboutMenuStringId:
      return QT_TRANSLATE_NOOP("StringTable", "&About Kessaly...");
    case kSocketsFailedStringId:
      return QT_TRANSLATE_NOOP("StringTable", "Windows sockets initialization failed.");
    default:
      return "";
  }
}

}  // namespace veltrop::resources
