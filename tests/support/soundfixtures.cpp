/*
 * Builds sound files as byte strings in memory and measures recorded sound. Sample vectors from
 * Sine become a RIFF wave, an Ogg Vorbis stream or the wave inside a DLS set, while the two MIDI
 * songs are spelled out byte by byte. In the other direction, bytes read by ReadSoundOutput can go
 * to FindSound, and Frequency works on a pointer to samples. No state is kept between calls. The
 * chunk lengths in the MIDI songs are written by hand, so a changed event means changing them too.
 */
#include "tests/support/soundfixtures.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>

namespace testenv {

// The wave starts at phase 0, so the first sample is 0. The amplitude must stay within 32767 for
// the rounded value to fit 16 bits.
std::vector<int16_t> Sine(double freq, uint32_t rate, uint32_t frames, double amplitude) {
    std::vector<int16_t> out(frames);
    for (uint32_t i = 0; i < frames; ++i)
        out[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * freq * i / rate)));
    return out;
}

std::string MonoWave(const std::vector<int16_t>& pcm, uint32_t rate) {
    // Low byte first, as RIFF wants: le(16, 4) gives 10 00 00 00.
    auto le = [](uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
        return out;
    };
    std::string data;
    for (int16_t s : pcm) data += le(static_cast<uint16_t>(s), 2);
    // PCM tag, channels, rate, bytes a second, bytes a frame, bits a sample; with one 16-bit
    // channel a frame is 2 bytes, hence rate * 2.
    const std::string format = le(1, 2) + le(1, 2) + le(rate, 4) + le(rate * 2, 4) + le(2, 2) + le(16, 2);
    const std::string body =
        "WAVEfmt " + le(16, 4) + format + "data" + le(static_cast<uint32_t>(data.size()), 4) + data;
    // The RIFF size leaves out its own 8 bytes of header: 2200 bytes of samples give 36 + 2200 =
    // 2236.
    return "RIFF" + le(static_cast<uint32_t>(body.size()), 4) + body;
}

std::string ReadSoundOutput(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    // Opened at its end, the file tells its size at once; that size bounds the read. A file that
    // does not open gives an empty string.
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    std::string raw(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    in.seekg(0);
    in.read(raw.data(), static_cast<std::streamsize>(raw.size()));
    // Keeps only what was really read, so a short read leaves no made-up silence at the end.
    raw.resize(static_cast<size_t>(in.gcount()));
    return raw;
}

Heard FindSound(const std::string& raw) {
    const auto* pcm = reinterpret_cast<const int16_t*>(raw.data());
    Heard h;
    // A frame is two 16-bit samples; a last frame cut short is left out, so 10 bytes count as 2
    // frames.
    h.total = raw.size() / 4;
    for (size_t i = 0; i < h.total; ++i) {
        if (pcm[2 * i] == 0 && pcm[2 * i + 1] == 0) continue;
        if (!h.any) h.first = i;
        h.any = true;
        h.last = i;
    }
    return h;
}

// A wave that starts at 0 does not count its first rise: 1000 frames of 440 Hz at 22,000 Hz hold
// 20 periods but 19 crossings, giving 418. Longer stretches come closer. frames must not be 0, as
// it divides.
double Frequency(const int16_t* s, size_t frames, int stride, uint32_t rate) {
    size_t crossings = 0;
    for (size_t i = 1; i < frames; ++i)
        if (s[(i - 1) * stride] < 0 && s[i * stride] >= 0) ++crossings;
    return crossings * static_cast<double>(rate) / frames;
}

std::string OggVorbisSine(double freq, uint32_t rate, uint32_t frames) {
    return OggVorbis(Sine(freq, rate, frames, 12000), rate);
}

std::string OggVorbis(const std::vector<int16_t>& pcm, uint32_t rate) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 1, static_cast<long>(rate), 0.5f) != 0) {
        vorbis_info_clear(&vi);
        return {};
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 7);
    ogg_packet h[3];
    vorbis_analysis_headerout(&vd, &vc, &h[0], &h[1], &h[2]);
    for (auto& p : h) ogg_stream_packetin(&os, &p);
    std::string out;
    ogg_page og;
    // Without flush only pages that libogg deems full come out; with it the rest does too. The
    // page points into the stream's own memory, so it is copied before the next call.
    auto drain = [&](bool flush) {
        while (flush ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og)) {
            out.append(reinterpret_cast<char*>(og.header), og.header_len);
            out.append(reinterpret_cast<char*>(og.body), og.body_len);
        }
    };
    // The headers are flushed so that the audio begins on a fresh page, as Vorbis in Ogg requires.
    drain(true);
    // Blocks of 1024 frames, then an empty write that ends the stream.
    for (size_t done = 0;; done += 1024) {
        // 2500 samples go in as 1024, 1024, 452 and 0; the test of done keeps the subtraction from
        // wrapping below zero.
        const size_t n = done < pcm.size() ? std::min<size_t>(1024, pcm.size() - done) : 0;
        if (n) {
            float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i) buf[0][i] = pcm[done + i] / 32768.0f;
        }
        vorbis_analysis_wrote(&vd, static_cast<int>(n));
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            // With no packet given here, the packets come from the bitrate calls below.
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op)) ogg_stream_packetin(&os, &op);
        }
        drain(false);
        if (n == 0) break;
    }
    drain(true);
    // The block and the encoder state go before the info they were set up from.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

namespace {

// Built byte by byte because the data holds zeros, which would end a plain C string.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s.push_back(static_cast<char>(v));
    return s;
}

}  // namespace

// 60 ticks a quarter at the default tempo (120 a second, as XMIDI's clock),
// then a tempo of one quarter a second from tick 60 (two XMIDI ticks each).
// C5's note-off is a running-status note-on of velocity 0; the end comes 100
// file ticks after the pitch bend.
std::string TwoNoteMidi() {
    // The track length 33 is the sum of the event rows below: 3 + 4 + 4 + 7 + 4 + 3 + 4 + 4.
    return "MThd" + Bytes({0, 0, 0, 6, 0, 0, 0, 1, 0, 60}) + "MTrk" + Bytes({0, 0, 0, 33}) +
           Bytes({0x00, 0xC0, 0x4F,                          // program 79
                  0x00, 0x90, 0x45, 0x64,                    // A4 on
                  0x3C, 0x80, 0x45, 0x40,                    // A4 off at 60
                  0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // 1,000,000 us a quarter
                  0x00, 0x90, 0x48, 0x50,                    // C5 on
                  0x1E, 0x48, 0x00,                          // C5 off, 30 slow ticks later
                  0x00, 0xE0, 0x00, 0x40,                    // pitch bend centre
                  0x64, 0xFF, 0x2F, 0x00});                  // end at 190
}

// Same timing as TwoNoteMidi on a fixed clock, so the tempo change becomes longer counts: 30 slow
// ticks turn into 60, 100 into 200. A delay above 127 is a sum of bytes: 0x7F + 0x49 = 127 + 73 =
// 200.
std::string TwoNoteXmidi() {
    // Note-ons with durations, delays in 120 Hz ticks.
    const std::string events = Bytes({0xC0, 0x4F,              // program 79
                                      0x90, 0x45, 0x64, 0x3C,  // A4 for 60
                                      0x3C,                    // 60 later
                                      0x90, 0x48, 0x50, 0x3C,  // C5 for 60
                                      0x3C,                    // 60 later
                                      0xE0, 0x00, 0x40,        // pitch bend
                                      0x7F, 0x49,              // 200 later
                                      0xFF, 0x2F, 0x00});
    // Lengths are big-endian and nest: 20 bytes of events, 4 + 8 + 20 = 32 for the inner FORM, 4 +
    // 8 + 32 = 44 for the CAT.
    return "FORM" + Bytes({0, 0, 0, 14}) + "XDIR" + "INFO" + Bytes({0, 0, 0, 2, 1, 0}) + "CAT " + Bytes({0, 0, 0, 44}) +
           "XMID" + "FORM" + Bytes({0, 0, 0, 32}) + "XMID" + "EVNT" + Bytes({0, 0, 0, 20}) + events;
}

namespace {

std::string Le(uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}

// A body of odd length gets a zero byte after it to keep chunks on even offsets; the size field
// does not count it.
std::string RiffChunk(const std::string& id, const std::string& body) {
    std::string c = id + Le(static_cast<uint32_t>(body.size()), 4) + body;
    if (body.size() & 1) c.push_back('\0');
    return c;
}

// The type is part of the body, so the size counts its 4 bytes.
std::string List(const std::string& type, const std::string& body) { return RiffChunk("LIST", type + body); }

}  // namespace

std::string MinimalDls() {
    // One period is 22000 / 440 = 50 frames, so the loop's end meets its start without a jump.
    const uint32_t rate = 22000, frames = 1000;  // 20 whole periods
    std::string pcm;
    for (int16_t s : Sine(440, rate, frames, 16000)) pcm += Le(static_cast<uint16_t>(s), 2);
    // Unity note 69, no tuning or attenuation, one forward loop over the whole wave.
    const std::string wsmp = Le(20, 4) + Le(69, 2) + Le(0, 2) + Le(0, 4) + Le(0, 4) + Le(1, 4) + Le(16, 4) + Le(0, 4) +
                             Le(0, 4) + Le(frames, 4);
    // Keys and velocities 0 to 127, linked to entry 0 of the pool table.
    const std::string region =
        List("rgn ", RiffChunk("rgnh", Le(0, 2) + Le(127, 2) + Le(0, 2) + Le(127, 2) + Le(0, 2) + Le(0, 2)) +
                         RiffChunk("wsmp", wsmp) + RiffChunk("wlnk", Le(0, 2) + Le(0, 2) + Le(1, 4) + Le(0, 4)));
    const std::string instrument =
        List("ins ", RiffChunk("insh", Le(1, 4) + Le(0, 4) + Le(0, 4)) + List("lrgn", region));
    const std::string fmt = Le(1, 2) + Le(1, 2) + Le(rate, 4) + Le(rate * 2, 4) + Le(2, 2) + Le(16, 2);
    const std::string wave = List("wave", RiffChunk("fmt ", fmt) + RiffChunk("wsmp", wsmp) + RiffChunk("data", pcm));
    // The table's single offset is 0, counted from just after the "wvpl" type, where the only wave
    // begins.
    const std::string body = "DLS " + RiffChunk("colh", Le(1, 4)) + List("lins", instrument) +
                             RiffChunk("ptbl", Le(8, 4) + Le(1, 4) + Le(0, 4)) + List("wvpl", wave);
    return RiffChunk("RIFF", body);
}

} // namespace testenv
