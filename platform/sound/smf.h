#pragma once
// Standard MIDI files (formats 0 and 1) read into one XMIDI sequence: the
// tracks merged, times through the tempo map into ticks of 120 Hz, note-offs
// paired with their note-ons into durations. Sysex and meta events other
// than the tempo and the track ends are dropped.
#include <cstdint>
#include <string>

#include "platform/sound/xmidi.h"
#include "platform/export.h"

namespace platform {
namespace sound {

PLATFORM_API bool ReadSmf(const uint8_t* data, uint32_t size, MidiSequence& out, std::string& error);

}  // namespace sound
}  // namespace platform
