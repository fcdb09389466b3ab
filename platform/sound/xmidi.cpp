/*
 * Reads the first sequence of an XMIDI image into a list of timed events, writes such a list back
 * as an image, and finds where an instrument set begins behind the music. Both readers step
 * through the data with NextChunk, which refuses a chunk that overruns its parent, so the code
 * after it can rely on the chunk's body and size. Reading narrows from ReadXmidi to ReadForm to
 * ReadEvents; writing builds the event bytes first and then wraps them in chunks.
 */
#include "platform/sound/xmidi.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace sound {
namespace {

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void PutBe32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// An IFF chunk inside [begin, end): id, body and the padded end.
struct Chunk {
    const uint8_t* id;
    const uint8_t* body;
    uint32_t size;
    const uint8_t* next;
};

// The size is compared with the bytes left after the 8-byte header before body and next are worked
// out from it. Odd bodies are followed by a pad byte, so a size of 5 puts next 6 bytes after body.
// A pad byte missing at the very end is tolerated by moving next back to end.
bool NextChunk(const uint8_t* p, const uint8_t* end, Chunk& c) {
    if (end - p < 8) return false;
    c.id = p;
    c.size = Be32(p + 4);
    if (c.size > static_cast<size_t>(end - p - 8)) return false;
    c.body = p + 8;
    c.next = c.body + c.size + (c.size & 1);
    if (c.next > end) c.next = end;
    return true;
}

bool Is(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// The seven-bit groups come off lowest first, so they are collected and then pushed in reverse.
// Every byte but the last carries 0x80: 200 is 1 * 128 + 72 and becomes 0x81 0x48.
void PutVlq(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t bytes[5];
    int n = 0;
    bytes[n++] = v & 0x7F;
    while (v >>= 7) bytes[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
    while (n) out.push_back(bytes[--n]);
}

constexpr uint32_t kMaxTick = 0x7FFFFFFF;

bool ReadEvents(const uint8_t* p, const uint8_t* end, MidiSequence& out, std::string& error) {
    // Set in advance for the exits below that find the data cut short and just return false;
    // success clears it.
    error = "XMIDI event outside its chunk";
    uint64_t tick = 0;
    uint64_t last = 0;
    while (p < end) {
        const uint8_t b = *p++;
        if (b < 0x80) {
            // Delay bytes add up: 0x7F 0x49 waits 127 + 73 = 200 ticks. The 64-bit sum keeps a
            // long run of them from wrapping before the limit is checked.
            tick += b;
            continue;
        }
        if (tick > kMaxTick) {
            error = "XMIDI sequence too long";
            return false;
        }
        if (b >= 0xF0) {
            uint32_t length = 0;
            uint8_t type = 0;
            if (b == 0xFF) {
                if (p >= end) return false;
                type = *p++;
            } else if (b != 0xF0 && b != 0xF7) {
                error = "XMIDI event of unknown kind";
                return false;
            }
            if (!ReadVlq(p, end, length) || length > static_cast<size_t>(end - p)) return false;
            p += length;
            // The end event is not required: a chunk that simply runs out ends the sequence too.
            // Bytes after the event are ignored.
            if (b == 0xFF && type == 0x2F) break;  // the end of the sequence
            continue;
        }
        MidiEvent e;
        e.tick = static_cast<uint32_t>(tick);
        e.status = b;
        const int kind = b >> 4;
        const int count = (kind == 0xC || kind == 0xD) ? 1 : 2;
        if (end - p < count) return false;
        e.data1 = p[0];
        e.data2 = count == 2 ? p[1] : 0;
        p += count;
        if ((e.data1 | e.data2) & 0x80) {
            error = "XMIDI event with a status byte as data";
            return false;
        }
        if (kind == 0x9) {
            // The duration follows a silent note-on as well, so it is read before the note is
            // dropped; otherwise its bytes would be taken for delays or events.
            if (!ReadVlq(p, end, e.duration)) return false;
            if (e.data2 == 0) continue;  // silent
            if (e.duration > kMaxTick) {
                error = "XMIDI note too long";
                return false;
            }
            // A note may sound past the final tick: one at tick 100 lasting 50 puts the end at 150
            // even when the delays stop at 120.
            last = std::max<uint64_t>(last, tick + e.duration);
        }
        out.events.push_back(e);
    }
    last = std::max(last, tick);
    if (last > kMaxTick) {
        error = "XMIDI sequence too long";
        return false;
    }
    out.endTick = static_cast<uint32_t>(last);
    error.clear();
    return true;
}

// The "EVNT" chunk of a "FORM" "XMID" body.
bool ReadForm(const Chunk& form, MidiSequence& out, std::string& error) {
    const uint8_t* end = form.body + form.size;
    Chunk c;
    // Skips the four-byte form type; the callers have checked that the body holds at least that
    // much.
    for (const uint8_t* p = form.body + 4; NextChunk(p, end, c); p = c.next)
        if (Is(c.id, "EVNT")) return ReadEvents(c.body, c.body + c.size, out, error);
    error = "XMIDI sequence without events";
    return false;
}

}  // namespace

bool ReadVlq(const uint8_t*& p, const uint8_t* end, uint32_t& v) {
    v = 0;
    // Four bytes give at most 28 bits, so v cannot overflow. On failure p has still moved past the
    // bytes read.
    for (int i = 0; i < 4; ++i) {
        if (p >= end) return false;
        const uint8_t b = *p++;
        v = v << 7 | (b & 0x7F);
        if (!(b & 0x80)) return true;
    }
    return false;
}

bool ReadXmidi(const uint8_t* data, uint32_t size, MidiSequence& out, std::string& error) {
    out = MidiSequence();
    const uint8_t* end = data + size;
    Chunk top;
    // The null test must come before NextChunk reads the header, and the size test before the
    // four-byte type is compared.
    if (!data || !NextChunk(data, end, top) || !Is(top.id, "FORM") || top.size < 4) {
        error = "not an XMIDI file";
        return false;
    }
    if (Is(top.body, "XMID")) return ReadForm(top, out, error);
    if (!Is(top.body, "XDIR")) {
        error = "not an XMIDI file";
        return false;
    }
    // The catalogue follows the directory form.
    Chunk cat;
    if (!NextChunk(top.next, end, cat) || !Is(cat.id, "CAT ") || cat.size < 4 || !Is(cat.body, "XMID")) {
        error = "XMIDI file without sequences";
        return false;
    }
    Chunk form;
    for (const uint8_t* p = cat.body + 4; NextChunk(p, cat.body + cat.size, form); p = form.next)
        if (Is(form.id, "FORM") && form.size >= 4 && Is(form.body, "XMID")) return ReadForm(form, out, error);
    error = "XMIDI file without sequences";
    return false;
}

std::vector<uint8_t> WriteXmidi(const MidiSequence& sequence) {
    std::vector<uint8_t> evnt;
    uint32_t now = 0;
    // A wait of 300 ticks becomes 127, 127 and 46. Events must be in time order, because the
    // unsigned difference wraps when a tick lies before now.
    auto delay = [&](uint32_t tick) {
        for (uint32_t d = tick - now; d; d -= std::min<uint32_t>(d, 0x7F)) evnt.push_back(std::min<uint32_t>(d, 0x7F));
        now = tick;
    };
    for (const MidiEvent& e : sequence.events) {
        delay(e.tick);
        evnt.push_back(e.status);
        evnt.push_back(e.data1);
        const int kind = e.status >> 4;
        if (kind != 0xC && kind != 0xD) evnt.push_back(e.data2);
        if (kind == 0x9) PutVlq(evnt, e.duration);
    }
    delay(std::max(now, sequence.endTick));
    evnt.insert(evnt.end(), {0xFF, 0x2F, 0x00});

    std::vector<uint8_t> out;
    auto put = [&](const char* s) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(s[i]));
    };
    // Returns an offset, not a pointer, because out may reallocate while the body grows. The size
    // field stays zero until close fills it.
    auto open = [&](const char* id) {
        put(id);
        out.resize(out.size() + 4);
        return out.size();
    };
    // The stored size leaves out the pad byte, but an enclosing chunk counts it, so inner chunks
    // must be closed first. The directory form ends up with 4 + 8 + 2 = 14 bytes.
    auto close = [&](size_t bodyAt) {
        PutBe32(out, bodyAt - 4, static_cast<uint32_t>(out.size() - bodyAt));
        if ((out.size() - bodyAt) & 1) out.push_back(0);
    };
    const size_t dir = open("FORM");
    put("XDIR");
    const size_t info = open("INFO");
    out.insert(out.end(), {1, 0});  // one sequence
    close(info);
    close(dir);
    const size_t cat = open("CAT ");
    put("XMID");
    const size_t form = open("FORM");
    put("XMID");
    const size_t ev = open("EVNT");
    out.insert(out.end(), evnt.begin(), evnt.end());
    close(ev);
    close(form);
    close(cat);
    return out;
}

bool SplitInstrumentSet(const uint8_t* data, uint32_t size, InstrumentSplit& out, std::string& error) {
    out = InstrumentSplit();
    const uint8_t* end = data + size;
    Chunk top;
    if (!data || !NextChunk(data, end, top) || !Is(top.id, "FORM")) {
        error = "not an XMIDI file";
        return false;
    }
    const uint8_t* xmiEnd = top.next;
    // A directory form is followed by its catalogue.
    Chunk cat;
    if (top.size >= 4 && Is(top.body, "XDIR") && NextChunk(top.next, end, cat) && Is(cat.id, "CAT ")) xmiEnd = cat.next;
    out.xmiSize = static_cast<uint32_t>(xmiEnd - data);
    // Music with nothing behind it is a success, with setSize left at 0.
    if (xmiEnd == end) return true;
    // The set: a RIFF image (sizes little-endian).
    if (end - xmiEnd < 12 || !Is(xmiEnd, "RIFF")) {
        error = "XMIDI file followed by something else than an instrument set";
        return false;
    }
    const uint32_t riffSize =
        uint32_t(xmiEnd[4]) | uint32_t(xmiEnd[5]) << 8 | uint32_t(xmiEnd[6]) << 16 | uint32_t(xmiEnd[7]) << 24;
    if (riffSize < 4 || riffSize > static_cast<size_t>(end - xmiEnd - 8)) {
        error = "instrument set larger than the file";
        return false;
    }
    if (!Is(xmiEnd + 8, "DLS ") && !Is(xmiEnd + 8, "MLS ")) {
        error = "unknown instrument set";
        return false;
    }
    out.compressed = Is(xmiEnd + 8, "MLS ");
    out.setOffset = static_cast<uint32_t>(xmiEnd - data);
    // The RIFF size does not count its own 8-byte header: a stored 1000 gives a setSize of 1008.
    out.setSize = riffSize + 8;
    return true;
}

}  // namespace sound
}  // namespace platform
