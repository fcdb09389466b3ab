#pragma once
// Random bytes from the kernel's generator, good for keys and seeds.
#include <cstddef>

#include "platform/export.h"

namespace platform {

// Fills n bytes, retrying interrupted calls. false (last error set) when the
// kernel gives none.
PLATFORM_API bool RandomBytes(void* buffer, size_t n);

} // namespace platform
