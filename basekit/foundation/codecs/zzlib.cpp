#include "basekit/foundation/codecs/zzlib.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <divsufsort.h>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "basekit/foundation/codecs/zzcoder.h"
#include "basekit/foundation/formats/byteorder.h"
#include "basekit/foundation/logging/log.h"
#include "platform/hugepages.h"
#include "platform/systemlib.h"

namespace {

ZR_MODULE_LOG(Logger, "foundation.zzlib")

std::atomic<ZzAllocHook> g_alloc{nullptr};
std::atomic<ZzReallocHook> g_realloc{nullptr};
std::atomic<ZzFreeHook> g_free{nullptr};

thread_local long t_lastError = ZZ_ERROR_NONE;

long Fail(long error) {
    t_lastError = error;
    return -1;
}

long Damaged(const char* what) {
    Logger().Error("ZzUnCompressBufferBlock: damaged block: %s", what);
    return Fail(ZZ_ERROR_DAMAGED);
}

// Block layout.
constexpr size_t kFlagsOffset = 8;
constexpr size_t kStoredHeader = 14;
constexpr size_t kCodedHeader = 31;  // without the two streams
constexpr size_t kSecondaryOffset = 27;
constexpr size_t kStoredUpTo = 64;
constexpr size_t kExtraBytes = 32;

// Blocks with at least this many escaped indices decode their two streams
// at the same time.
constexpr size_t kConcurrentSecondaryFrom = 16384;

constexpr unsigned kFlagRle = 0x0001;
constexpr unsigned kFlagWords = 0x0080;
constexpr unsigned kFlagLastByte = 0x0100;
constexpr unsigned kFlagStored = 0x8000;
constexpr unsigned kModeShift = 1;
constexpr unsigned kKindShift = 4;
enum Mode : unsigned { kModeNone = 0, kModeText = 1, kModeMedia = 2, kModeReversed = 3, kModeCalls = 4 };
constexpr unsigned kKindRecords = 6;

constexpr size_t kRecordStart = 2320;
constexpr size_t kRecordSize = 13;

// A word read in the machine's order as the little-endian word of its bytes.
uint64_t LittleEndianWord(uint64_t word) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_bswap64(word);
#else
    return word;
#endif
}

void Put16(uint8_t* p, unsigned v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Working blocks of finished calls, kept for the next ones while a keeper
// (ZzKeepWorkMemory) lives: a fresh block's pages are each faulted in and
// cleared by the kernel, which costs a large share of unpacking many files.
// Each block goes back through the free hook it came with; when the last
// keeper ends, the kept blocks are freed.
class WorkCache {
public:
    static WorkCache& Get() {
        static WorkCache* cache = new WorkCache;  // outlives every caller
        return *cache;
    }

    void Keep() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++keepers_;
    }
    void Release() {
        std::vector<Block> gone;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (--keepers_ > 0) return;
            gone.swap(blocks_);
            bytes_ = 0;
        }
        for (const Block& block : gone) block.release(block.memory);
    }
    // The smallest kept block of size to twice size bytes from the same
    // hooks (a small request leaves the large blocks to the large ones);
    // null when none.
    void* Take(size_t size, ZzFreeHook release) {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t best = blocks_.size();
        for (size_t k = 0; k < blocks_.size(); ++k) {
            if (blocks_[k].size >= size && blocks_[k].size / 2 <= size && blocks_[k].release == release &&
                (best == blocks_.size() || blocks_[k].size < blocks_[best].size)) {
                best = k;
            }
        }
        if (best == blocks_.size()) return nullptr;
        void* memory = blocks_[best].memory;
        bytes_ -= blocks_[best].size;
        blocks_[best] = blocks_.back();
        blocks_.pop_back();
        return memory;
    }
    // Keeps the block when a keeper lives and the cache has room; false
    // when the caller is to free it.
    bool Give(void* memory, size_t size, ZzFreeHook release) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (keepers_ == 0 || bytes_ + size > kMaxBytes) return false;
        try {
            blocks_.push_back(Block{memory, size, release});
        } catch (const std::bad_alloc&) {
            return false;
        }
        bytes_ += size;
        return true;
    }

private:
    struct Block {
        void* memory;
        size_t size;
        ZzFreeHook release;
    };
    // Enough for the working blocks of a few large files unpacked at once.
    static constexpr size_t kMaxBytes = size_t{96} << 20;
    std::mutex mutex_;
    std::vector<Block> blocks_;
    size_t bytes_ = 0;
    int keepers_ = 0;
};

// Memory of one call, taken from the hooks (or the cache of working
// blocks) and given back on return.
class Work {
public:
    Work() : alloc_(g_alloc.load()), free_(g_free.load()) {}
    ~Work() {
        for (int k = 0; k < kMaxBlocks; ++k) {
            if (!blocks_[k] || !free_) continue;
            if (sizes_[k] < kCachedFrom || !WorkCache::Get().Give(blocks_[k], sizes_[k], free_)) free_(blocks_[k]);
        }
    }
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;

    uint8_t* Bytes(size_t size) { return static_cast<uint8_t*>(Get(size)); }
    uint32_t* Words(size_t count) { return static_cast<uint32_t*>(Get(count * sizeof(uint32_t))); }

private:
    void* Get(size_t size) {
        if (!alloc_ || size > 0xFFFFFFFFul) return nullptr;
        size = std::max<size_t>(size, 1);
        for (int k = 0; k < kMaxBlocks; ++k) {
            if (blocks_[k]) continue;
            void* block = free_ && size >= kCachedFrom ? WorkCache::Get().Take(size, free_) : nullptr;
            if (!block) {
                block = alloc_(static_cast<unsigned long>(size));
                // Large blocks are read in random order: fewer, larger pages
                // save most of the address translation misses.
                if (block && size >= kHugePagesFrom) platform::PreferHugePages(block, size);
            }
            blocks_[k] = block;
            sizes_[k] = size;
            return block;
        }
        return nullptr;
    }
    static constexpr size_t kHugePagesFrom = size_t{4} << 20;
    // Smaller blocks come from the heap's own free lists cheaply.
    static constexpr size_t kCachedFrom = size_t{256} << 10;
    static constexpr int kMaxBlocks = 4;
    ZzAllocHook alloc_;
    ZzFreeHook free_;
    void* blocks_[kMaxBlocks] = {};
    size_t sizes_[kMaxBlocks] = {};
};

// ---- text filter table ---------------------------------------------------

struct TextTables {
    uint8_t toText[256];  // byte in the block -> byte of the text
    uint8_t toBlock[256];
    TextTables() {
        for (int i = 0; i < 256; ++i) toText[i] = uint8_t(i);
        static const uint8_t pairs[][2] = {{10, 32}, {30, 96}, {31, 10}, {32, 31}, {35, 45}, {36, 59},
                                           {37, 58}, {38, 63}, {44, 35}, {45, 44}, {58, 37}, {59, 36},
                                           {61, 62}, {62, 61}, {63, 38}, {96, 30}};
        for (const auto& p : pairs) toText[p[0]] = p[1];
        static const char letters[] = "EIOUBCDGFHRLSMNPQJKTWV";  // for B..W
        for (int i = 0; i < 22; ++i) {
            toText['B' + i] = uint8_t(letters[i]);
            toText['b' + i] = uint8_t(letters[i] + 32);
        }
        for (int i = 123; i <= 129; ++i) toText[i] = uint8_t(i + 126);
        for (int i = 130; i <= 255; ++i) toText[i] = uint8_t(i - 7);
        for (int i = 0; i < 256; ++i) toBlock[toText[i]] = uint8_t(i);
    }
};
const TextTables& Tables() {
    static const TextTables t;
    return t;
}

bool IsUpper(uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(uint8_t c) { return c >= 'a' && c <= 'z'; }

struct WordCode {
    uint8_t code;
    uint8_t length;
    uint8_t seq[3];
};
constexpr WordCode kWords[] = {{129, 3, {0x75, 0x6B, 0x62}}, {128, 3, {0x79, 0x64, 0x65}}, {126, 3, {0x61, 0x70, 0x68}},
                               {127, 3, {0x6A, 0x64, 0x6C}}, {125, 3, {0x6B, 0x61, 0x77}}, {123, 2, {0x76, 0x61, 0}},
                               {124, 2, {0x63, 0x6E, 0}}};

// ---- filters, forward ----------------------------------------------------

struct Analysis {
    size_t histogram[256] = {};
    size_t longestRun = 0;
    size_t hePairs = 0;
    size_t calls = 0;
    size_t callsBeforeZero = 0;
};

void Analyse(const uint8_t* d, size_t n, Analysis& a) {
    size_t run = 0;
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = d[i];
        ++a.histogram[c];
        run = (i > 0 && d[i - 1] == c) ? run + 1 : 1;
        a.longestRun = std::max(a.longestRun, run);
        if (c == 'h' && i + 1 < n && d[i + 1] == 'e') ++a.hePairs;
        if (c == 0xE8) {
            ++a.calls;
            if (i + 4 < n && d[i + 4] == 0) ++a.callsBeforeZero;
        }
    }
}

void RecordEncode(const uint8_t* d, size_t n, uint8_t* out) {
    std::memcpy(out, d, kRecordStart);
    size_t o = kRecordStart;
    for (size_t col = 0; col < kRecordSize; ++col) {
        for (size_t pos = kRecordStart + col; pos < n; pos += kRecordSize)
            out[o++] = uint8_t(d[pos] - d[pos - kRecordSize]);
    }
}

// Counts equal bytes in a row as both directions of the run-length filter
// see them: the byte before the data counts as a 0, and counting starts
// afresh after a run.
class RunCounter {
public:
    // True when c completes eight equal bytes in a row.
    bool Add(uint8_t c) {
        if (c == prev_) {
            ++seen_;
        } else {
            prev_ = c;
            seen_ = 1;
        }
        if (seen_ < 8) return false;
        prev_ = -1;
        seen_ = 0;
        return true;
    }

private:
    int prev_ = 0;
    unsigned seen_ = 1;
};

size_t RleEncode(const uint8_t* in, size_t n, uint8_t* out) {
    size_t o = 0, i = 0;
    RunCounter counter;
    while (i < n) {
        uint8_t c = in[i++];
        out[o++] = c;
        if (counter.Add(c)) {
            size_t k = 0;
            while (i < n && in[i] == c) {
                ++k;
                ++i;
            }
            for (; k != 0; k >>= 1) out[o++] = uint8_t(c + (k & 1));
            if (i == n || in[i] == uint8_t(c + 1) || in[i] == uint8_t(c + 2)) out[o++] = uint8_t(c + 2);
        }
    }
    return o;
}

void CallAddresses(uint8_t* d, size_t n, bool encode) {
    if (n < 7) return;
    for (size_t i = 0; i < n - 6;) {
        if (d[i] == 0xE8) {
            uint32_t v = LoadLE32(d + i + 1);
            StoreLE32(d + i + 1, encode ? v + uint32_t(i) : v - uint32_t(i));
            i += 5;
        } else {
            ++i;
        }
    }
}

size_t TextEncode(const uint8_t* in, size_t n, uint8_t* out) {
    const TextTables& t = Tables();
    size_t o = 0;
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = in[i];
        if (IsUpper(c) || c == 30) {
            out[o++] = t.toBlock[30];
            out[o++] = t.toBlock[uint8_t(c + 32)];
        } else {
            out[o++] = t.toBlock[c];
        }
        if (c == 10 && i + 1 < n && (IsLower(in[i + 1]) || in[i + 1] == ' ')) out[o++] = 10;
    }
    return o;
}

size_t WordEncode(const uint8_t* in, size_t n, uint8_t* out) {
    size_t o = 0, i = 0;
    while (n - i >= 4) {
        const WordCode* hit = nullptr;
        for (const WordCode& w : kWords) {
            if (std::memcmp(in + i, w.seq, w.length) == 0) {
                hit = &w;
                break;
            }
        }
        if (hit) {
            out[o++] = hit->code;
            i += hit->length;
        } else {
            out[o++] = in[i++];
        }
    }
    while (i < n) out[o++] = in[i++];
    return o;
}

// Only compression sorts: the sorter's library is opened with the first block.
#define SUFFIX_SORT_FUNCTIONS(X) X(divbwt)
PLATFORM_SYSTEM_LIBRARY(SuffixSortLibrary, "libdivsufsort.so.3", SUFFIX_SORT_FUNCTIONS)

// Replaces data[0 ..n) by its block-sorted form: the byte before each
// suffix, with the suffixes sorted as if the data were followed by bytes
// 0xFF, so that a suffix that ends sorts after the longer ones with the same
// beginning. The library sorts an ended suffix first; on the complemented
// bytes with its order read backwards the two rules agree. It writes the
// bytes of its own order except the one before the whole data, which is the
// primary rank (counted from its end), and starts with the byte before the
// empty suffix: data[n - 1], which is what the primary rank takes.
bool BlockSort(uint8_t* data, size_t n, uint8_t* scratch, int32_t* sa, uint32_t& primary) {
    const SuffixSortLibrary* sorter = SuffixSortLibrary::Get();
    if (!sorter) {
        Logger().Error("ZZ: cannot load the block sorter: %s", SuffixSortLibrary::Error().c_str());
        return false;
    }
    for (size_t i = 0; i < n; ++i) scratch[i] = uint8_t(~data[i]);
    const saidx_t index = sorter->divbwt(scratch, scratch, sa, static_cast<saidx_t>(n));
    if (index < 1 || static_cast<size_t>(index) > n) return false;
    const size_t cut = static_cast<size_t>(index);
    // Ours: the library's bytes [cut, n) backwards, its first byte, then
    // [1, cut) backwards; all complemented back.
    uint8_t* out = data;
    for (size_t j = n; j-- > cut;) *out++ = uint8_t(~scratch[j]);
    *out++ = uint8_t(~scratch[0]);
    for (size_t j = cut; j-- > 1;) *out++ = uint8_t(~scratch[j]);
    primary = static_cast<uint32_t>(n - cut);
    return true;
}

// The move-to-front list, padded so that the 32 bytes after any place can
// be read and written back whole.
constexpr unsigned kListSize = 256 + 32;

// The list update shared by both directions of the move-to-front variant:
// the byte at index goes to place 1 (places 1 to index - 1 move one place
// on), or, at index 1 after a non-zero index, to place 0.
inline void MoveToFront(uint8_t* list, unsigned index, unsigned previous) {
    const uint8_t c = list[index];
    if (index >= 2) {
#if defined(__SSE2__)
        // Sixteen places at a time from the top. The first 32 are moved
        // whatever the index (most are smaller), and the 32 bytes after the
        // index are read before and put back after.
        const auto load = [list](unsigned at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(list + at)); };
        const auto store = [list](unsigned at, __m128i v) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(list + at), v);
        };
        const __m128i first = load(1), second = load(17);
        const __m128i after = load(index + 1), further = load(index + 17);
        if (index > 33) {
            for (unsigned j = (index - 2) & ~15u; j >= 32; j -= 16) store(2 + j, load(1 + j));
        }
        store(18, second);
        store(2, first);
        store(index + 1, after);
        store(index + 17, further);
#else
        std::memmove(list + 2, list + 1, index - 1);
#endif
        list[1] = c;
    } else if (index == 1 && previous != 0) {
        list[1] = list[0];
        list[0] = c;
    }
}

void InitList(uint8_t* list) {
    for (int i = 0; i < 256; ++i) list[i] = uint8_t(i);
    std::memset(list + 256, 0, kListSize - 256);
}

// Finds c in list and moves it to the front as MoveToFront does; returns
// its index. Sixteen places at a time: every group before the one holding c
// is stored one place further on as it is searched, then the group holding
// c takes the last byte of the one before and keeps its bytes after c.
inline unsigned FindAndMoveToFront(uint8_t* list, uint8_t c, unsigned previous) {
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi8(static_cast<char>(c));
    __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(list));
    unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(group, needle)));
    if (hits != 0) {
        const unsigned index = static_cast<unsigned>(__builtin_ctz(hits));
        MoveToFront(list, index, previous);
        return index;
    }
    unsigned at = 16;
    for (;;) {
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(list + at));
        hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(next, needle)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(list + at - 15), group);
        if (hits != 0) {
            const unsigned place = static_cast<unsigned>(__builtin_ctz(hits));
            const __m128i shifted = _mm_or_si128(_mm_slli_si128(next, 1), _mm_srli_si128(group, 15));
            const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
            const __m128i moved = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(place + 1)), lanes);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(list + at),
                             _mm_or_si128(_mm_and_si128(moved, shifted), _mm_andnot_si128(moved, next)));
            list[1] = c;  // list[0] stayed; the old list[0] went to list[1]
            return at + place;
        }
        group = next;
        at += 16;
    }
#else
    const unsigned index = static_cast<unsigned>(static_cast<const uint8_t*>(std::memchr(list, c, 256)) - list);
    MoveToFront(list, index, previous);
    return index;
#endif
}

// Move-to-front indices of the block: indices 0 and 1 go to primary as
// they are; a larger index goes there as 2, and index - 2 goes to the next
// place of secondary. Returns the largest index (at least 1).
unsigned MtfEncode(const uint8_t* in, size_t n, uint8_t* primary, uint8_t* secondary, size_t& escaped) {
    uint8_t list[kListSize];
    InitList(list);
    unsigned previous = 0, largest = 1;
    size_t e = 0;
    for (size_t i = 0; i < n; ++i) {
        const unsigned index = FindAndMoveToFront(list, in[i], previous);
        largest = std::max(largest, index);
        primary[i] = uint8_t(std::min(index, 2u));
        secondary[e] = uint8_t(index - 2);  // kept only when the index is 2 or more
        e += index >= 2 ? 1 : 0;
        previous = index;
    }
    escaped = e;
    return largest;
}

// Replaces the primary symbols in d by the bytes they stand for: 0 and 1
// are the indices, each 2 takes the next of the escaped values (the index
// less 2). Counts the bytes of each value. False when the symbols do not
// use exactly the escaped values, or an index leaves the list. Either
// stream may still be being decoded: its symbols are taken as they come.
bool MtfDecode(uint8_t* d, size_t n, zz::Decoded& symbols, const uint8_t* escapedValues, size_t escaped,
               zz::Decoded& values, uint32_t* count) {
    uint8_t list[kListSize];
    InitList(list);
    unsigned previous = 0;
    size_t next = 0, known = 0;
    for (size_t i = 0; i < n;) {
        const size_t end = symbols.Await(i);
        if (end == 0) return false;
        for (; i < end; ++i) {
            unsigned index = d[i];
            if (index == 2) {
                if (next == known) {
                    if (next == escaped) return false;
                    known = values.Await(next);
                    if (known == 0) return false;
                }
                index = escapedValues[next++] + 2u;
                if (index > 255) return false;
            }
            const uint8_t c = list[index];
            d[i] = c;
            ++count[c];
            MoveToFront(list, index, previous);
            previous = index;
        }
    }
    return next == escaped;
}

// ---- filters, backward ---------------------------------------------------

// Each returns the new length, or SIZE_MAX when the output would not fit.
constexpr size_t kNoFit = SIZE_MAX;

size_t WordDecode(const uint8_t* in, size_t n, uint8_t* out, size_t cap) {
    size_t o = 0;
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = in[i];
        const WordCode* hit = nullptr;
        if (c >= 123 && c <= 129) {
            for (const WordCode& w : kWords) {
                if (w.code == c) hit = &w;
            }
        }
        size_t length = hit ? hit->length : 1;
        if (cap - o < length) return kNoFit;
        if (hit) {
            std::memcpy(out + o, hit->seq, length);
        } else {
            out[o] = c;
        }
        o += length;
    }
    return o;
}

size_t TextDecode(const uint8_t* in, size_t n, uint8_t* out) {
    const TextTables& t = Tables();
    size_t o = 0;
    bool shift = false;
    for (size_t i = 0; i < n; ++i) {
        uint8_t c = t.toText[in[i]];
        if (shift) {
            out[o++] = uint8_t(c - 32);
            shift = false;
        } else if (c == 30) {
            shift = true;
        } else {
            out[o++] = c;
            if (c == 10 && i + 1 < n && t.toText[in[i + 1]] == ' ') ++i;
        }
    }
    return o;
}

void MediaDecode(uint8_t* d, size_t n, unsigned kind) {
    for (size_t w = 4; w < n; w += 4) {
        const uint8_t* p = d + w - 4;
        uint8_t b[4] = {};
        size_t have = std::min<size_t>(4, n - w);
        std::memcpy(b, d + w, have);
        switch (kind) {
        case 1: b[0] += p[3], b[1] += b[0], b[2] += b[1], b[3] += b[2]; break;
        case 2: b[0] += p[2], b[1] += p[3], b[2] += b[0], b[3] += b[1]; break;
        case 3: b[0] += p[1], b[1] += p[2], b[2] += p[3], b[3] += b[0]; break;
        case 4: {
            unsigned low = (b[0] | b[1] << 8) + (p[2] | p[3] << 8);
            unsigned high = (b[2] | b[3] << 8) + low;
            b[0] = uint8_t(low), b[1] = uint8_t(low >> 8), b[2] = uint8_t(high), b[3] = uint8_t(high >> 8);
            break;
        }
        case 5: {
            unsigned low = (b[0] | b[1] << 8) + (p[0] | p[1] << 8);
            unsigned high = (b[2] | b[3] << 8) + (p[2] | p[3] << 8);
            b[0] = uint8_t(low), b[1] = uint8_t(low >> 8), b[2] = uint8_t(high), b[3] = uint8_t(high >> 8);
            break;
        }
        default: return;
        }
        std::memcpy(d + w, b, have);
    }
}

size_t RleDecode(const uint8_t* in, size_t n, uint8_t* out, size_t cap) {
    size_t o = 0, i = 0;
    RunCounter counter;
    while (i < n) {
        uint8_t c = in[i++];
        if (o == cap) return kNoFit;
        out[o++] = c;
        if (counter.Add(c)) {
            uint64_t k = 0;
            unsigned bit = 0;
            while (i < n && (in[i] == c || in[i] == uint8_t(c + 1))) {
                if (bit == 32) return kNoFit;
                k |= uint64_t(uint8_t(in[i] - c)) << bit++;
                ++i;
            }
            if (i < n && in[i] == uint8_t(c + 2)) ++i;
            if (k > cap - o) return kNoFit;
            std::memset(out + o, c, static_cast<size_t>(k));
            o += static_cast<size_t>(k);
        }
    }
    return o;
}

void RecordDecode(const uint8_t* in, size_t n, uint8_t* out) {
    std::memcpy(out, in, kRecordStart);
    size_t i = kRecordStart;
    for (size_t col = 0; col < kRecordSize; ++col) {
        for (size_t pos = kRecordStart + col; pos < n; pos += kRecordSize) out[pos] = in[i++];
    }
    for (size_t pos = kRecordStart; pos < n; ++pos) out[pos] = uint8_t(out[pos] + out[pos - kRecordSize]);
}

// Walks the cycle of ranks from primary and returns the byte of each rank in
// walk order: in data, or in spare once the links it held are no longer
// needed. Each step reads the link of the rank before, a read that misses
// the cache on large blocks; so the cycle is cut into segments at every rank
// that is a multiple of a stride (and at primary), and many segments are
// walked at once, each lane fetching its next link ahead while the others
// step. The lanes write their bytes in pieces to data, which the links no
// longer need; the pieces are then copied to their places in spare.
// links.Step(rank, next) returns the rank's byte and sets the rank that
// follows; links.Fetch(rank) asks for that rank's link ahead of its step.
template <class Links>
uint8_t* WalkRanks(uint8_t* data, uint8_t* spare, size_t n, uint32_t primary, const Links& links) {
    auto walkFromPrimary = [&] {
        uint32_t r = primary;
        for (size_t k = 0; k < n; ++k) data[k] = links.Step(r, r);
        return data;
    };
    constexpr size_t kSegmentedFrom = size_t{1} << 18;
    if (n < kSegmentedFrom) return walkFromPrimary();

    // Strides of 1024 ranks or more, and up to 8192 segments: enough to keep
    // every lane busy to the end, and a few bytes of bookkeeping per stride.
    unsigned shift = 10;
    while ((n >> shift) > 8192) ++shift;
    const uint32_t mask = (uint32_t{1} << shift) - 1;
    const size_t strided = ((n - 1) >> shift) + 1;  // segments starting at a multiple of the stride
    const size_t count = strided + ((primary & mask) ? 1 : 0);
    auto startOf = [&](size_t segment) { return segment < strided ? static_cast<uint32_t>(segment << shift) : primary; };
    auto segmentOf = [&](uint32_t start) { return (start & mask) ? strided : size_t{start >> shift}; };
    // Per segment: its length, then the start of the segment that follows
    // it, which the ordering replaces by the segment's place in the output.
    std::vector<uint32_t> length(count, 0), place(count, 0);

    // Each lane writes into a chunk of data of its own and takes the next
    // free one when it is full; the chunks of lanes that run out of
    // segments stay part empty, so the last chunks come from a small side
    // area (each lane leaves at most one chunk part empty). Chunks near
    // the root of n / 4 bytes keep the pieces' list and the side area small.
    constexpr int kLanes = 32;
    size_t chunkSize = 256;
    while (chunkSize < 2048 && chunkSize * chunkSize * 4 < n) chunkSize *= 2;
    std::vector<uint8_t> side(2 * kLanes * chunkSize);
    size_t nextChunk = 0, nextSide = 0;
    // A run of a segment's bytes: offset in the segment, and where it lies
    // (below n in data, from n on in the side area).
    struct Piece {
        uint32_t segment, offset, at, size;
    };
    std::vector<Piece> pieces;
    pieces.reserve((n + side.size()) / chunkSize + count + kLanes);
    struct Lane {
        uint32_t rank, segment, done;
        uint8_t* write;
        uint8_t* end;
        uint8_t* chunk;
        uint32_t chunkAt;  // where the chunk lies (as a piece's at)
        uint8_t* piece;    // where the current piece began
        uint32_t pieceOffset;
    };
    Lane lanes[kLanes];
    auto closePiece = [&](Lane& lane) {
        const auto size = static_cast<uint32_t>(lane.write - lane.piece);
        const auto at = lane.chunkAt + static_cast<uint32_t>(lane.piece - lane.chunk);
        if (size != 0) pieces.push_back({lane.segment, lane.pieceOffset, at, size});
        lane.piece = lane.write;
        lane.pieceOffset = lane.done;
    };
    auto newChunk = [&](Lane& lane) {
        if (nextChunk < n) {
            const size_t size = std::min(chunkSize, n - nextChunk);
            lane.chunk = data + nextChunk;
            lane.chunkAt = static_cast<uint32_t>(nextChunk);
            lane.end = lane.chunk + size;
            nextChunk += size;
        } else if (nextSide < side.size()) {
            lane.chunk = side.data() + nextSide;
            lane.chunkAt = static_cast<uint32_t>(n + nextSide);
            lane.end = lane.chunk + chunkSize;
            nextSide += chunkSize;
        } else {
            return false;
        }
        lane.write = lane.piece = lane.chunk;
        return true;
    };
    auto startSegment = [&](Lane& lane, size_t segment) {
        lane.segment = static_cast<uint32_t>(segment);
        lane.rank = startOf(segment);
        lane.done = 0;
        lane.pieceOffset = 0;
        links.Fetch(lane.rank);
    };

    size_t taken = 0;
    int busy = 0;
    for (; busy < kLanes && taken < count; ++busy, ++taken) {
        Lane& lane = lanes[busy];
        newChunk(lane);
        startSegment(lane, taken);
    }
    while (busy > 0) {
        for (int l = 0; l < busy; ++l) {
            Lane& lane = lanes[l];
            uint32_t next;
            const uint8_t c = links.Step(lane.rank, next);
            if (lane.write == lane.end) {
                closePiece(lane);
                if (!newChunk(lane)) return walkFromPrimary();  // not reached: n steps at most
            }
            *lane.write++ = c;
            ++lane.done;
            if ((next & mask) != 0 && next != primary) {
                lane.rank = next;
                links.Fetch(next);
                continue;
            }
            closePiece(lane);
            length[lane.segment] = lane.done;
            place[lane.segment] = next;
            if (taken < count) {
                startSegment(lane, taken++);
            } else {
                // The last lane takes this one's place.
                lane = lanes[--busy];
                --l;
            }
        }
    }
    // The segments in the order of the walk from primary. Data that is not
    // one cycle through every rank (a damaged block) is walked as it
    // stands instead.
    size_t at = 0;
    size_t current = segmentOf(primary);
    for (size_t i = 0; i < count; ++i) {
        const size_t following = segmentOf(place[current]);
        place[current] = static_cast<uint32_t>(at);
        at += length[current];
        current = following;
        if (at > n || (current == segmentOf(primary)) != (i + 1 == count)) return walkFromPrimary();
    }
    if (at != n) return walkFromPrimary();
    for (const Piece& p : pieces) {
        const uint8_t* bytes = p.at < n ? data + p.at : side.data() + (p.at - n);
        std::memcpy(spare + place[p.segment] + p.offset, bytes, p.size);
    }
    return spare;
}

// Each rank's link in the low bits and as many of the top bits of its byte
// as fit above it; the kSearched bits left are found from the counts: the
// byte c of rank r is the one with start[c] <= r < start[c + 1].
template <unsigned kSearched>
struct Links {
    static constexpr unsigned kShift = 24 + kSearched;
    static constexpr uint32_t kRankMask = (uint32_t{1} << kShift) - 1;
    static uint32_t Entry(size_t next, uint8_t c) { return static_cast<uint32_t>(next) | uint32_t{c} >> kSearched << kShift; }

    uint8_t Step(uint32_t r, uint32_t& next) const {
        const uint32_t entry = link[r];
        next = entry & kRankMask;
        unsigned c = entry >> kShift << kSearched;
        for (unsigned step = (1u << kSearched) >> 1; step != 0; step >>= 1) c += (start[c + step] <= r) ? step : 0;
        return static_cast<uint8_t>(c);
    }
    void Fetch(uint32_t r) const { __builtin_prefetch(link + r); }
    uint32_t* link;
    const uint32_t* start;
};

// Inverse block sort: the byte at the primary index counts after all equal
// bytes. count holds how many bytes of each value data has; spare has room
// for n links; the result is in data or in spare (the pointer returned).
template <unsigned kSearched>
uint8_t* BlockUnsort(uint8_t* data, size_t n, uint32_t primary, const uint32_t* count, uint8_t* spare) {
    Links<kSearched> links{reinterpret_cast<uint32_t*>(spare), nullptr};
    uint32_t base[256];
    uint32_t start[257];  // start[c]: first rank of the suffixes that begin with c
    uint32_t sum = 0;
    for (int c = 0; c < 256; ++c) {
        base[c] = start[c] = sum;
        sum += count[c];
    }
    start[256] = sum;
    links.start = start;
    // link[rank of the suffix at p] = rank of the suffix at p + 1; the rank
    // of a suffix that begins with c lies in c's range, so c goes with it.
    for (size_t i = 0; i < n; ++i) {
        if (i != primary) links.link[base[data[i]]++] = Links<kSearched>::Entry(i, data[i]);
    }
    links.link[base[data[primary]]] = Links<kSearched>::Entry(primary, data[primary]);
    return WalkRanks(data, spare, n, primary, links);
}

// Blocks up to 16 MB keep each rank's whole byte beside its link; the
// transformed data of the largest ones (at most 9/4 of the data) one or
// two bits less.
static_assert(ZZ_MAX_DATA_SIZE * 9 / 4 + 64 <= (size_t{1} << 26), "ranks fit 26 bits");
uint8_t* BlockUnsort(uint8_t* data, size_t n, uint32_t primary, const uint32_t* count, uint8_t* spare) {
    if (n <= (size_t{1} << 24)) return BlockUnsort<0>(data, n, primary, count, spare);
    if (n <= (size_t{1} << 25)) return BlockUnsort<1>(data, n, primary, count, spare);
    return BlockUnsort<2>(data, n, primary, count, spare);
}

void WriteStored(uint8_t* buffer, const uint8_t* data, size_t n, uint32_t workingSize, uint32_t check) {
    std::memmove(buffer + kStoredHeader, data, n);
    StoreLE32(buffer, workingSize);
    StoreLE32(buffer + 4, check);
    Put16(buffer + kFlagsOffset, kFlagStored);
    StoreLE32(buffer + 10, static_cast<uint32_t>(n));
}

}  // namespace

void ZzSetAllocationHooks(ZzAllocHook alloc, ZzReallocHook realloc, ZzFreeHook release) {
    g_realloc.store(realloc);
    g_free.store(release);
    g_alloc.store(alloc);
}

long Get_last_error() { return t_lastError; }

ZzKeepWorkMemory::ZzKeepWorkMemory() { WorkCache::Get().Keep(); }

ZzKeepWorkMemory::~ZzKeepWorkMemory() { WorkCache::Get().Release(); }

// Each byte turns the value right by eight bits and is combined into its
// top byte; four bytes in a row are so combined into the whole value as one
// little-endian word. Whole words are taken by exclusive-or, 32 bytes at a
// time, and the bytes left one at a time.
unsigned long ZzCheckValue(const unsigned char* data, unsigned long size) {
    uint64_t lanes[4] = {};
    size_t i = 0;
    for (; size - i >= sizeof lanes; i += sizeof lanes) {
        uint64_t words[4];
        std::memcpy(words, data + i, sizeof words);
        for (int k = 0; k < 4; ++k) lanes[k] ^= words[k];
    }
    uint64_t wide = lanes[0] ^ lanes[1] ^ lanes[2] ^ lanes[3];
    for (; size - i >= 8; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, sizeof word);
        wide ^= word;
    }
    // The words were read in the machine's order.
    wide = LittleEndianWord(wide);
    uint32_t v = 0xFFFFFFFFu ^ static_cast<uint32_t>(wide) ^ static_cast<uint32_t>(wide >> 32);
    for (; i < size; ++i) v = (v >> 8) ^ (uint32_t(data[i] ^ (v & 0xFF)) << 24);
    return v;
}

long ZzCompressBufferBlock(unsigned char* buffer, unsigned long size) {
    t_lastError = ZZ_ERROR_NONE;
    if (!buffer || size > ZZ_MAX_DATA_SIZE) return Fail(ZZ_ERROR_ARGUMENT);
    const size_t n = size;
    // The caller's data stays in buffer, untouched, until the coded block
    // is known to beat it: every stage reads it or a work copy. Room for
    // every stage: the run-length filter grows data by at most an eighth,
    // the text filter at most doubles it. The first work buffer is taken
    // before anything else, so that without memory nothing is done.
    const uint8_t* data = buffer;
    const size_t room = n + n / 8 + 64;
    Work work;
    uint8_t* const first = work.Bytes(2 * room);
    if (!first) return Fail(ZZ_ERROR_MEMORY);
    const uint32_t check = static_cast<uint32_t>(ZzCheckValue(buffer, n));
    if (n <= kStoredUpTo) {
        WriteStored(buffer, data, n, static_cast<uint32_t>(n + kExtraBytes), check);
        return static_cast<long>(kStoredHeader + n);
    }

    Analysis a;
    Analyse(data, n, a);
    bool rle = a.longestRun >= 514;
    bool words = false;
    unsigned mode = kModeNone, kind = 0;
    if (n >= 3072) {
        bool allValues = std::all_of(a.histogram, a.histogram + 256, [](size_t c) { return c != 0; });
        if (allValues) mode = kModeReversed;
        int highest = 255;
        while (highest > 0 && a.histogram[highest] == 0) --highest;
        size_t binary = 0;
        for (int c = 0; c < 10; ++c) binary += a.histogram[c];
        for (int c = 128; c < 256; ++c) binary += a.histogram[c];
        if (mode == kModeNone && highest >= 33 && binary < n / 16) mode = kModeText;
        bool high = std::any_of(a.histogram + 249, a.histogram + 256, [](size_t c) { return c != 0; });
        words = mode == kModeText && n >= 131073 && a.hePairs * 1000 > n * 4 && !high;
        if ((mode == kModeNone || mode == kModeReversed) && a.calls * 128 > n && a.callsBeforeZero * 6 > a.calls)
            mode = kModeCalls;
    }
    // The record test needs both words inside the data.
    bool records = n >= 84 && LoadLE32(data + 40) == 0x09A00000u && LoadLE32(data + 80) == 0x03A00505u;
    if (records) {
        rle = true;
        mode = kModeNone;
        words = false;  // word codes are only reversible after the text filter
        kind = kKindRecords;
    }

    uint8_t* const second = work.Bytes(mode == kModeText ? 2 * room : room);
    if (!second) return Fail(ZZ_ERROR_MEMORY);
    // Each stage reads cur and writes other (or changes cur in place, once
    // cur is a work buffer); other is always a work buffer.
    const uint8_t* in = data;
    uint8_t* cur = nullptr;
    uint8_t* other = first;
    size_t len = n;
    auto stageDone = [&] {
        uint8_t* written = other;
        other = cur ? cur : second;
        cur = written;
        in = cur;
    };
    auto ownCopy = [&] {
        if (cur) return;
        std::memcpy(other, in, len);
        stageDone();
    };

    if (records && n > kRecordStart) {
        RecordEncode(in, len, other);
        stageDone();
    }
    if (rle) {
        len = RleEncode(in, len, other);
        stageDone();
    }
    if (mode == kModeCalls) {
        ownCopy();
        CallAddresses(cur, len, true);
    }
    if (mode == kModeReversed || mode == kModeCalls) {
        ownCopy();
        std::reverse(cur, cur + len);
    }
    size_t workingSize = n;
    if (mode == kModeText) {
        len = TextEncode(in, len, other);
        stageDone();
        workingSize = std::max(workingSize, len);
    }
    if (words) {
        len = WordEncode(in, len, other);
        stageDone();
    }
    ownCopy();
    unsigned flags = (rle ? kFlagRle : 0) | mode << kModeShift | kind << kKindShift | (words ? kFlagWords : 0);
    if (len >= 2 && cur[len - 1] == 255) {
        cur[len - 1] = uint8_t(255 - cur[len - 2]);
        flags |= kFlagLastByte;
    }
    workingSize += kExtraBytes;

    int32_t* sa = reinterpret_cast<int32_t*>(work.Words(len));
    if (!sa) return Fail(ZZ_ERROR_MEMORY);
    uint32_t primary = 0;
    if (!BlockSort(cur, len, other, sa, primary)) return Fail(ZZ_ERROR_MEMORY);
    // cur: sorted bytes -> other: primary symbols; the secondary values go
    // where the suffix array was.
    uint8_t* secondary = reinterpret_cast<uint8_t*>(sa);
    size_t escaped = 0;
    const unsigned largest = MtfEncode(cur, len, other, secondary, escaped);
    std::swap(cur, other);

    // The coded block must fit the caller's n + 32 bytes and beat the data.
    // Its streams are written to other (free now, and larger than that) at
    // their places in the block, and copied when they win.
    const size_t blockRoom = n + kExtraBytes;
    bool coded = false;
    size_t secondarySize = 0, primarySize = 0;
    {
        zz::BitSink sink(other + kSecondaryOffset, blockRoom - kCodedHeader);
        if (zz::EncodeSecondary(secondary, escaped, largest, sink)) {
            secondarySize = sink.Size();
            zz::BitSink psink(other + kCodedHeader + secondarySize, blockRoom - kCodedHeader - secondarySize);
            if (zz::EncodePrimary(cur, len, psink)) {
                primarySize = psink.Size();
                coded = secondarySize + primarySize <= workingSize - kExtraBytes;
            }
        }
    }
    if (!coded) {
        WriteStored(buffer, data, n, static_cast<uint32_t>(workingSize), check);
        return static_cast<long>(kStoredHeader + n);
    }
    std::memcpy(buffer + kSecondaryOffset, other + kSecondaryOffset, secondarySize);
    std::memcpy(buffer + kCodedHeader + secondarySize, other + kCodedHeader + secondarySize, primarySize);
    StoreLE32(buffer, static_cast<uint32_t>(workingSize));
    StoreLE32(buffer + 4, check);
    Put16(buffer + kFlagsOffset, flags);
    StoreLE32(buffer + 10, static_cast<uint32_t>(len));
    StoreLE32(buffer + 14, static_cast<uint32_t>(escaped));
    StoreLE32(buffer + 18, primary);
    buffer[22] = uint8_t(largest);
    StoreLE32(buffer + 23, static_cast<uint32_t>(secondarySize));
    StoreLE32(buffer + kSecondaryOffset + secondarySize, static_cast<uint32_t>(primarySize));
    return static_cast<long>(kCodedHeader + secondarySize + primarySize);
}

long ZzUnCompressBufferBlock(unsigned char* buffer, unsigned long blockSize, unsigned long bufferSize) {
    t_lastError = ZZ_ERROR_NONE;
    if (!buffer) return Fail(ZZ_ERROR_ARGUMENT);
    if (blockSize > bufferSize) return Damaged("block larger than its buffer");
    if (blockSize < kStoredHeader) return Damaged("shorter than a header");
    const uint32_t workingSize = LoadLE32(buffer);
    const uint32_t check = LoadLE32(buffer + 4);
    const unsigned flags = buffer[kFlagsOffset] | buffer[kFlagsOffset + 1] << 8;
    const size_t outCap = std::min<unsigned long>(bufferSize, ZZ_MAX_DATA_SIZE);

    if (flags & kFlagStored) {
        uint32_t n = LoadLE32(buffer + 10);
        if (n > blockSize - kStoredHeader || n > outCap) return Damaged("stored length");
        if (ZzCheckValue(buffer + kStoredHeader, n) != check) return Fail(ZZ_ERROR_CHECK_VALUE);
        std::memmove(buffer, buffer + kStoredHeader, n);
        return static_cast<long>(n);
    }

    if (blockSize < kCodedHeader) return Damaged("shorter than a coded header");
    const size_t length = LoadLE32(buffer + 10);
    const size_t escaped = LoadLE32(buffer + 14);
    const uint32_t primary = LoadLE32(buffer + 18);
    const unsigned largest = buffer[22];
    const size_t secondarySize = LoadLE32(buffer + 23);
    if (secondarySize > blockSize - kCodedHeader) return Damaged("secondary stream length");
    const size_t primarySize = LoadLE32(buffer + kSecondaryOffset + secondarySize);
    if (primarySize > blockSize - kCodedHeader - secondarySize) return Damaged("primary stream length");
    const unsigned mode = (flags >> kModeShift) & 7;
    const unsigned kind = (flags >> kKindShift) & 7;
    if (mode > kModeCalls || kind > kKindRecords) return Damaged("filter flags");
    // The filters grow data by at most 9/4, so a transformed length beyond
    // that of the largest data the buffer takes cannot be right.
    const size_t bound = outCap * 9 / 4 + 64;
    if (length == 0 || length > bound) return Damaged("transformed length");
    if (escaped > length || primary >= length || largest == 0) return Damaged("header field");
    const size_t cap = std::max<size_t>(length, std::min<size_t>(workingSize, bound));

    // At most five bytes per byte: the second buffer also holds the links
    // while the block is unsorted.
    Work work;
    uint8_t* cur = work.Bytes(cap);
    uint8_t* other = work.Bytes(std::max(cap, length * sizeof(uint32_t)));
    if (!cur || !other) return Fail(ZZ_ERROR_MEMORY);

    // The two coded streams are independent: on blocks with enough escaped
    // indices to pay for a thread, the secondary one is decoded on a thread
    // of its own while this one decodes the primary one. The thread that
    // ends first goes on with the move-to-front stage, taking the symbols
    // of the other stream as they are decoded.
    bool secondaryDecoded = false, fronted = false;
    uint32_t count[256] = {};
    zz::Decoded primarySoFar, secondarySoFar;
    std::atomic<bool> frontTaken{false};
    const auto frontIfFirst = [&] {
        if (frontTaken.exchange(true)) return;
        fronted = MtfDecode(cur, length, primarySoFar, other, escaped, secondarySoFar, count);
    };
    const auto secondaryThenFront = [&] {
        secondaryDecoded = zz::DecodeSecondary(buffer + kSecondaryOffset, secondarySize, largest, other, escaped,
                                               &secondarySoFar);
        if (secondaryDecoded)
            frontIfFirst();
        else
            secondarySoFar.Fail();
    };
    std::thread helper;
    if (escaped >= kConcurrentSecondaryFrom) {
        try {
            helper = std::thread(secondaryThenFront);
        } catch (const std::system_error&) {
            // No thread to be had: both streams are decoded here.
        }
    }
    const bool primaryDecoded =
        zz::DecodePrimary(buffer + kCodedHeader + secondarySize, primarySize, cur, length, &primarySoFar);
    if (!primaryDecoded) primarySoFar.Fail();
    if (helper.joinable()) {
        if (primaryDecoded) frontIfFirst();
        helper.join();
    } else if (primaryDecoded) {
        secondaryThenFront();
    }
    if (!primaryDecoded) return Damaged("primary stream");
    if (!secondaryDecoded) return Damaged("secondary stream");
    if (!fronted) return Damaged("escaped indices");
    if (BlockUnsort(cur, length, primary, count, other) != cur) std::swap(cur, other);
    size_t len = length;

    if (flags & kFlagLastByte) {
        if (len < 2) return Damaged("last-byte adjustment");
        cur[len - 1] = uint8_t(cur[len - 1] + cur[len - 2]);
    }
    if (flags & kFlagWords) {
        len = WordDecode(cur, len, other, cap);
        if (len == kNoFit) return Damaged("word codes expand beyond the working size");
        std::swap(cur, other);
    }
    if (mode == kModeText) {
        len = TextDecode(cur, len, other);
        std::swap(cur, other);
    }
    if (mode == kModeReversed || mode == kModeCalls) std::reverse(cur, cur + len);
    if (mode == kModeCalls) CallAddresses(cur, len, false);
    if (kind >= 1 && kind <= 5) MediaDecode(cur, len, kind);
    if (flags & kFlagRle) {
        len = RleDecode(cur, len, other, cap);
        if (len == kNoFit) return Damaged("runs expand beyond the working size");
        std::swap(cur, other);
    }
    if (kind == kKindRecords && len > kRecordStart) {
        RecordDecode(cur, len, other);
        std::swap(cur, other);
    }
    if (len > outCap) return Damaged("data larger than the buffer");
    if (ZzCheckValue(cur, len) != check) return Fail(ZZ_ERROR_CHECK_VALUE);
    std::memcpy(buffer, cur, len);
    return static_cast<long>(len);
}
