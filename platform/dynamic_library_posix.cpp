/*
 * Turns the vendor's module and export names into names the dynamic loader knows and passes them
 * to dlopen, dlsym and dlclose. The mapped check and the loading both translate through
 * SharedObjectName, so they agree on the file only while VELTROP_CAMERA stays unchanged between
 * them. A handle from LoadLibraryByName serves any number of lookups and is then unloaded once,
 * because each successful dlopen counts one reference.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

namespace veltrop::platform {
namespace {

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(), [](char a, char b) {
    // tolower is undefined for negative values other than EOF, hence the casts of plain char.
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

// The folder of the running executable, with a trailing "/", or "" when unknown.
std::string ExecutableDirectory() {
  char path[PATH_MAX];
  // readlink writes no terminating zero, so the length it returns bounds the view below.
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  std::string_view full(path, static_cast<size_t>(n));
  size_t slash = full.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(full.substr(0, slash + 1));
}

}  // namespace

std::string SharedObjectName(std::string_view module_name) {
  if (!EndsWithNoCase(module_name, ".dll")) return std::string(module_name);
  std::string base(module_name.substr(0, module_name.size() - 4));
  std::transform(base.begin(), base.end(), base.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const char* kind = std::getenv(kCameraKindVariable);
  // An empty variable counts as unset, and only this one module takes a kind: "Other.dll" gives
  // "libother.so" whatever the variable says.
  if (base == "olcamapi" && kind != nullptr && *kind != '\0') {
    std::string suffix(kind);
    for (char& c : suffix) {
      const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
      if (!plain) c = '?';  // never a path, never an existing name
    }
    base += "_" + suffix;
  }
  return "lib" + base + ".so";
}

std::string ExportSymbolName(std::string_view decorated_name) {
  std::string_view name = decorated_name;
  if (!name.empty() && name.front() == '_') name.remove_prefix(1);
  // Cuts at the last "@"; a name without one is kept whole after the underscore is dropped.
  if (auto at = name.rfind('@'); at != std::string_view::npos) name = name.substr(0, at);
  return std::string(name);
}

bool IsLibraryMapped(std::string_view module_name) {
  const std::string file = SharedObjectName(module_name);
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  ::dlclose(handle);  // RTLD_NOLOAD still counts a reference
  return true;
}

LibraryHandle LoadLibraryByName(std::string_view module_name) {
  const std::string file = SharedObjectName(module_name);
  // The executable's folder first, as its RUNPATH $ORIGIN says. Looked at here as well because
  // a dlopen intercepted by a sanitizer runtime searches with the runtime's paths, not ours.
  if (file.find('/') == std::string::npos) {
    const std::string beside = ExecutableDirectory() + file;
    if (::access(beside.c_str(), F_OK) == 0) {
      // A file that exists here but fails to load is no final answer: the ordinary search below
      // still gets its turn.
      if (LibraryHandle handle = ::dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    }
  }
  return ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* LookUpExport(LibraryHandle handle, std::string_view decorated_name) {
  if (handle == nullptr) return nullptr;
  const std::string symbol = ExportSymbolName(decorated_name);
  return ::dlsym(handle, symbol.c_str());
}

void UnloadLibrary(LibraryHandle handle) {
  if (handle != nullptr) ::dlclose(handle);
}

}  // namespace veltrop::platform
