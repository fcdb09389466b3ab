/*
 * Parses a MIDI file in two passes. ReadTrack first collects the channel events of each track in
 * file ticks, along with one tempo map and the latest track end shared by all tracks. ReadSmf then
 * sorts the events by time, converts their ticks with Clock, and turns note-offs into durations of
 * the notes they release. The clock can only be built once every track is read, because a tempo
 * found in one track applies to all the others.
 */
#include "platform/sound/smf.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>

namespace platform {
namespace sound {
namespace {

// Big-endian number of n bytes; n is at most 4, or the high bytes would be shifted out.
uint32_t Be(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | p[i];
    return v;
}

struct Raw {
    uint64_t tick;  // in the file's ticks
    uint8_t status, data1, data2;
};

// Checked after each delta of at most 32 bits, so the 64-bit sum stays far from wrapping.
constexpr uint64_t kMaxFileTick = uint64_t(1) << 40;

bool ReadTrack(const uint8_t* p, const uint8_t* end, std::vector<Raw>& events, std::map<uint64_t, uint32_t>& tempos,
               uint64_t& trackEnd, std::string& error) {
    // Set in advance for the plain "return false" exits below; other failures overwrite it and
    // success clears it.
    error = "MIDI event outside its track";
    uint64_t tick = 0;
    uint8_t running = 0;
    while (p < end) {
        uint32_t delta = 0;
        if (!ReadVlq(p, end, delta)) return false;
        tick += delta;
        if (tick > kMaxFileTick) {
            error = "MIDI track too long";
            return false;
        }
        if (p >= end) return false;
        uint8_t status = *p;
        if (status >= 0x80) {
            ++p;
        } else if (running) {
            // p stays where it is, because this byte is already the first data byte of the
            // repeated status.
            status = running;  // running status: the byte is data
        } else {
            error = "MIDI data without a status";
            return false;
        }
        if (status == 0xFF) {
            if (p >= end) return false;
            const uint8_t type = *p++;
            uint32_t length = 0;
            if (!ReadVlq(p, end, length) || length > static_cast<size_t>(end - p)) return false;
            // The map holds one tempo per tick, so a later one at the same tick replaces the
            // earlier, even one from another track.
            if (type == 0x51 && length == 3) tempos[tick] = Be(p, 3);
            p += length;
            // The end-of-track event stops the reading, and bytes left in the chunk are ignored.
            // Without one, the time of the last event serves as the track's end.
            if (type == 0x2F) break;
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            uint32_t length = 0;
            if (!ReadVlq(p, end, length) || length > static_cast<size_t>(end - p)) return false;
            p += length;
            // After a sysex event a data byte needs a fresh status, while the meta events above
            // leave the running status in force.
            running = 0;
            continue;
        }
        if (status > 0xF0) {
            error = "MIDI event of unknown kind";
            return false;
        }
        running = status;
        // Program change and channel pressure carry one data byte, the other channel messages two.
        const int count = ((status >> 4) == 0xC || (status >> 4) == 0xD) ? 1 : 2;
        if (end - p < count) return false;
        Raw e{tick, status, p[0], count == 2 ? p[1] : uint8_t(0)};
        p += count;
        if ((e.data1 | e.data2) & 0x80) {
            error = "MIDI event with a status byte as data";
            return false;
        }
        events.push_back(e);
    }
    trackEnd = std::max(trackEnd, tick);
    error.clear();
    return true;
}

// File ticks to ticks of 120 Hz, through the tempo map (microseconds per
// quarter note) or the SMPTE frame rate.
class Clock {
public:
    // Each mark stores the time already elapsed at its tempo change, so a lookup only adds the
    // stretch after the last mark. With a division of 96 and the default tempo, a change at tick
    // 192 is marked at 192 * 500000 / 96 = 1000000 microseconds.
    Clock(uint16_t division, const std::map<uint64_t, uint32_t>& tempos) : division_(division) {
        uint64_t at = 0;
        uint32_t tempo = 500000;
        double us = 0;
        for (const auto& t : tempos) {
            us += double(t.first - at) * tempo / division_;
            marks_.push_back({t.first, us, t.second});
            at = t.first;
            tempo = t.second;
        }
    }
    uint32_t operator()(uint64_t tick) const {
        double us;
        if (division_ & 0x8000) {
            // The high byte is the negated frame rate and the low byte the ticks per frame: 0xE728
            // means 25 frames of 40 ticks, so 1000 file ticks make one second. The tempo map plays
            // no part here.
            const int fps = -static_cast<int8_t>(division_ >> 8);
            const int perFrame = division_ & 0xFF;
            us = double(tick) * 1e6 / (double(fps) * perFrame);
        } else {
            uint64_t at = 0;
            uint32_t tempo = 500000;
            us = 0;
            for (const Mark& m : marks_) {
                if (m.tick > tick) break;
                at = m.tick;
                us = m.us;
                tempo = m.tempo;
            }
            us += double(tick - at) * tempo / division_;
        }
        // Adding a half rounds to the nearest tick, and the cap keeps the conversion from double
        // within range.
        const double t = us * kXmidiTicksPerSecond / 1e6 + 0.5;
        return t >= 2147483647.0 ? 2147483647u : static_cast<uint32_t>(t);
    }

private:
    struct Mark {
        uint64_t tick;
        double us;
        uint32_t tempo;
    };
    uint16_t division_;
    std::vector<Mark> marks_;
};

}  // namespace

bool ReadSmf(const uint8_t* data, uint32_t size, MidiSequence& out, std::string& error) {
    out = MidiSequence();
    if (!data || size < 14 || std::memcmp(data, "MThd", 4) != 0) {
        error = "not a MIDI file";
        return false;
    }
    const uint32_t headerSize = Be(data + 4, 4);
    // The size is known to be at least 14 here, so size - 8 cannot wrap.
    if (headerSize < 6 || headerSize > size - 8) {
        error = "MIDI header larger than the file";
        return false;
    }
    const uint16_t format = static_cast<uint16_t>(Be(data + 8, 2));
    const uint16_t tracks = static_cast<uint16_t>(Be(data + 10, 2));
    const uint16_t division = static_cast<uint16_t>(Be(data + 12, 2));
    const bool smpte = division & 0x8000;
    if (format > 1 || division == 0 ||
        (smpte && ((division & 0xFF) == 0 || -static_cast<int8_t>(division >> 8) <= 0))) {
        error = "unsupported MIDI file format";
        return false;
    }
    std::vector<Raw> events;
    std::map<uint64_t, uint32_t> tempos;
    uint64_t end = 0;
    const uint8_t* p = data + 8 + headerSize;
    const uint8_t* fileEnd = data + size;
    for (uint32_t t = 0; t < tracks; ++t) {
        if (fileEnd - p < 8 || std::memcmp(p, "MTrk", 4) != 0) {
            error = "MIDI track missing";
            return false;
        }
        const uint32_t length = Be(p + 4, 4);
        if (length > static_cast<size_t>(fileEnd - p - 8)) {
            error = "MIDI track length beyond the file";
            return false;
        }
        if (!ReadTrack(p + 8, p + 8 + length, events, tempos, end, error)) return false;
        p += 8 + length;
    }
    for (auto& t : tempos)
        if (t.second == 0) t.second = 1;
    std::stable_sort(events.begin(), events.end(), [](const Raw& a, const Raw& b) { return a.tick < b.tick; });

    const Clock clock(division, tempos);
    out.endTick = clock(end);
    // Tracks were read one after the other: equal times keep the track order.
    // Pending note-ons per channel and key, first in first out.
    std::map<int, std::deque<size_t>> pending;
    for (const Raw& r : events) {
        const int kind = r.status >> 4;
        const uint32_t tick = clock(r.tick);
        const bool off = kind == 0x8 || (kind == 0x9 && r.data2 == 0);
        if (off) {
            // Channel and key share one number: channel 2, key 60 gives 2 * 128 + 60 = 316. A
            // release with no note waiting is dropped.
            auto& q = pending[(r.status & 0x0F) << 7 | r.data1];
            if (!q.empty()) {
                MidiEvent& on = out.events[q.front()];
                on.duration = tick - on.tick;
                q.pop_front();
            }
            continue;
        }
        MidiEvent e;
        e.tick = tick;
        e.status = r.status;
        e.data1 = r.data1;
        e.data2 = r.data2;
        // An index is kept rather than a pointer, since growing out.events may move its elements.
        if (kind == 0x9) pending[(r.status & 0x0F) << 7 | r.data1].push_back(out.events.size());
        out.events.push_back(e);
    }
    // Notes never released last to the end.
    for (auto& q : pending)
        for (size_t i : q.second) out.events[i].duration = out.endTick - out.events[i].tick;
    // An XMIDI note length is a variable-length number of at most four bytes.
    for (const MidiEvent& e : out.events)
        if (e.duration > 0x0FFFFFFF) {
            error = "MIDI note too long";
            return false;
        }
    error.clear();
    return true;
}

}  // namespace sound
}  // namespace platform
