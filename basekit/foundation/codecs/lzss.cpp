#include "basekit/foundation/codecs/lzss.h"

#include <cstring>

#include "basekit/foundation/containers/memory.h"

namespace {

constexpr uint16_t kRoot = LZSS::kWindowSize;
constexpr uint16_t kMask = LZSS::kWindowSize - 1;
constexpr unsigned kPositionBits = 12;
constexpr unsigned kLengthBits = 4;
constexpr int kBreakEven = 1;

uint16_t Mod(uint32_t p) { return static_cast<uint16_t>(p & kMask); }

// A destination buffer: stores while there is room, counts always.
class BufferSink final : public LZSS::ByteSink {
public:
    BufferSink(unsigned char* dest, uint32_t capacity, bool countOnly, uint32_t& count)
        : dest_(dest), capacity_(capacity), countOnly_(countOnly), count_(count) {}
    void Put(uint8_t byte) override {
        if (!countOnly_ && count_ < capacity_) dest_[count_] = byte;
        ++count_;
    }

private:
    unsigned char* dest_;
    uint32_t capacity_;
    bool countOnly_;
    uint32_t& count_;
};

class BufferSource final : public LZSS::ByteSource {
public:
    BufferSource(const unsigned char* src, unsigned long length) : src_(src), length_(length) {}
    bool Get(uint8_t& byte) override {
        if (pos_ >= length_) return false;
        byte = src_[pos_++];
        return true;
    }
    unsigned long Taken() const override { return pos_; }

private:
    const unsigned char* src_;
    unsigned long length_;
    unsigned long pos_ = 0;
};

// Bits go out most significant first, a byte as soon as one is full.
template <class Out>
class BitWriter {
public:
    explicit BitWriter(Out& out) : out_(out) {}
    void Put(uint32_t value, unsigned count) {
        pending_ = pending_ << count | value;
        count_ += count;
        while (count_ >= 8) {
            count_ -= 8;
            out_.Put(static_cast<uint8_t>(pending_ >> count_));
        }
    }
    // The last byte, padded with zero bits.
    void Flush() {
        if (count_ > 0) out_.Put(static_cast<uint8_t>(pending_ << (8 - count_)));
        count_ = 0;
    }

private:
    Out& out_;
    uint32_t pending_ = 0;  // only the low count_ bits are still to go
    unsigned count_ = 0;
};

// Takes a byte from the source only when its bits are needed; past the end
// the bits are zero.
template <class In>
class BitReader {
public:
    explicit BitReader(In& in) : in_(in) {}
    uint32_t Get(unsigned count) {
        while (count_ < count) {
            uint8_t byte = 0;
            if (!in_.Get(byte)) byte = 0;
            pending_ = pending_ << 8 | byte;
            count_ += 8;
        }
        count_ -= count;
        return (pending_ >> count_) & ((1u << count) - 1);
    }

private:
    In& in_;
    uint32_t pending_ = 0;
    unsigned count_ = 0;
};

uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Index of the first differing byte of two words that differ.
unsigned FirstDifference(uint64_t a, uint64_t b) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return static_cast<unsigned>(__builtin_ctzll(a ^ b)) / 8;
#else
    unsigned i = 0;
    while (reinterpret_cast<const uint8_t*>(&a)[i] == reinterpret_cast<const uint8_t*>(&b)[i]) ++i;
    return i;
#endif
}

// Length of the common start of two phrases (at most kLookAhead bytes) and
// the difference of the first unequal bytes (0 when all are equal).
int ComparePhrases(const uint8_t* a, const uint8_t* b, int& delta) {
    static_assert(LZSS::kLookAhead == 17, "two words and a byte");
    for (unsigned at = 0; at < 16; at += 8) {
        uint64_t x = Load64(a + at), y = Load64(b + at);
        if (x != y) {
            unsigned i = at + FirstDifference(x, y);
            delta = a[i] - b[i];
            return static_cast<int>(i);
        }
    }
    delta = a[16] - b[16];
    return delta != 0 ? 16 : 17;
}

} // namespace

LZSS::LZSS() { Reset(true); }

void LZSS::Reset(bool full) {
    if (full) {
        std::memset(window_, 0, sizeof window_);
        std::memset(tree_, 0, sizeof tree_);
        current_ = 1;
        tree_[kRoot].larger = 1;
        tree_[1].parent = kRoot;
        tree_[1].smaller = tree_[1].larger = 0;
    }
    outputCount_ = 0;
    capacity_ = 0;
    countOnly_ = false;
}

void LZSS::SetCallback(ArchiveProgressCallback callback, unsigned long interval) {
    callback_ = callback;
    interval_ = interval;
    lastReport_ = Tick() - static_cast<uint32_t>(interval + 1);
}

void LZSS::Callback(unsigned long done, unsigned long total, bool newItem, bool forced) {
    if (!callback_) return;
    if (!forced && lastReport_.Elapsed() <= interval_) return;
    lastReport_ = Tick();
    callback_(done, total, newItem);
}

// ---- match tree

int LZSS::AddPhrase(uint16_t position) {
    if (position == 0) return 0;  // position 0 is the end marker, never a source
    uint16_t test = tree_[kRoot].larger;
    int matchLength = 0;
    for (;;) {
        int delta = 0;
        const int i = ComparePhrases(window_ + position, window_ + test, delta);
        if (i >= matchLength) {
            matchLength = i;
            matchPosition_ = test;
            if (matchLength >= static_cast<int>(kLookAhead)) {
                ReplaceNode(test, position);
                return matchLength;
            }
        }
        uint16_t& child = delta >= 0 ? tree_[test].larger : tree_[test].smaller;
        if (child == 0) {
            child = position;
            tree_[position].parent = test;
            tree_[position].larger = 0;
            tree_[position].smaller = 0;
            return matchLength;
        }
        test = child;
    }
}

void LZSS::ContractNode(uint16_t oldNode, uint16_t newNode) {
    uint16_t parent = tree_[oldNode].parent;
    tree_[newNode].parent = parent;
    if (tree_[parent].larger == oldNode) tree_[parent].larger = newNode;
    else tree_[parent].smaller = newNode;
    tree_[oldNode].parent = 0;
}

void LZSS::ReplaceNode(uint16_t oldNode, uint16_t newNode) {
    uint16_t parent = tree_[oldNode].parent;
    if (tree_[parent].smaller == oldNode) tree_[parent].smaller = newNode;
    else tree_[parent].larger = newNode;
    tree_[newNode] = tree_[oldNode];
    tree_[tree_[newNode].smaller].parent = newNode;
    tree_[tree_[newNode].larger].parent = newNode;
    tree_[oldNode].parent = 0;
}

uint16_t LZSS::FindNextNode(uint16_t node) const {
    uint16_t next = tree_[node].smaller;
    while (tree_[next].larger != 0) next = tree_[next].larger;
    return next;
}

void LZSS::DeletePhrase(uint16_t position) {
    // Node 0 is never a phrase; writes through empty links may leave a
    // parent in it, which must not make it look like a member.
    if (position == 0 || tree_[position].parent == 0) return;
    if (tree_[position].larger == 0) {
        ContractNode(position, tree_[position].smaller);
    } else if (tree_[position].smaller == 0) {
        ContractNode(position, tree_[position].larger);
    } else {
        uint16_t replacement = FindNextNode(position);
        DeletePhrase(replacement);
        ReplaceNode(position, replacement);
    }
}

// ---- streams

template <class In, class Out>
void LZSS::CompressWith(In& in, Out& sink, unsigned long total, bool report) {
    BitWriter<Out> out(sink);
    int lookAhead = 0;
    for (; lookAhead < static_cast<int>(kLookAhead); ++lookAhead) {
        uint8_t byte;
        if (!in.Get(byte)) break;
        SetWindow(Mod(current_ + lookAhead), byte);
    }
    int matchLength = 0;
    matchPosition_ = 0;
    while (lookAhead > 0) {
        if (matchLength > lookAhead) matchLength = lookAhead;
        int replace;
        if (matchLength <= kBreakEven) {
            out.Put(0x100u | window_[current_], 1 + 8);
            replace = 1;
        } else {
            out.Put(static_cast<uint32_t>(matchPosition_) << kLengthBits |
                        static_cast<uint32_t>(matchLength - (kBreakEven + 1)),
                    1 + kPositionBits + kLengthBits);
            replace = matchLength;
        }
        for (int i = 0; i < replace; ++i) {
            const uint16_t incoming = Mod(current_ + kLookAhead);
            DeletePhrase(incoming);
            uint8_t byte;
            if (in.Get(byte)) SetWindow(incoming, byte);
            else --lookAhead;
            current_ = Mod(current_ + 1);
            if (lookAhead > 0) matchLength = AddPhrase(current_);
        }
        if (report) Callback(in.Taken(), total, false, false);
    }
    out.Put(0, 1 + kPositionBits);
    out.Flush();
}

template <class In, class Out>
void LZSS::ExpandWith(In& source, Out& out, unsigned long total, bool report) {
    BitReader<In> in(source);
    for (;;) {
        if (in.Get(1)) {
            uint8_t byte = static_cast<uint8_t>(in.Get(8));
            out.Put(byte);
            SetWindow(current_, byte);
            current_ = Mod(current_ + 1);
        } else {
            uint32_t position = in.Get(kPositionBits);
            if (position == 0) break;
            uint32_t length = in.Get(kLengthBits) + kBreakEven + 1;
            for (uint32_t k = 0; k < length; ++k) {
                uint8_t byte = window_[Mod(position + k)];
                out.Put(byte);
                SetWindow(current_, byte);
                current_ = Mod(current_ + 1);
            }
        }
        if (report) Callback(source.Taken(), total, false, false);
    }
}

void LZSS::ExpandMemory(const uint8_t* source, unsigned long sourceLength, uint8_t* destination) {
    const uint8_t* in = source;
    const uint8_t* const end = source + sourceLength;
    // The next bits, most significant first; past the end they are zero.
    uint64_t bits = 0;
    unsigned available = 0;
    const uint32_t room = countOnly_ ? 0 : capacity_;
    uint32_t count = outputCount_;
    uint32_t current = current_;
    for (;;) {
        if (end - in >= 8) {
            uint64_t word;
            std::memcpy(&word, in, sizeof word);
            bits |= __builtin_bswap64(word) >> available;
            in += (63 - available) >> 3;
            available |= 56;
        } else {
            while (available <= 56) {
                bits |= static_cast<uint64_t>(in < end ? *in++ : 0) << (56 - available);
                available += 8;
            }
        }
        if (bits >> 63) {
            const auto byte = static_cast<uint8_t>(bits >> 55);
            bits <<= 9;
            available -= 9;
            SetWindow(current, byte);
            current = (current + 1) & kMask;
            if (count < room) destination[count] = byte;
            ++count;
            continue;
        }
        const auto position = static_cast<uint32_t>(bits >> 51) & kMask;
        if (position == 0) break;
        const uint32_t length = (static_cast<uint32_t>(bits >> 47) & 0xF) + kBreakEven + 1;
        bits <<= 1 + kPositionBits + kLengthBits;
        available -= 1 + kPositionBits + kLengthBits;
        if (position + length <= kWindowSize && current + length <= kWindowSize) {
            uint8_t* to = window_ + current;
            const uint8_t* from = window_ + position;
            // An overlapping phrase repeats the bytes just written.
            if (current >= position + length || position >= current + length) std::memcpy(to, from, length);
            else for (uint32_t k = 0; k < length; ++k) to[k] = from[k];
            for (uint32_t k = current; k < kLookAhead && k < current + length; ++k) window_[kWindowSize + k] = window_[k];
            if (count + length <= room) {
                std::memcpy(destination + count, to, length);
            } else {
                for (uint32_t k = 0; k < length; ++k)
                    if (count + k < room) destination[count + k] = to[k];
            }
            current = (current + length) & kMask;
        } else {
            for (uint32_t k = 0; k < length; ++k) {
                const uint8_t byte = window_[Mod(position + k)];
                SetWindow(current, byte);
                current = (current + 1) & kMask;
                if (count + k < room) destination[count + k] = byte;
            }
        }
        count += length;
    }
    current_ = static_cast<uint16_t>(current);
    outputCount_ = count;
}

void LZSS::CompressStream(ByteSource& in, ByteSink& out, unsigned long total, bool report) {
    CompressWith(in, out, total, report);
}

void LZSS::ExpandStream(ByteSource& in, ByteSink& out, unsigned long total, bool report) {
    ExpandWith(in, out, total, report);
}

bool LZSS::CompressBuf(const unsigned char* source, unsigned long& size, unsigned char* destination,
                       unsigned long capacity, bool reset) {
    if (!source || size == 0 || (!destination && capacity != 0)) return false;
    Reset(reset);
    countOnly_ = capacity == 0;
    capacity_ = static_cast<uint32_t>(capacity);
    BufferSource in(source, size);
    BufferSink out(destination, capacity_, countOnly_, outputCount_);
    CompressWith(in, out, size, false);
    size = outputCount_;
    return countOnly_ || outputCount_ <= capacity_;
}

unsigned char* LZSS::CompressBuf(const unsigned char* source, unsigned long& size, unsigned long capacity,
                                 bool reset) {
    if (!source || size == 0) return nullptr;
    if (capacity == 0) {
        CompressBuf(source, size, nullptr, 0, reset);
        return nullptr;
    }
    unsigned char* dest = static_cast<unsigned char*>(xAllocMem(capacity));
    if (!dest) return nullptr;
    std::memset(dest, 0, capacity);
    CompressBuf(source, size, dest, capacity, reset);
    return dest;
}

unsigned char* LZSS::CompressBuffer(const unsigned char* source, unsigned long& size) {
    if (!source || size == 0) return nullptr;
    unsigned long length = size;
    CompressBuf(source, length, nullptr, 0, true);
    unsigned char* dest = static_cast<unsigned char*>(xAllocMem(length));
    if (!dest) return nullptr;
    unsigned long again = size;
    CompressBuf(source, again, dest, length, true);
    size = again;
    return dest;
}

bool LZSS::ExpandBuffer(const unsigned char* source, unsigned long sourceLength, unsigned char* destination,
                        unsigned long& size, bool reset) {
    if (!source || (!destination && size != 0)) return false;
    Reset(reset);
    countOnly_ = size == 0;
    capacity_ = static_cast<uint32_t>(size);
    ExpandMemory(source, sourceLength, destination);
    size = outputCount_;
    return countOnly_ || outputCount_ <= capacity_;
}
