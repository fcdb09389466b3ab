#pragma once
// Sequences of MIDI channel events in XMIDI's form: times in ticks of
// 120 Hz, note-ons carrying their durations (no note-offs). XMIDI files are
// IFF: "FORM" "XDIR" with an "INFO" count and a "CAT " of "FORM" "XMID"
// sequences (or one bare "FORM" "XMID"), whose "EVNT" chunk holds the
// events. Between events, delays are bytes below 0x80 that add up.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/export.h"

namespace platform {
namespace sound {

constexpr uint32_t kXmidiTicksPerSecond = 120;

struct PLATFORM_API MidiEvent {
    uint32_t tick = 0;
    uint8_t status = 0;  // 0x80..0xEF
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint32_t duration = 0;  // note-ons only, in ticks
};

struct PLATFORM_API MidiSequence {
    std::vector<MidiEvent> events;  // in time order
    uint32_t endTick = 0;           // the end of the sequence
};

// A variable-length quantity (seven bits a byte, at most four bytes) at p,
// which moves past it; false when it runs past end.
PLATFORM_API bool ReadVlq(const uint8_t*& p, const uint8_t* end, uint32_t& v);

// The first sequence of an XMIDI file. Every chunk and event must lie inside
// its parent; sysex and meta events other than the end are skipped.
PLATFORM_API bool ReadXmidi(const uint8_t* data, uint32_t size, MidiSequence& out, std::string& error);
// An XMIDI file ("FORM" "XDIR" + "CAT " "XMID") of the one sequence.
PLATFORM_API std::vector<uint8_t> WriteXmidi(const MidiSequence& sequence);

// Where an XMIDI file with an embedded instrument set keeps its parts: the
// XMIDI form first, then a RIFF "DLS " or "MLS " image.
struct PLATFORM_API InstrumentSplit {
    uint32_t xmiOffset = 0, xmiSize = 0;
    uint32_t setOffset = 0, setSize = 0;  // setSize 0: no set
    bool compressed = false;              // the set is MLS
};
PLATFORM_API bool SplitInstrumentSet(const uint8_t* data, uint32_t size, InstrumentSplit& out, std::string& error);

}  // namespace sound
}  // namespace platform
