// Sound library: an XMIDI sequence from outside bytes loaded and played for
// a few milliseconds on the synthesiser of an offline driver.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/sound/ail.h"
#include "platform/sound/ailtest.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    // One driver and synthesiser for the whole run: the SoundFont loads once.
    static HDIGDRIVER dig = [] {
        ail_test::SetOffline(true);
        return AIL_open_digital_driver(22050, 16, 2, 0);
    }();
    static HMDIDRIVER mdi = AIL_open_XMIDI_driver(0);
    if (!dig || !mdi) __builtin_trap();
    const uint32_t n = static_cast<uint32_t>(size);
    void* image = AIL_mem_alloc_lock(n);
    if (n) std::memcpy(image, data, n);
    HSEQUENCE seq = AIL_allocate_sequence_handle(mdi);
    if (AIL_init_sequence(seq, image, 0)) {
        AIL_set_sequence_loop_count(seq, 0);
        AIL_start_sequence(seq);
        std::vector<int16_t> out(2 * 441);
        ail_test::Render(dig, out.data(), 441);  // 20 ms
        AIL_set_sequence_ms_position(seq, 10);
        ail_test::Render(dig, out.data(), 441);
    }
    AIL_release_sequence_handle(seq);
    AIL_mem_free_lock(image);
    return 0;
}
