#pragma once
// Random bytes from the kernel's generator, good for keys and seeds.
#include <cstddef>

namespace platform {

// Fills n bytes, retrying interrupted calls. false (last error set) when the
// kernel gives none.
bool RandomBytes(void* buffer, size_t n);

} // namespace platform
