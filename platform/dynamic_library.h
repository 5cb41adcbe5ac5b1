// Loading a shared library at run time and finding its exports.
//
// The program names libraries and exports the way the camera vendor does: the module
// "Olcamapi.dll" and decorated exports such as "_Cam_take_pic@0". This layer translates: the
// module is the shared object "libolcamapi.so" found through the ordinary search (the program's
// RUNPATH $ORIGIN first), and the export is the plain symbol "Cam_take_pic".
//
// Which camera library: "libolcamapi.so" is the default one beside the program (the simulated
// camera in the build tree, the one for real cameras once installed). The environment variable
// VELTROP_CAMERA picks another by its kind: VELTROP_CAMERA=gphoto loads "libolcamapi_gphoto.so"
// (real cameras over libgphoto2), VELTROP_CAMERA=simulated "libolcamapi_simulated.so". A kind
// is lower-case letters, digits and '_'; any other byte makes a name that is never found.
// Every function may be called from any thread.
#ifndef VELTROP_PLATFORM_DYNAMIC_LIBRARY_H_
#define VELTROP_PLATFORM_DYNAMIC_LIBRARY_H_

#include <string>
#include <string_view>

namespace veltrop::platform {

using LibraryHandle = void*;

inline constexpr char kCameraKindVariable[] = "VELTROP_CAMERA";

// "Olcamapi.dll" -> "libolcamapi.so", or "libolcamapi_<kind>.so" while VELTROP_CAMERA names a
// kind. A name without ".dll" keeps its extension.
std::string SharedObjectName(std::string_view module_name);

// "_Cam_take_pic@0" -> "Cam_take_pic": the leading underscore and the "@N" suffix dropped.
std::string ExportSymbolName(std::string_view decorated_name);

// True when the module is already mapped into the process. Maps nothing and takes no reference.
bool IsLibraryMapped(std::string_view module_name);

// Loads the module; returns its handle, or null when it cannot be found or loaded.
LibraryHandle LoadLibraryByName(std::string_view module_name);

// The address of the decorated export, or null when the library lacks it (or handle is null).
void* LookUpExport(LibraryHandle handle, std::string_view decorated_name);

// Drops the reference that LoadLibraryByName took. A null handle does nothing.
void UnloadLibrary(LibraryHandle handle);

}  // namespace veltrop::platform

#endif  // VELTROP_PLATFORM_DYNAMIC_LIBRARY_H_
