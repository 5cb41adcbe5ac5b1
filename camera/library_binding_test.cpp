#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <type_traits>
#include <vector>

#include "camera/camera.h"
#include "camera/camera_test_support.h"
#include "camera/library_binding.h"
#include "camsim/camsim.h"
#include "platform/dynamic_library.h"

namespace veltrop {
namespace {

using testing_support::CallNames;
using BindingTest = testing_support::CameraTest;

// Every operation of the typed table is one of the 122 names the binding looks up (ExportIndex
// does not compile otherwise), and a call with its arguments swapped does not suit its type.
#define VELTROP_EXPECT_LOOKED_UP(Type, symbol, bytes) \
  static_assert(ExportIndex(camera_api::Type::kDecoratedName) < kExportCount);
VELTROP_CAMERA_OPERATIONS(VELTROP_EXPECT_LOOKED_UP)
#undef VELTROP_EXPECT_LOOKED_UP
static_assert(std::is_invocable_v<camera_api::GetPictureInfo::Signature*, int32_t, void*>);
static_assert(!std::is_invocable_v<camera_api::GetPictureInfo::Signature*, void*, int32_t>);
static_assert(!std::is_invocable_v<camera_api::GetPictureFile::Signature*, char*, int32_t>);
static_assert(!std::is_invocable_v<camera_api::SetPort::Signature*>);

TEST_F(BindingTest, AlreadyMappedLibraryStaysUnboundAndUntouched) {
  platform::LibraryHandle theirs = platform::LoadLibraryByName("Olcamapi.dll");
  ASSERT_NE(theirs, nullptr);
  {
    CameraLibrary library;
    EXPECT_FALSE(library.IsBound());
    // No entry point was filled: a call reaches nothing.
    EXPECT_EQ(library.Call<camera_api::GetBatteryStatus>(), -1);
  }
  EXPECT_TRUE(CallNames().empty());  // neither reset at binding nor at destruction
  EXPECT_TRUE(platform::IsLibraryMapped("Olcamapi.dll"));  // not unloaded behind our back
  platform::UnloadLibrary(theirs);
}

TEST_F(BindingTest, AbsentLibraryIsUnboundAndNeverCalled) {
  {
    CCamera camera("Olcamapi_absent.dll");
    EXPECT_FALSE(camera.IsBound());
    EXPECT_EQ(camera.Connect(0), -1);
    EXPECT_EQ(camera.State().connected, 0);
  }
  EXPECT_TRUE(CallNames().empty());
}

TEST_F(BindingTest, PresentLibraryIsResetOnceAfterBindingAndOnceBeforeUnloading) {
  {
    CameraLibrary library;
    EXPECT_TRUE(library.IsBound());
    EXPECT_EQ(CallNames(), std::vector<std::string>({"reset_dll"}));
    EXPECT_EQ(library.Call<camera_api::GetBatteryStatus>(), 87);
  }
  EXPECT_EQ(CallNames(),
            std::vector<std::string>({"reset_dll", "get_battery_status", "reset_dll"}));
  EXPECT_FALSE(platform::IsLibraryMapped("Olcamapi.dll"));
}

TEST_F(BindingTest, LibraryLackingExportsBindsAndMissingCallsGiveMinusOne) {
  CCamera camera("Olcamapi_partial.dll");
  ASSERT_TRUE(camera.IsBound());
  EXPECT_EQ(camera.calls().GetBatteryStatus(), 87);  // an export it has

  // Exports it lacks: -1, and no buffer or record is touched.
  char name[CameraCalls::kFileNameSize];
  std::memset(name, 'z', sizeof name);
  EXPECT_EQ(camera.calls().GetPictureFileName(1, name), -1);
  EXPECT_EQ(std::string(name, sizeof name), std::string(sizeof name, 'z'));
  unsigned char info[CameraCalls::kPictureInfoSize];
  std::memset(info, 0xAB, sizeof info);
  EXPECT_EQ(camera.calls().GetPictureInfo(1, info), -1);
  EXPECT_EQ(std::vector<unsigned char>(info, info + sizeof info),
            std::vector<unsigned char>(sizeof info, 0xAB));
  camera.cache().FocalLength() = FocalLengthRecord{{77, 5}};
  EXPECT_EQ(camera.calls().GetFocalLength(), -1);
  EXPECT_EQ(camera.cache().FocalLength().words[0], 77);
  EXPECT_EQ(camera.cache().FocalLength().words[1], 5);
  EXPECT_EQ(camera.State().status, -1);
  EXPECT_EQ(camera.calls().GetCamType(), "UNKNOWN");  // the buffer kept the current text
  EXPECT_EQ(camera.calls().GetId(), -1);
  EXPECT_EQ(camera.State().id_text, "UNKNOWN");

  EXPECT_EQ(CallNames(), std::vector<std::string>({"reset_dll", "get_battery_status"}));
}

// The library over libgphoto2 serialises its own calls and says so; the download then makes no
// pauses with it (a library without the export gets them, as the tests of the download show).
TEST_F(BindingTest, TheLibraryForRealCamerasSaysItNeedsNoPauses) {
  using NoPauses = camera_api::NeedsNoPauses;
  platform::LibraryHandle library = platform::LoadLibraryByName("Olcamapi_gphoto.dll");
  ASSERT_NE(library, nullptr);
  auto* no_pauses = reinterpret_cast<NoPauses::Signature*>(
      platform::LookUpExport(library, NoPauses::kDecoratedName));
  ASSERT_NE(no_pauses, nullptr);
  EXPECT_EQ(no_pauses(), 1);
  platform::UnloadLibrary(library);
  platform::LibraryHandle simulated = platform::LoadLibraryByName("Olcamapi.dll");
  ASSERT_NE(simulated, nullptr);
  EXPECT_EQ(platform::LookUpExport(simulated, NoPauses::kDecoratedName), nullptr);
  platform::UnloadLibrary(simulated);
}

// The unit of the memory left comes from the library's own optional export: 1 without it, and
// an unbound binding calls nothing to learn it.
TEST_F(BindingTest, TheLibraryTellsTheUnitOfTheMemoryLeft) {
  struct Case {
    const char* library;
    bool bound;
    int32_t unit;
  };
  for (const Case& c :
       {Case{"Olcamapi_kib.dll", true, 1024}, Case{"Olcamapi.dll", true, 1024},
        Case{"Olcamapi_unpaced.dll", true, 1}, Case{"Olcamapi_absent.dll", false, 1}}) {
    SCOPED_TRACE(c.library);
    camsim::ClearCalls();
    {
      CameraLibrary library(c.library);
      EXPECT_EQ(library.IsBound(), c.bound);
      EXPECT_EQ(library.MemoryLeftUnit(), c.unit);
    }
    // None of the 45 is called to learn it: only the resets at binding and before unloading.
    EXPECT_EQ(CallNames(), c.bound ? std::vector<std::string>({"reset_dll", "reset_dll"})
                                   : std::vector<std::string>{});
  }
  // The library for real cameras answers 1024 (its free space is in KiB).
  using Unit = camera_api::MemoryLeftUnit;
  platform::LibraryHandle library = platform::LoadLibraryByName("Olcamapi_gphoto.dll");
  ASSERT_NE(library, nullptr);
  auto* unit =
      reinterpret_cast<Unit::Signature*>(platform::LookUpExport(library, Unit::kDecoratedName));
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit(), 1024);
  platform::UnloadLibrary(library);
}

TEST_F(BindingTest, LibraryCallsAreSerialisedOneCallAtATime) {
  CameraLibrary library;
  camsim::SetDelay("get_battery_status", 2);
  camsim::SetDelay("take_preview", 2);
  std::thread other([&] {
    for (int i = 0; i < 20; ++i) library.Call<camera_api::TakePreview>();
  });
  for (int i = 0; i < 20; ++i) library.Call<camera_api::GetBatteryStatus>();
  other.join();
  EXPECT_EQ(camsim::MaxOverlap(), 1);
  EXPECT_EQ(testing_support::CallsOf("take_preview").size(), 20u);
}

}  // namespace
}  // namespace veltrop
