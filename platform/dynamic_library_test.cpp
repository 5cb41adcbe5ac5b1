/*
 * Checks the name translation against tables of expected results, then loads, queries and unloads
 * a real library, the system's libm.so.6. The first test expects the default camera library, so it
 * needs VELTROP_CAMERA unset or empty when it runs. The second test sets that variable for the
 * whole process and unsets it at its end.
 */
#include "platform/dynamic_library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace veltrop::platform {
namespace {

TEST(DynamicLibraryTest, TranslatesModuleAndExportNames) {
  struct Case {
    const char* given;
    const char* module;
    const char* symbol;
  };
  // Each string goes through both translations, so a row also shows that module names pass
  // unchanged through the export rule, and decorated exports through the module rule.
  const Case cases[] = {
      {"Olcamapi.dll", "libolcamapi.so", "Olcamapi.dll"},
      {"OLCAMAPI.DLL", "libolcamapi.so", "OLCAMAPI.DLL"},
      {"libm.so.6", "libm.so.6", "libm.so.6"},
      {"_Cam_take_pic@0", "_Cam_take_pic@0", "Cam_take_pic"},
      {"_Cam_get_picture_audio_buffer@12", "_Cam_get_picture_audio_buffer@12",
       "Cam_get_picture_audio_buffer"},
      {"plain", "plain", "plain"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SharedObjectName(c.given), c.module) << c.given;
    EXPECT_EQ(ExportSymbolName(c.given), c.symbol) << c.given;
  }
}

TEST(DynamicLibraryTest, TheCameraKindPicksTheCameraLibrary) {
  // The six bytes of "../../" become six "?", and the later slash one more. Capitals in a kind are
  // replaced, not lowered as they are in a module name.
  const std::pair<const char*, const char*> cases[] = {
      {"gphoto", "libolcamapi_gphoto.so"},
      {"simulated", "libolcamapi_simulated.so"},
      {"", "libolcamapi.so"},
      {"../../tmp/x", "libolcamapi_??????tmp?x.so"},  // never a path
      {"Gphoto", "libolcamapi_?photo.so"},
  };
  for (auto [kind, file] : cases) {
    ASSERT_EQ(::setenv(kCameraKindVariable, kind, 1), 0);
    EXPECT_EQ(SharedObjectName("Olcamapi.dll"), file) << kind;
    EXPECT_EQ(SharedObjectName("Other.dll"), "libother.so") << kind;
  }
  ::unsetenv(kCameraKindVariable);
  EXPECT_EQ(SharedObjectName("Olcamapi.dll"), "libolcamapi.so");
}

TEST(DynamicLibraryTest, LoadsLooksUpAndUnloads) {
  LibraryHandle handle = LoadLibraryByName("libm.so.6");
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(IsLibraryMapped("libm.so.6"));
  // "_cos@8" is looked up as "cos"; the cast must match that function's real signature, as dlsym
  // returns an untyped address.
  auto* cosine = reinterpret_cast<double (*)(double)>(LookUpExport(handle, "_cos@8"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(LookUpExport(handle, "_no_such_export@4"), nullptr);
  EXPECT_EQ(LookUpExport(nullptr, "_cos@8"), nullptr);
  UnloadLibrary(handle);
  UnloadLibrary(nullptr);
}

TEST(DynamicLibraryTest, MissingLibraryIsNeitherMappedNorLoadable) {
  EXPECT_FALSE(IsLibraryMapped("Nosuchlibrary.dll"));
  EXPECT_EQ(LoadLibraryByName("Nosuchlibrary.dll"), nullptr);
  // Asking must not have mapped it.
  EXPECT_FALSE(IsLibraryMapped("Nosuchlibrary.dll"));
}

}  // namespace
}  // namespace veltrop::platform
