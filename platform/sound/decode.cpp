/*
 * Recognises sound files held in memory by their bytes and turns waves, MP3 and Ogg Vorbis into
 * interleaved 16-bit samples. DecodeAny asks FileType for the kind and passes the data to the
 * matching decoder, or reads a wave itself. The MP3 and Vorbis libraries are fetched on first use,
 * so a missing one shows up as a decoding error. Both compressed paths check the format before
 * taking samples, stop at kMaxPcmBytes and trim the result to whole frames.
 */
#include "platform/sound/decode.h"

#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <cstring>
#include <mutex>

#include "platform/sound/wave.h"
#include "platform/systemlib.h"

namespace platform {
namespace sound {
namespace {

// Reads 3 bytes, which the caller must have. FF FB 90 passes: FB holds the rest of the sync, MPEG
// 1 and layer III, and 90 has neither the forbidden bit rate nor the reserved sampling rate.
bool IsMp3FrameHeader(const uint8_t* p) {
    // Sync, MPEG 1/2/2.5, layer III, a valid bit rate and sampling rate.
    return p[0] == 0xFF && (p[1] & 0xE0) == 0xE0 && (p[1] & 0x18) != 0x08 && (p[1] & 0x06) == 0x02 &&
           (p[2] & 0xF0) != 0xF0 && (p[2] & 0x0C) != 0x0C;
}

bool Contains(const uint8_t* data, uint32_t size, const char* what, uint32_t from) {
    const size_t n = std::strlen(what);
    // Counts in 64 bits so that i + n cannot wrap for sizes near 4 GB. Data shorter than the text
    // gives no round at all.
    for (uint64_t i = from; i + n <= size; ++i)
        if (std::memcmp(data + i, what, n) == 0) return true;
    return false;
}

// The RIFF form type at pos, when a RIFF header stands there.
bool RiffForm(const uint8_t* data, uint32_t size, uint64_t pos, const char* form) {
    // The 12 bytes are the tag, a 4-byte length and the form type. The length is not checked.
    return pos + 12 <= size && std::memcmp(data + pos, "RIFF", 4) == 0 && std::memcmp(data + pos + 8, form, 4) == 0;
}

bool CheckFormat(int channels, long rate, std::string& error) {
    if (channels < 1 || channels > 2) {
        error = "only 1 or 2 channels are supported";
        return false;
    }
    if (rate < static_cast<long>(kMinRate) || rate > static_cast<long>(kMaxRate)) {
        error = "rate outside 4000 to 192000 Hz";
        return false;
    }
    return true;
}

// Borrows the caller's bytes. pos never passes size, which VorbisRead relies on when it subtracts
// the two.
struct MemoryReader {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

size_t VorbisRead(void* ptr, size_t size, size_t n, void* src) {
    auto* r = static_cast<MemoryReader*>(src);
    const size_t want = size * n;
    const size_t left = r->size - r->pos;
    const size_t got = want < left ? want : left;
    std::memcpy(ptr, r->data + r->pos, got);
    r->pos += got;
    // Like fread, counts whole items: 10 bytes left and items of 4 bytes give 2, although all 10
    // bytes were copied.
    return size ? got / size : 0;
}

int VorbisSeek(void* src, ogg_int64_t off, int whence) {
    auto* r = static_cast<MemoryReader*>(src);
    ogg_int64_t base = whence == SEEK_SET ? 0
                                          : (whence == SEEK_CUR ? static_cast<ogg_int64_t>(r->pos)
                                                                : static_cast<ogg_int64_t>(r->size));
    const ogg_int64_t target = base + off;
    // The position just past the last byte is allowed, and reading there gives 0. A refused seek
    // leaves pos unchanged.
    if (target < 0 || target > static_cast<ogg_int64_t>(r->size)) return -1;
    r->pos = static_cast<size_t>(target);
    return 0;
}

long VorbisTell(void* src) { return static_cast<long>(static_cast<MemoryReader*>(src)->pos); }

// The MP3 and Vorbis decoders are opened with the first sound of their kind.
#define MPG123_FUNCTIONS(X)                                                                                   \
    X(mpg123_init)                                                                                            \
    X(mpg123_new) X(mpg123_delete) X(mpg123_param) X(mpg123_format_none) X(mpg123_format) X(mpg123_open_feed) \
        X(mpg123_feed) X(mpg123_read) X(mpg123_getformat)
PLATFORM_SYSTEM_LIBRARY(Mpg123Library, "libmpg123.so.0", MPG123_FUNCTIONS)

#define VORBISFILE_FUNCTIONS(X) X(ov_open_callbacks) X(ov_info) X(ov_read) X(ov_clear)
PLATFORM_SYSTEM_LIBRARY(VorbisFileLibrary, "libvorbisfile.so.3", VORBISFILE_FUNCTIONS)

}  // namespace

int FileType(const uint8_t* d, uint32_t size) {
    if (!d || size < 4) return 0;
    if (RiffForm(d, size, 0, "WAVE")) {
        const int tag = WaveFormatTag(d, size);
        // Only plain PCM (1) and IMA ADPCM (17) waves have a number here; other wave codecs count
        // as unknown.
        return tag == 1 ? 1 : (tag == 17 ? 2 : 0);
    }
    if (RiffForm(d, size, 0, "DLS ")) return 9;
    if (RiffForm(d, size, 0, "MLS ")) return 10;
    if (size >= 14 && std::memcmp(d, "MThd", 4) == 0) return 5;
    if (size >= 12 && std::memcmp(d, "FORM", 4) == 0 &&
        (std::memcmp(d + 8, "XDIR", 4) == 0 || std::memcmp(d + 8, "XMID", 4) == 0)) {
        // The search starts behind the 12-byte header and runs through the whole data, as the
        // instrument set may follow the XMIDI part at any distance.
        if (Contains(d, size, "DLS ", 12)) return 7;
        if (Contains(d, size, "MLS ", 12)) return 8;
        return 6;
    }
    // A first Ogg page with one segment has a 28-byte header, so the Vorbis identification packet
    // starts at byte 28.
    if (size >= 35 && std::memcmp(d, "OggS", 4) == 0 && std::memcmp(d + 28, "\x01vorbis", 7) == 0) return 16;
    if (size >= 10 && std::memcmp(d, "ID3", 3) == 0) return 13;
    // Comes last because 3 bytes of bit patterns prove far less than the tags tested above.
    if (size >= 4 && IsMp3FrameHeader(d)) return 13;
    return 0;
}

bool DecodeMp3(const uint8_t* data, uint32_t size, Pcm& out, std::string& error) {
    const Mpg123Library* library = Mpg123Library::Get();
    if (!library) {
        error = "the MP3 decoder could not be loaded: " + Mpg123Library::Error();
        return false;
    }
    const Mpg123Library& mpg = *library;
    static std::once_flag once;
    // The library is initialised once per process, even when several threads decode their first
    // sound together.
    std::call_once(once, [&mpg] { mpg.mpg123_init(); });
    int err = 0;
    mpg123_handle* mh = mpg.mpg123_new(nullptr, &err);
    if (!mh) {
        error = "the MP3 decoder could not start";
        return false;
    }
    mpg.mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Drops every output format, then allows only signed 16-bit at these rates. The cast of buf to
    // int16_t below depends on it.
    mpg.mpg123_format_none(mh);
    for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg.mpg123_format(mh, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    bool ok = mpg.mpg123_open_feed(mh) == MPG123_OK && mpg.mpg123_feed(mh, data, size) == MPG123_OK;
    out = Pcm();
    std::vector<unsigned char> buf(16384);
    while (ok) {
        size_t done = 0;
        const int r = mpg.mpg123_read(mh, buf.data(), buf.size(), &done);
        if (r == MPG123_NEW_FORMAT) {
            long rate;
            int channels, enc;
            mpg.mpg123_getformat(mh, &rate, &channels, &enc);
            // A stream that changes format midway ends here and keeps what was decoded, because
            // Pcm has room for a single format.
            if (!out.samples.empty() && (channels != out.channels || static_cast<uint32_t>(rate) != out.rate)) break;
            if (!CheckFormat(channels, rate, error)) ok = false;
            out.channels = channels;
            out.rate = static_cast<uint32_t>(rate);
        }
        if (done) {
            // done is in bytes, so done / 2 is the number of samples. Tested before the insert, so
            // the buffer never grows past the limit.
            if ((out.samples.size() + done / 2) * 2 > kMaxPcmBytes) {
                error = "decoded sound too large";
                ok = false;
                break;
            }
            const int16_t* s = reinterpret_cast<const int16_t*>(buf.data());
            out.samples.insert(out.samples.end(), s, s + done / 2);
        }
        // The whole file was fed at once, so a request for more data means the end.
        if (r == MPG123_NEED_MORE || r == MPG123_DONE) break;
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT) {
            // Damage after some decoded sound merely ends it there; with no sound yet, decoding
            // fails.
            if (out.samples.empty()) ok = false;
            break;
        }
    }
    mpg.mpg123_delete(mh);
    if (ok && (out.samples.empty() || out.channels == 0)) {
        error = "no MP3 audio found";
        ok = false;
    }
    // Drops an incomplete last frame: 5 stereo samples become 4. Channels is known to be nonzero
    // here.
    if (ok) out.samples.resize(out.samples.size() / out.channels * out.channels);
    return ok;
}

bool DecodeVorbis(const uint8_t* data, uint32_t size, Pcm& out, std::string& error) {
    const VorbisFileLibrary* library = VorbisFileLibrary::Get();
    if (!library) {
        error = "the Ogg Vorbis decoder could not be loaded: " + VorbisFileLibrary::Error();
        return false;
    }
    const VorbisFileLibrary& ov = *library;
    MemoryReader reader{data, size, 0};
    OggVorbis_File vf;
    // No close function is given: the reader is a local and the bytes belong to the caller.
    const ov_callbacks cb{VorbisRead, VorbisSeek, nullptr, VorbisTell};
    if (ov.ov_open_callbacks(&reader, &vf, nullptr, 0, cb) != 0) {
        error = "not an Ogg Vorbis file";
        return false;
    }
    out = Pcm();
    vorbis_info* vi = ov.ov_info(&vf, -1);
    bool ok = vi && CheckFormat(vi->channels, vi->rate, error);
    if (ok) {
        out.channels = vi->channels;
        out.rate = static_cast<uint32_t>(vi->rate);
    }
    std::vector<char> buf(16384);
    while (ok) {
        int section = 0;
        // The arguments after the size ask for little-endian, 2-byte, signed samples. n is a count
        // of bytes.
        const long n = ov.ov_read(&vf, buf.data(), static_cast<int>(buf.size()), 0, 2, 1, &section);
        if (n == 0) break;
        // A gap in the data is skipped and decoding goes on behind it.
        if (n == OV_HOLE) continue;
        if (n < 0) {
            if (out.samples.empty()) {
                error = "damaged Ogg Vorbis data";
                ok = false;
            }
            break;
        }
        vorbis_info* now = ov.ov_info(&vf, section);
        // Chained streams may differ in format; the result ends where the format changes.
        if (!now || now->channels != out.channels || static_cast<uint32_t>(now->rate) != out.rate) break;
        if ((out.samples.size() + static_cast<size_t>(n) / 2) * 2 > kMaxPcmBytes) {
            error = "decoded sound too large";
            ok = false;
            break;
        }
        const int16_t* s = reinterpret_cast<const int16_t*>(buf.data());
        out.samples.insert(out.samples.end(), s, s + n / 2);
    }
    ov.ov_clear(&vf);
    if (ok && out.samples.empty()) {
        error = "no Ogg Vorbis audio found";
        ok = false;
    }
    if (ok) out.samples.resize(out.samples.size() / out.channels * out.channels);
    return ok;
}

bool DecodeAny(const uint8_t* data, uint32_t size, Pcm& out, std::string& error) {
    const int type = FileType(data, size);
    if (type == 13) return DecodeMp3(data, size, out, error);
    if (type == 16) return DecodeVorbis(data, size, out, error);
    if (type != 1 && type != 2) {
        error = "not a sound file";
        return false;
    }
    WaveInfo info;
    if (!ParseWave(data, size, info, error)) return false;
    out = Pcm();
    out.channels = info.channels;
    out.rate = info.rate;
    if (info.format == 17) return DecodeImaAdpcm(info, out.samples, error);
    const uint32_t count = info.frames * static_cast<uint32_t>(info.channels);
    out.samples.resize(count);
    // 8-bit wave samples are unsigned around 128: 0 becomes -32768 and 255 becomes 32512. 16-bit
    // ones are put together from their low and high bytes.
    for (uint32_t i = 0; i < count; ++i)
        out.samples[i] = info.bits == 8 ? static_cast<int16_t>((info.data[i] - 128) << 8)
                                        : static_cast<int16_t>(info.data[2 * i] | info.data[2 * i + 1] << 8);
    return true;
}

}  // namespace sound
}  // namespace platform
