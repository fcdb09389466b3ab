/*
 * Packs blocks into control words followed by literals and matches, and expands them again, while
 * the caller's state buffer carries history and hash table from one block to the next. A match
 * names a bucket and a slot instead of a distance, so the expander has to repeat the compressor's
 * table inserts. Blocks must therefore be expanded in the order they were compressed, against a
 * separate state. A block that fits is worked on inside the history; one that does not is worked
 * on where it lies and empties the history. Data that does not shrink is stored raw.
 */
#include "basekit/foundation/codecs/quicklz.h"
#include "basekit/foundation/formats/byteorder.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t kHistory = 100000;
// A bucket number takes 11 bits and a slot number 2; with 3 bits of length they fill the 16 bits
// of a match token exactly.
constexpr uint32_t kBuckets = 2048;
constexpr uint32_t kSlots = 4;
constexpr uint32_t kStateSize = 134832;
constexpr uint32_t kMinBody = 9;
constexpr uint32_t kMaxSize = 4294966896u;  // 2^32 - 400

// The state buffer: history length, hash table of 32-bit offsets (into the
// history, or into the block's own data when it is processed where it lies),
// bucket counters and the history. Offsets keep the layout within the
// published state size on 64-bit builds.
constexpr size_t kOffHistLen = 0;
constexpr size_t kOffTable = 4;
constexpr size_t kOffCounters = kOffTable + kBuckets * kSlots * 4;
// The table takes 2048 * 4 * 4 = 32768 bytes, so the counters start at 32772 and the history at
// 34820; it ends at 134820, within the 134832 bytes of the state.
constexpr size_t kOffHistory = kOffCounters + kBuckets;
static_assert(kOffHistory + kHistory <= kStateSize, "state layout exceeds the published size");



// Bit i of the result mixes bits i, i + 9 and i + 13 of w, so nothing above bit 23 counts. The
// bytes "abc" (w = 0x636261) give 0x0CB. The value is part of the block format, since match tokens
// store it.
uint32_t Hash(uint32_t w) { return (((w >> 4) ^ w) >> 9 ^ w) & 0x7FF; }

// Hash of three bytes (the fourth byte of the word does not reach the result).
uint32_t Hash3(const uint8_t* p) {
    uint32_t w = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
    return Hash(w);
}

// How far a and b agree, from byte 3 on (the first three are equal), up to max.
uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t max) {
    uint32_t len = 3;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    while (len + 8 <= max) {
        uint64_t x, y;
        std::memcpy(&x, a + len, 8);
        std::memcpy(&y, b + len, 8);
        // The lowest set bit of the difference lies in the first byte that differs: a difference
        // of 0x10000 has 16 trailing zeros, so two more bytes agree.
        if (x != y) return len + static_cast<uint32_t>(__builtin_ctzll(x ^ y)) / 8;
        len += 8;
    }
#endif
    while (len < max && a[len] == b[len]) ++len;
    return len;
}

// A view of the caller's buffer that owns nothing; whatever is set here lasts until the next
// block.
class State {
public:
    explicit State(char* raw) : raw_(reinterpret_cast<uint8_t*>(raw)) {}

    uint32_t HistoryLength() const { return LoadLE32(raw_ + kOffHistLen); }
    void SetHistoryLength(uint32_t n) { StoreLE32(raw_ + kOffHistLen, n); }
    uint8_t* History() { return raw_ + kOffHistory; }
    uint8_t Counter(uint32_t h) const { return raw_[kOffCounters + h]; }
    // Clearing the counters is enough to empty the table: a slot is read only when its number is
    // below the counter, so stale offsets stay out of reach.
    void ClearCounters() { std::memset(raw_ + kOffCounters, 0, kBuckets); }
    uint32_t Slot(uint32_t h, uint32_t slot) const { return LoadLE32(raw_ + kOffTable + (h * kSlots + slot) * 4); }

    // Puts position pos (with hash h) into the next slot of its bucket.
    void Insert(uint32_t h, uint32_t pos) {
        // The counter is one byte and wraps to 0 after 256 inserts, which hides the bucket's old
        // entries until new ones come in. As 256 is a multiple of 4, the slots still fill in turn,
        // the oldest being overwritten.
        uint8_t& c = raw_[kOffCounters + h];
        StoreLE32(raw_ + kOffTable + (h * kSlots + (c % kSlots)) * 4, pos);
        ++c;
    }

private:
    uint8_t* raw_;
};

// Writes the body for data[s .. s+n) of buf to out; 0 when the compressor
// gives up because the data does not shrink.
uint32_t CompressBody(const uint8_t* buf, uint32_t s, uint32_t n, uint8_t* out, State& st) {
    // Index of the last byte, signed so that L - 10 goes below zero for short data: with s = 0 and
    // n = 5 it is -6, and the main loop is skipped.
    const int64_t L = static_cast<int64_t>(s) + n - 1;
    uint8_t* w = out;
    // Four bytes are reserved ahead of the tokens they describe, because the flags are known only
    // once up to 31 tokens have been written.
    uint8_t* control = w;
    w += 4;
    uint32_t bits = 0;
    uint32_t tokens = 0;
    int64_t p = s;
    // The give-up test starts after three quarters of the data. With n = 1000 and 800 bytes done,
    // more than 800 - 25 = 775 bytes of output end the attempt.
    const int64_t giveUpFrom = static_cast<int64_t>(s) + 3 * static_cast<int64_t>(n / 4);

    auto flush = [&]() {
        // Bit 31 marks the end of the flags: the expander shifts the word right once per token,
        // and the value 1 tells it that all 31 are used.
        StoreLE32(control, bits | 0x80000000u);
        control = w;
        w += 4;
        bits = 0;
        tokens = 0;
    };

    while (p <= L - 10) {
        if (tokens == 31) {
            // Give up before the next control word is reserved: its 4 bytes
            // do not count against the data.
            if (p > giveUpFrom) {
                int64_t done = p - s;
                if (w - out > done - done / 32) return 0;
            }
            flush();
        }
        // Between 7 and 255 here, as p is at most L - 10. The length fits in one byte, and a match
        // ends at L - 4 at the latest, so the last bytes are literals.
        const uint32_t maxLen = static_cast<uint32_t>(L - p - 3 < 255 ? L - p - 3 : 255);
        const uint8_t* cur = buf + p;
        const uint32_t h = Hash3(cur);
        const uint8_t c = st.Counter(h);
        uint32_t best = 0;
        uint32_t bestSlot = 0;
        for (uint32_t slot = 0; slot < kSlots && slot < c; ++slot) {
            uint32_t pos = st.Slot(h, slot);
            // A match source starts at least three bytes back. The expander has not yet inserted
            // the two positions before p, as their three-byte hashes reach into bytes it does not
            // have, and it refuses nearer sources.
            if (static_cast<int64_t>(pos) >= p - 2) continue;
            const uint8_t* cand = buf + pos;
            if (cand[0] != cur[0] || cand[1] != cur[1] || cand[2] != cur[2]) continue;
            // A candidate can beat the best length only if it also agrees at the byte just past
            // it, so this one comparison saves most of the full ones.
            if (best != 0 && (best >= maxLen || cand[best] != cur[best])) continue;
            const uint32_t len = MatchLength(cand, cur, maxLen);
            if (len > best) {
                best = len;
                bestSlot = slot;
            }
        }
        // Inserted after the search, so a position never finds itself; the expander likewise reads
        // the slot before it inserts the match's start.
        st.Insert(h, static_cast<uint32_t>(p));
        if (best >= 3) {
            bits |= 1u << tokens;
            if (best <= 9) {
                // Slot in bits 0-1, length less 2 in bits 2-4, hash from bit 5: slot 1, length 5
                // and hash 0x0CB give 0x196D. Lengths 3 to 9 become 1 to 7, which leaves 0 to
                // announce the long form with its extra length byte.
                uint32_t v = bestSlot | (best - 2) << 2 | h << 5;
                *w++ = static_cast<uint8_t>(v);
                *w++ = static_cast<uint8_t>(v >> 8);
            } else {
                uint32_t v = bestSlot | h << 5;
                *w++ = static_cast<uint8_t>(v);
                *w++ = static_cast<uint8_t>(v >> 8);
                *w++ = static_cast<uint8_t>(best);
            }
            p += best;
        } else {
            *w++ = *cur;
            ++p;
        }
        ++tokens;
    }
    for (; p <= L; ++p) {
        if (tokens == 31) flush();
        // The tail is still inserted, up to L - 3, so that later blocks in the history can refer
        // to it. The expander stops at the same position.
        if (p <= L - 3) st.Insert(Hash3(buf + p), static_cast<uint32_t>(p));
        *w++ = buf[p];
        ++tokens;
    }
    StoreLE32(control, bits | 0x80000000u);
    // Padded to at least 9 bytes, the least the expander accepts: three literals take 4 + 3 = 7
    // bytes and get two zeros. A finished body thus never has the length 0, which means giving up.
    uint32_t length = static_cast<uint32_t>(w - out);
    while (length < kMinBody) out[length++] = 0;
    return length;
}

// Expands a body of bodyLen bytes into buf[s .. s+n). Positions are offsets
// into buf. False when the body is malformed.
bool ExpandBody(const uint8_t* body, uint32_t bodyLen, uint8_t* buf, uint32_t s, uint32_t n, State& st) {
    const uint8_t* in = body;
    const uint8_t* const end = body + bodyLen;
    const int64_t L = static_cast<int64_t>(s) + n - 1;
    int64_t out = s;
    int64_t lastInserted = static_cast<int64_t>(s) - 1;
    // The value 1 stands for "no flags left", so the first pass loads a control word.
    uint32_t control = 1;

    auto insertUpTo = [&](int64_t upTo) {
        while (lastInserted < upTo) {
            ++lastInserted;
            // Hashing reads three bytes from the position, so callers pass only positions whose
            // three bytes are already final.
            st.Insert(Hash3(buf + lastInserted), static_cast<uint32_t>(lastInserted));
        }
    };
    auto loadControl = [&]() -> bool {
        if (end - in < 4) return false;
        control = LoadLE32(in);
        in += 4;
        // A word without its end mark would run out of step after 31 tokens, so it counts as
        // malformed.
        return (control & 0x80000000u) != 0;
    };

    while (out <= L) {
        if (control == 1 && !loadControl()) return false;
        if (control & 1) {
            if (end - in < 2) return false;
            uint32_t v = static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8;
            in += 2;
            uint32_t slot = v & 3;
            uint32_t h = v >> 5;
            uint32_t len = (v >> 2) & 7;
            if (len == 0) {
                if (in >= end) return false;
                len = *in++;
                // Lengths below 10 have the short form, and the compressor never writes them this
                // way.
                if (len < 10) return false;
            } else {
                len += 2;
            }
            // The slot has not been filled since the counters were last cleared, so its offset
            // means nothing.
            if (slot >= st.Counter(h)) return false;
            int64_t pos = st.Slot(h, slot);
            if (pos < 0 || pos > out - 3 || out + len - 1 > L) return false;
            uint8_t* to = buf + out;
            const uint8_t* from = buf + pos;
            if (out - pos >= 8 && out + len + 8 <= L + 1) {
                // Eight bytes at a time: each word reads only bytes already
                // final, and the last may run on into bytes still to come.
                for (uint32_t i = 0; i < len; i += 8) std::memcpy(to + i, from + i, 8);
            } else {
                // Close matches overlap their own output: byte after byte.
                for (uint32_t i = 0; i < len; ++i) to[i] = from[i];
            }
            // Runs after the copy because the hash at out needs the match's first bytes. Only the
            // start of a match is inserted; moving lastInserted to its end skips the inside, just
            // as the compressor jumps over it.
            insertUpTo(out);
            out += len;
            lastInserted = out - 1;
            control >>= 1;
        } else if (out >= L - 10) {
            // Tail: literals only; control words are skipped unread.
            while (out <= L) {
                if (control == 1) {
                    if (end - in < 4) return false;
                    // The end mark is put in rather than demanded here, so the test for 1 still
                    // finds the end of the word.
                    control = LoadLE32(in) | 0x80000000u;
                    in += 4;
                }
                if (in >= end) return false;
                buf[out++] = *in++;
                control >>= 1;
            }
            insertUpTo(L - 3);
        } else {
            if (in >= end) return false;
            buf[out++] = *in++;
            control >>= 1;
            // Lags two bytes behind the output, since the hash of a position needs the two bytes
            // after it.
            insertUpTo(out - 3);
        }
    }
    return true;
}

struct Header {
    bool compressed;
    uint32_t headerLen;
    uint32_t blockLen;
    uint32_t dataLen;
};

// Reads 3 bytes, or 9 when bit 1 of the first is set; the caller makes sure that they are there.
Header ReadHeader(const uint8_t* b) {
    Header h;
    h.compressed = (b[0] & 1) != 0;
    if (b[0] & 2) {
        h.headerLen = 9;
        h.blockLen = LoadLE32(b + 1);
        h.dataLen = LoadLE32(b + 5);
    } else {
        h.headerLen = 3;
        h.blockLen = b[1];
        h.dataLen = b[2];
    }
    return h;
}

} // namespace

extern "C" {

int qlz_get_setting(int setting) {
    switch (setting) {
    case 0: return 2;
    case 1: return static_cast<int>(kStateSize);
    case 2: return static_cast<int>(kStateSize);
    case 3: return static_cast<int>(kHistory);
    case 6: return 0;
    case 7: return 1;
    case 8: return 4;
    case 9: return 0;
    default: return -1;
    }
}

unsigned int qlz_size_compressed(const char* block) {
    return ReadHeader(reinterpret_cast<const uint8_t*>(block)).blockLen;
}

unsigned int qlz_size_decompressed(const char* block) {
    return ReadHeader(reinterpret_cast<const uint8_t*>(block)).dataLen;
}

unsigned int qlz_compress(const void* source, char* destination, unsigned int size, char* state) {
    // The upper limit leaves room for 400 bytes of overhead before a 32-bit block length would
    // overflow.
    if (size == 0 || size >= kMaxSize) return 0;
    State st(state);
    const uint8_t* src = static_cast<const uint8_t*>(source);
    uint8_t* dst = reinterpret_cast<uint8_t*>(destination);
    // The short header keeps both lengths in one byte each. At worst 215 literals need 7 control
    // words: 3 + 28 + 215 = 246, which still fits.
    const uint32_t headerLen = size < 216 ? 3 : 9;
    uint8_t* body = dst + headerLen;
    uint32_t bodyLen;
    const uint32_t hist = st.HistoryLength();

    if (static_cast<uint64_t>(hist) + size <= kHistory) {
        uint8_t* copy = st.History() + hist;
        std::memmove(copy, src, size);
        bodyLen = CompressBody(st.History(), hist, size, body, st);
        // Giving up leaves some positions inserted, which the expander cannot repeat from a raw
        // block. Both sides clear the counters instead; the bytes themselves stay in both
        // histories.
        if (bodyLen == 0) st.ClearCounters();
        st.SetHistoryLength(hist + size);
    } else {
        // Offsets now count from the block's own start, not from the history's, so the table is
        // emptied before and after to keep the two kinds apart.
        st.ClearCounters();
        bodyLen = CompressBody(src, 0, size, body, st);
        st.ClearCounters();
        st.SetHistoryLength(0);
    }
    const bool compressed = bodyLen != 0;
    if (!compressed) {
        std::memcpy(body, src, size);
        bodyLen = size;
    }
    const uint32_t blockLen = headerLen + bodyLen;
    dst[0] = static_cast<uint8_t>(0x58 | (headerLen == 9 ? 2 : 0) | (compressed ? 1 : 0));
    if (headerLen == 9) {
        StoreLE32(dst + 1, blockLen);
        StoreLE32(dst + 5, size);
    } else {
        dst[1] = static_cast<uint8_t>(blockLen);
        dst[2] = static_cast<uint8_t>(size);
    }
    return blockLen;
}

unsigned int qlz_decompress(const char* block, void* destination, char* state) {
    Header h = ReadHeader(reinterpret_cast<const uint8_t*>(block));
    // The header's own sizes serve as the limits, so the whole block must be in memory and the
    // destination must hold the length it states.
    return qlz_decompress_bounded(block, h.blockLen, destination, h.dataLen, state);
}

} // extern "C"

unsigned int qlz_decompress_bounded(const char* block, size_t available, void* destination, size_t capacity,
                                    char* state) {
    if (!block || available < 3) return 0;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(block);
    // Tested before ReadHeader, which would read all 9 bytes of the long form.
    if ((b[0] & 2) && available < 9) return 0;
    const Header h = ReadHeader(b);
    if (h.dataLen == 0 || h.blockLen > available || h.dataLen > capacity || h.blockLen < h.headerLen) return 0;
    const uint32_t bodyLen = h.blockLen - h.headerLen;
    if (h.compressed ? bodyLen < kMinBody : bodyLen != h.dataLen) return 0;
    if (h.dataLen >= kMaxSize) return 0;

    State st(state);
    const uint8_t* body = b + h.headerLen;
    uint8_t* dst = static_cast<uint8_t*>(destination);
    const uint32_t hist = st.HistoryLength();
    bool ok = true;
    if (hist > kHistory) {
        ok = false;  // not a state this code wrote
    } else if (static_cast<uint64_t>(hist) + h.dataLen <= kHistory) {
        uint8_t* at = st.History() + hist;
        if (h.compressed) {
            // Expanded inside the history first, so that matches can reach back into earlier
            // blocks, and copied out only when the whole body was good.
            ok = ExpandBody(body, bodyLen, st.History(), hist, h.dataLen, st);
        } else {
            std::memcpy(at, body, h.dataLen);
            st.ClearCounters();
        }
        if (ok) {
            std::memcpy(dst, at, h.dataLen);
            st.SetHistoryLength(hist + h.dataLen);
        }
    } else {
        if (h.compressed) {
            st.ClearCounters();
            ok = ExpandBody(body, bodyLen, dst, 0, h.dataLen, st);
        } else {
            std::memcpy(dst, body, h.dataLen);
        }
        st.SetHistoryLength(0);
        st.ClearCounters();
    }
    if (!ok) {
        // The stream cannot go on in step with its peer: start over.
        st.SetHistoryLength(0);
        st.ClearCounters();
        return 0;
    }
    return h.dataLen;
}
