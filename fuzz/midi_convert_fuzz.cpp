// Sound library: standard MIDI files converted to XMIDI. What the converter
// writes must read back as a sequence.
#include <cstdint>
#include <string>

#include "platform/sound/ail.h"
#include "platform/sound/xmidi.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    void* xmi = nullptr;
    uint32_t xmiSize = 0;
    if (!AIL_MIDI_to_XMI(data, static_cast<uint32_t>(size), &xmi, &xmiSize, 2)) return 0;
    sound::MidiSequence sequence;
    std::string error;
    if (!sound::ReadXmidi(static_cast<const uint8_t*>(xmi), xmiSize, sequence, error)) __builtin_trap();
    if (AIL_file_type(xmi, xmiSize) != AILFILETYPE_XMIDI) __builtin_trap();
    AIL_mem_free_lock(xmi);
    return 0;
}
