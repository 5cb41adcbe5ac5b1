// Start-up services that the program checks or enables before anything else. On Linux none of
// them has a counterpart: they succeed and do nothing. Window thread, before any worker exists.
#ifndef VELTROP_PLATFORM_STARTUP_H_
#define VELTROP_PLATFORM_STARTUP_H_

namespace veltrop::platform {

// Brings up the socket layer. True unless a test made it fail.
bool InitSocketLayer();
void EnableControlContainer();
void Enable3dControls();

// Test seam: makes the next InitSocketLayer() calls fail (true) or succeed again (false).
void SetSocketLayerFailsForTesting(bool fails);

}  // namespace veltrop::platform

#endif  // VELTROP_PLATFORM_STARTUP_H_
