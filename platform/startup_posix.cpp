/*
 * One process-wide atomic flag, clear at start, decides the socket result and holds until the test
 * seam stores again.
 */
#include "platform/startup.h"

#include <atomic>

namespace veltrop::platform {
namespace {
std::atomic<bool> socket_layer_fails{false};
}  // namespace

bool InitSocketLayer() { return !socket_layer_fails.load(); }
void EnableControlContainer() {}
void Enable3dControls() {}
void SetSocketLayerFailsForTesting(bool fails) { socket_layer_fails.store(fails); }

}  // namespace veltrop::platform
