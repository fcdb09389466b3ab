/*
 * Reads and writes RIFF WAVE images in memory. FindChunks checks the container and locates the
 * format and sample chunks, and ParseWave validates them into a WaveInfo whose data pointer refers
 * into the image, so the image must outlive it. DecodeImaAdpcm expands such a description block by
 * block into 16-bit samples, while MakeWaveImage goes the other way and wraps 16-bit samples in a
 * plain PCM header. Numbers are assembled byte by byte, so neither alignment nor the byte order of
 * the machine matters.
 */
#include "platform/sound/wave.h"

#include <cstring>

#include "platform/soundmem.h"

namespace platform {
namespace sound {
namespace {

// The top byte is widened to unsigned first, since shifting it as an int could run into the sign
// bit.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Walks the chunks of a RIFF WAVE image; every chunk must lie inside it.
bool FindChunks(const uint8_t* image, uint32_t size, const uint8_t*& fmt, uint32_t& fmtLen, const uint8_t*& data,
                uint32_t& dataLen, std::string& error) {
    if (!image || size < 12 || std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0) {
        error = "not a RIFF WAVE file";
        return false;
    }
    // Summed in 64 bits, so a huge stored size cannot wrap round and pass the check. Bytes after
    // riffEnd are ignored.
    const uint64_t riffEnd = 8ull + Le32(image + 4);
    if (riffEnd > size) {
        error = "RIFF size beyond the end of the file";
        return false;
    }
    fmt = data = nullptr;
    fmtLen = dataLen = 0;
    uint64_t pos = 12;
    while (pos + 8 <= riffEnd) {
        const uint32_t len = Le32(image + pos + 4);
        if (pos + 8 + len > riffEnd) {
            error = "chunk size beyond the end of the file";
            return false;
        }
        // The first chunk of each kind counts; later ones and unknown kinds are skipped.
        if (!fmt && std::memcmp(image + pos, "fmt ", 4) == 0) {
            fmt = image + pos + 8;
            fmtLen = len;
        } else if (!data && std::memcmp(image + pos, "data", 4) == 0) {
            data = image + pos + 8;
            dataLen = len;
        }
        // Chunks start at even offsets, so an odd length is followed by a pad byte: one of 5 bytes
        // at 12 puts the next at 12 + 8 + 5 + 1 = 26.
        pos += 8ull + len + (len & 1);
    }
    // The 16 bytes required here cover every format field that the callers read.
    if (!fmt || fmtLen < 16 || !data) {
        error = "wave file without format or data";
        return false;
    }
    return true;
}

const int kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
const int kStepTable[89] = {7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
                            25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
                            88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
                            307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
                            1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
                            3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
                            12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Decoder state of one channel: the last sample and the position in the step table. Both carry
// over from nibble to nibble, so the nibbles must be fed in order.
struct AdpcmChannel {
    int predictor = 0;
    int index = 0;
    int16_t Next(int nibble) {
        const int step = kStepTable[index];
        // The low three bits add parts of the step and bit 3 is the sign. At index 0 the step is
        // 7, so nibble 7 gives 0 + 1 + 3 + 7 = 11, and the index then moves up to 8.
        int diff = step >> 3;
        if (nibble & 1) diff += step >> 2;
        if (nibble & 2) diff += step >> 1;
        if (nibble & 4) diff += step;
        predictor += (nibble & 8) ? -diff : diff;
        if (predictor > 32767) predictor = 32767;
        if (predictor < -32768) predictor = -32768;
        index += kIndexTable[nibble];
        // Kept within 0 to 88, the bounds of the step table, as the next call uses it unchecked.
        if (index < 0) index = 0;
        if (index > 88) index = 88;
        return static_cast<int16_t>(predictor);
    }
};

} // namespace

// Answers for any well-formed file, including formats that ParseWave refuses; -1 means the chunks
// could not be found.
int WaveFormatTag(const uint8_t* image, uint32_t size) {
    const uint8_t *fmt, *data;
    uint32_t fmtLen, dataLen;
    std::string error;
    if (!FindChunks(image, size, fmt, fmtLen, data, dataLen, error)) return -1;
    return Le16(fmt);
}

uint32_t AdpcmFramesPerBlock(uint32_t blockAlign, int channels) {
    const uint32_t header = 4u * static_cast<uint32_t>(channels);
    // Past the header, the block must hold whole groups of 4 bytes per channel. DecodeImaAdpcm
    // relies on this to stay inside both the block and its output.
    if (channels < 1 || channels > 2 || blockAlign <= header || (blockAlign - header) % header != 0) return 0;
    // Two samples per byte, plus the one in the header: a mono block of 256 bytes gives 252 * 2 +
    // 1 = 505 frames, and so does a stereo block of 512.
    return (blockAlign - header) * 2 / static_cast<uint32_t>(channels) + 1;
}

bool ParseWave(const uint8_t* image, uint32_t size, WaveInfo& info, std::string& error) {
    const uint8_t *fmt, *data;
    uint32_t fmtLen, dataLen;
    if (!FindChunks(image, size, fmt, fmtLen, data, dataLen, error)) return false;
    info = WaveInfo();
    info.format = Le16(fmt);
    info.channels = Le16(fmt + 2);
    info.rate = Le32(fmt + 4);
    info.blockAlign = Le16(fmt + 12);
    info.bits = Le16(fmt + 14);
    info.data = data;
    info.dataLen = dataLen;
    if (info.channels < 1 || info.channels > 2) {
        error = "only 1 or 2 channels are supported";
        return false;
    }
    if (info.rate < kMinRate || info.rate > kMaxRate) {
        error = "rate outside 4000 to 192000 Hz";
        return false;
    }
    if (info.format == 1) {
        if (info.bits != 8 && info.bits != 16) {
            error = "only 8 or 16 bits PCM are supported";
            return false;
        }
        // Worked out from channels and bits instead of taken from the file, so it cannot be zero
        // in the division below. A partial frame at the end is dropped.
        info.blockAlign = static_cast<uint32_t>(info.channels * info.bits / 8);
        info.frames = dataLen / info.blockAlign;
        return true;
    }
    if (info.format == 17) {
        const uint32_t perBlock = AdpcmFramesPerBlock(info.blockAlign, info.channels);
        if (info.bits != 4 || perBlock == 0 || info.blockAlign > 65536) {
            error = "bad IMA ADPCM block size";
            return false;
        }
        // Only whole blocks count, and the product is 64-bit so that the size limit is tested
        // before narrowing.
        const uint64_t frames = static_cast<uint64_t>(dataLen / info.blockAlign) * perBlock;
        if (frames * 2 * static_cast<unsigned>(info.channels) > kMaxPcmBytes) {
            error = "decoded sound too large";
            return false;
        }
        info.frames = static_cast<uint32_t>(frames);
        return true;
    }
    error = "unsupported wave format";
    return false;
}

bool DecodeImaAdpcm(const WaveInfo& info, std::vector<int16_t>& pcm, std::string& error) {
    const int ch = info.channels;
    const uint32_t perBlock = AdpcmFramesPerBlock(info.blockAlign, ch);
    // A nonzero perBlock also means a nonzero blockAlign, which the division below needs.
    if (info.format != 17 || perBlock == 0) {
        error = "not an IMA ADPCM wave";
        return false;
    }
    const uint32_t blocks = info.dataLen / info.blockAlign;
    pcm.assign(static_cast<size_t>(blocks) * perBlock * ch, 0);
    for (uint32_t b = 0; b < blocks; ++b) {
        const uint8_t* p = info.data + static_cast<size_t>(b) * info.blockAlign;
        int16_t* out = pcm.data() + static_cast<size_t>(b) * perBlock * ch;
        // Fresh for each block: the block header restores the state, so no block depends on the
        // one before.
        AdpcmChannel state[2];
        for (int c = 0; c < ch; ++c) {
            // The header holds 4 bytes per channel, a signed 16-bit sample and then the step
            // index. That sample is itself the block's first frame, which is why the loop below
            // starts at frame 1.
            state[c].predictor = static_cast<int16_t>(Le16(p + 4 * c));
            state[c].index = p[4 * c + 2] > 88 ? 88 : p[4 * c + 2];
            out[c] = static_cast<int16_t>(state[c].predictor);
        }
        p += 4 * ch;
        // Groups of 4 bytes (8 samples) per channel, channels in turn.
        for (uint32_t frame = 1; frame < perBlock; frame += 8) {
            for (int c = 0; c < ch; ++c) {
                for (int i = 0; i < 8; ++i) {
                    // The low half of a byte comes first: 0x4F yields 15 and then 4.
                    const int nibble = (p[i / 2] >> ((i & 1) * 4)) & 15;
                    out[static_cast<size_t>(frame + i) * ch + c] = state[c].Next(nibble);
                }
                p += 4;
            }
        }
    }
    return true;
}

// Returns a block from AIL_mem_alloc_lock that the caller owns, or null when the sound is too
// large or memory runs out. size is optional and is written only on success.
void* MakeWaveImage(const int16_t* pcm, uint32_t frames, int channels, uint32_t rate, uint32_t* size) {
    const uint64_t bytes = static_cast<uint64_t>(frames) * channels * 2;
    if (bytes > kMaxPcmBytes) return nullptr;
    const uint32_t total = static_cast<uint32_t>(44 + bytes);
    uint8_t* img = static_cast<uint8_t*>(AIL_mem_alloc_lock(total));
    if (!img) return nullptr;
    std::memcpy(img, "RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 100 stereo frames take 400 bytes, so the
    // total is 444 and this field 436.
    Put32(img + 4, total - 8);
    std::memcpy(img + 8, "WAVEfmt ", 8);
    Put32(img + 16, 16);
    Put16(img + 20, 1);
    Put16(img + 22, static_cast<uint16_t>(channels));
    Put32(img + 24, rate);
    Put32(img + 28, rate * static_cast<uint32_t>(channels) * 2);
    Put16(img + 32, static_cast<uint16_t>(channels * 2));
    Put16(img + 34, 16);
    std::memcpy(img + 36, "data", 4);
    Put32(img + 40, static_cast<uint32_t>(bytes));
    for (uint64_t i = 0; i < bytes / 2; ++i) Put16(img + 44 + 2 * i, static_cast<uint16_t>(pcm[i]));
    if (size) *size = total;
    return img;
}

} // namespace sound
} // namespace platform
