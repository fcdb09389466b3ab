#pragma once
// Test hooks of the sound library: an offline mode in which drivers open
// without an audio device and are rendered on demand, and rates that are
// made to fail at open.
#include <cstdint>
#include <vector>

#include "platform/sound/ail.h"
#include "platform/export.h"

namespace platform {
namespace ail_test {

PLATFORM_API void SetOffline(bool offline);
// Opens at these rates fail (with bits 0: at any bits, else only at those bits).
PLATFORM_API void SetFailingRates(std::vector<uint32_t> rates, int bits = 0);
// Mixes frames frames of the driver's output into out (driver format) and
// runs the end callbacks that fall due, as the audio thread would.
PLATFORM_API void Render(HDIGDRIVER dig, void* out, uint32_t frames);

} // namespace ail_test
} // namespace platform
