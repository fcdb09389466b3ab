// Sound library: the splitters of XMIDI files with embedded instrument sets.
// The parts they hand out are pieces of the input.
#include <cstdint>
#include <cstring>

#include "platform/sound/ail.h"

using namespace platform;

namespace {

// Traps unless the part is a byte-for-byte run of the input at some offset, then frees it, so a
// caller must not use the pointer afterwards. A null part passes, and an empty one matches at
// offset 0.
void CheckPart(const uint8_t* data, size_t size, void* part, uint32_t partSize) {
    if (!part) return;
    const uint8_t* p = static_cast<const uint8_t*>(part);
    if (partSize > size) __builtin_trap();
    bool found = false;
    for (size_t at = 0; !found && at + partSize <= size; ++at) found = std::memcmp(data + at, p, partSize) == 0;
    if (!found) __builtin_trap();
    AIL_mem_free_lock(part);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    const uint32_t n = static_cast<uint32_t>(size);
    AIL_file_type(data, n);
    void *xmi = nullptr, *dls = nullptr;
    uint32_t xmiSize = 0, dlsSize = 0;
    if (AIL_find_DLS(data, n, &xmi, &xmiSize, &dls, &dlsSize)) {
        // The sum is taken in 64 bits: two uint32_t sizes could wrap to a small number and pass
        // the test.
        if (xmiSize + uint64_t(dlsSize) > size) __builtin_trap();
        CheckPart(data, size, xmi, xmiSize);
        CheckPart(data, size, dls, dlsSize);
    }
    if (AIL_extract_DLS(data, n, nullptr, nullptr, &dls, &dlsSize, nullptr)) CheckPart(data, size, dls, dlsSize);
    return 0;
}
