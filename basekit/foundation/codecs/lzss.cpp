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
    bitBuffer_ = 0;
    bitCount_ = 0;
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

// ---- bits

void LZSS::WriteBit(ByteSink& out, unsigned bit) {
    bitBuffer_ = static_cast<uint8_t>(bitBuffer_ << 1 | (bit & 1));
    if (++bitCount_ == 8) {
        out.Put(bitBuffer_);
        bitBuffer_ = 0;
        bitCount_ = 0;
    }
}

void LZSS::WriteBits(ByteSink& out, uint32_t value, unsigned count) {
    while (count > 0) {
        if (bitCount_ == 0 && count >= 8) {
            count -= 8;
            out.Put(static_cast<uint8_t>(value >> count));
        } else {
            --count;
            WriteBit(out, (value >> count) & 1);
        }
    }
}

void LZSS::FlushBits(ByteSink& out) {
    if (bitCount_ > 0) out.Put(static_cast<uint8_t>(bitBuffer_ << (8 - bitCount_)));
    bitBuffer_ = 0;
    bitCount_ = 0;
}

unsigned LZSS::ReadBit(ByteSource& in) {
    if (bitCount_ == 0) {
        uint8_t byte = 0;
        if (!in.Get(byte)) byte = 0;  // past the end: zero bits
        bitBuffer_ = byte;
        bitCount_ = 8;
    }
    --bitCount_;
    return (bitBuffer_ >> bitCount_) & 1;
}

uint32_t LZSS::ReadBits(ByteSource& in, unsigned count) {
    uint32_t value = 0;
    while (count > 0) {
        if (bitCount_ == 0 && count >= 8) {
            uint8_t byte = 0;
            if (!in.Get(byte)) byte = 0;
            value = value << 8 | byte;
            count -= 8;
        } else {
            value = value << 1 | ReadBit(in);
            --count;
        }
    }
    return value;
}

// ---- match tree

int LZSS::AddPhrase(uint16_t position) {
    if (position == 0) return 0;  // position 0 is the end marker, never a source
    uint16_t test = tree_[kRoot].larger;
    int matchLength = 0;
    for (;;) {
        int i = 0;
        int delta = 0;
        for (; i < static_cast<int>(kLookAhead); ++i) {
            delta = window_[Mod(position + i)] - window_[Mod(test + i)];
            if (delta != 0) break;
        }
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

void LZSS::CompressStream(ByteSource& in, ByteSink& out, unsigned long total, bool report) {
    int lookAhead = 0;
    for (; lookAhead < static_cast<int>(kLookAhead); ++lookAhead) {
        uint8_t byte;
        if (!in.Get(byte)) break;
        window_[Mod(current_ + lookAhead)] = byte;
    }
    int matchLength = 0;
    matchPosition_ = 0;
    while (lookAhead > 0) {
        if (matchLength > lookAhead) matchLength = lookAhead;
        int replace;
        if (matchLength <= kBreakEven) {
            WriteBit(out, 1);
            WriteBits(out, window_[current_], 8);
            replace = 1;
        } else {
            WriteBit(out, 0);
            WriteBits(out, matchPosition_, kPositionBits);
            WriteBits(out, static_cast<uint32_t>(matchLength - (kBreakEven + 1)), kLengthBits);
            replace = matchLength;
        }
        for (int i = 0; i < replace; ++i) {
            DeletePhrase(Mod(current_ + kLookAhead));
            uint8_t byte;
            if (in.Get(byte)) window_[Mod(current_ + kLookAhead)] = byte;
            else --lookAhead;
            current_ = Mod(current_ + 1);
            if (lookAhead > 0) matchLength = AddPhrase(current_);
        }
        if (report) Callback(in.Taken(), total, false, false);
    }
    WriteBit(out, 0);
    WriteBits(out, 0, kPositionBits);
    FlushBits(out);
}

void LZSS::ExpandStream(ByteSource& in, ByteSink& out, unsigned long total, bool report) {
    for (;;) {
        if (ReadBit(in)) {
            uint8_t byte = static_cast<uint8_t>(ReadBits(in, 8));
            out.Put(byte);
            window_[current_] = byte;
            current_ = Mod(current_ + 1);
        } else {
            uint32_t position = ReadBits(in, kPositionBits);
            if (position == 0) break;
            uint32_t length = ReadBits(in, kLengthBits) + kBreakEven + 1;
            for (uint32_t k = 0; k < length; ++k) {
                uint8_t byte = window_[Mod(position + k)];
                out.Put(byte);
                window_[current_] = byte;
                current_ = Mod(current_ + 1);
            }
        }
        if (report) Callback(in.Taken(), total, false, false);
    }
}

bool LZSS::CompressBuf(const unsigned char* source, unsigned long& size, unsigned char* destination,
                       unsigned long capacity, bool reset) {
    if (!source || size == 0 || (!destination && capacity != 0)) return false;
    Reset(reset);
    countOnly_ = capacity == 0;
    capacity_ = static_cast<uint32_t>(capacity);
    BufferSource in(source, size);
    BufferSink out(destination, capacity_, countOnly_, outputCount_);
    CompressStream(in, out, size, false);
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
    BufferSource in(source, sourceLength);
    BufferSink out(destination, capacity_, countOnly_, outputCount_);
    ExpandStream(in, out, sourceLength, false);
    size = outputCount_;
    return countOnly_ || outputCount_ <= capacity_;
}
