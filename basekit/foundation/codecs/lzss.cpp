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

// The 17 bytes of a phrase as two big-endian words and a byte, so that
// comparing them as numbers compares the bytes in order.
struct Phrase {
    uint64_t head;
    uint64_t middle;
    uint8_t last;
};

uint64_t LoadBig64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}

Phrase LoadPhrase(const uint8_t* p) {
    static_assert(LZSS::kLookAhead == 17, "two words and a byte");
    return {LoadBig64(p), LoadBig64(p + 8), p[16]};
}

// Length of the common start of two phrases (at most kLookAhead); notBelow
// tells whether a sorts at or after b. Without branches on the data: the
// search steps depend on each other, so a mispredicted branch costs more
// than computing every case.
int ComparePhrases(const Phrase& a, const Phrase& b, bool& notBelow) {
    const uint64_t x0 = a.head ^ b.head, x1 = a.middle ^ b.middle;
    const bool same0 = x0 == 0, same1 = x1 == 0;
    const int in0 = __builtin_clzll(x0 | 1) >> 3, in1 = 8 + (__builtin_clzll(x1 | 1) >> 3);
    const int common = same0 ? (same1 ? 16 + (a.last == b.last) : in1) : in0;
    const uint64_t wa = same0 ? a.middle : a.head, wb = same0 ? b.middle : b.head;
    notBelow = (same0 && same1) ? a.last >= b.last : wa > wb;
    return common;
}

} // namespace

LZSS::LZSS() { Reset(true); }

void LZSS::Reset(bool full) {
    if (full) {
        std::memset(window_, 0, sizeof window_);
        std::memset(tree_, 0, sizeof tree_);
        std::memset(firstNode_, 0, sizeof firstNode_);
        current_ = 1;
        tree_[kRoot].child[1] = 1;
        tree_[1].parent = kRoot;
        tree_[1].child[0] = tree_[1].child[1] = 0;
        ordered_ = true;
        expanded_ = false;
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
//
// A binary search tree of the phrases in the window, one node per position,
// child[0] smaller, child[1] larger; node kRoot holds the root in child[1].
// Equal phrases are never both in the tree: a new one takes the old one's
// place. The walk from the root decides the stream: the match is the last
// node on the path whose common start with the phrase is at least the best
// so far.
//
// While the tree is in key order, that walk's result follows from the
// phrase's two neighbours in key order, which are both on the path, the
// deeper one last: every node between them on the path shares less with the
// phrase than the deeper one. So the match is the deeper neighbour unless
// the other one shares more. The neighbours can then be found from a nearby
// node instead of the root: if n is a neighbour of the phrase at p - 1 and
// shares 1 to 16 bytes with it, the phrase at n + 1 lies on the same side of
// the phrase at p (both lost their first byte).

int LZSS::AttachPhrase(uint16_t position, uint16_t deeper, int side, const uint16_t neighbour[2],
                       const int common[2]) {
    tree_[deeper].child[side] = position;
    tree_[position].parent = deeper;
    tree_[position].child[0] = tree_[position].child[1] = 0;
    uint16_t& first = firstNode_[window_[position]];
    if (first == 0) first = position;
    // The new leaf went to deeper's larger side when deeper is below it.
    const int deep = side == 1 ? 0 : 1;
    const uint16_t other = neighbour[1 - deep];
    int matchLength = common[deep];
    matchPosition_ = deeper;
    if (other != 0 && common[1 - deep] > matchLength) {
        matchLength = common[1 - deep];
        matchPosition_ = other;
    }
    // A neighbour sharing a single byte gives a hint far off; the walk from
    // the root is quicker then.
    for (int k = 0; k < 2; ++k) {
        hint_[k] = neighbour[k] != 0 && common[k] >= 2 ? Mod(neighbour[k] + 1u) : 0;
    }
    return matchLength;
}

int LZSS::ReplacePhrase(uint16_t oldNode, uint16_t position) {
    matchPosition_ = oldNode;
    ReplaceNode(oldNode, position);
    uint16_t& first = firstNode_[window_[position]];
    if (first == oldNode) first = position;
    hint_[0] = hint_[1] = 0;
    return static_cast<int>(kLookAhead);
}

int LZSS::AddPhrase(uint16_t position) {
    const uint16_t hint[2] = {hint_[0], hint_[1]};
    hint_[0] = hint_[1] = 0;
    if (position == 0) return 0;  // position 0 is the end marker, never a source
    const Phrase phrase = LoadPhrase(window_ + position);
    uint16_t neighbour[2] = {0, 0};
    int common[2] = {0, 0};
    bool notBelow = false;
    int from = -1;
    if (ordered_) {
        if (hint[0] != 0 && tree_[hint[0]].parent != 0) from = 0;
        else if (hint[1] != 0 && tree_[hint[1]].parent != 0) from = 1;
    }
    if (from >= 0) {
        // The phrase lies on the side `toward` of the hint. Climb to the
        // lowest node whose subtree holds the phrase's place: ancestors
        // reached from their `toward` child lie on the hint's side as well;
        // the first one reached from the other child bounds the subtree.
        const int toward = 1 - from;
        uint16_t node = hint[from];
        neighbour[from] = node;
        common[from] = ComparePhrases(phrase, LoadPhrase(window_ + node), notBelow);
        for (;;) {
            uint16_t below = node, bound = tree_[node].parent;
            while (bound != kRoot && tree_[bound].child[toward] == below) {
                below = bound;
                bound = tree_[bound].parent;
            }
            if (bound == kRoot) break;
            const int i = ComparePhrases(phrase, LoadPhrase(window_ + bound), notBelow);
            if (i == static_cast<int>(kLookAhead)) return ReplacePhrase(bound, position);
            if (notBelow == (from == 1)) {  // beyond the phrase: the subtree of node holds its place
                neighbour[toward] = bound;
                common[toward] = i;
                break;
            }
            node = bound;
            neighbour[from] = bound;
            common[from] = i;
        }
        uint16_t test = tree_[node].child[toward];
        if (test == 0) return AttachPhrase(position, node, toward, neighbour, common);
        for (;;) {
            const int i = ComparePhrases(phrase, LoadPhrase(window_ + test), notBelow);
            if (i == static_cast<int>(kLookAhead)) return ReplacePhrase(test, position);
            const int side = notBelow ? 1 : 0;
            neighbour[1 - side] = test;
            common[1 - side] = i;
            const uint16_t child = tree_[test].child[side];
            if (child == 0) return AttachPhrase(position, test, side, neighbour, common);
            test = child;
        }
    }

    // The walk from the root. A stream continued for a whole window with
    // one-byte messages adds no phrase and leaves the tree empty: the phrase
    // becomes the root. (Walking on from node 0 there could match at
    // position 0, the end marker, and cut the stream short.)
    uint16_t test = tree_[kRoot].child[1];
    if (test == 0) {
        tree_[kRoot].child[1] = position;
        tree_[position].parent = kRoot;
        tree_[position].child[0] = tree_[position].child[1] = 0;
        firstNode_[window_[position]] = position;
        return 0;
    }
    // The nodes above the highest one sharing the first byte share nothing.
    if (ordered_ && firstNode_[window_[position]] != 0) test = firstNode_[window_[position]];
    int matchLength = 0;
    uint16_t match = 0;
    for (;;) {
        const int i = ComparePhrases(phrase, LoadPhrase(window_ + test), notBelow);
        if (i >= matchLength) {
            matchLength = i;
            match = test;
            if (matchLength >= static_cast<int>(kLookAhead)) return ReplacePhrase(test, position);
        }
        const int side = notBelow ? 1 : 0;
        neighbour[1 - side] = test;
        common[1 - side] = i;
        const uint16_t child = tree_[test].child[side];
        if (child == 0) {
            AttachPhrase(position, test, side, neighbour, common);
            matchPosition_ = match;
            return matchLength;
        }
        test = child;
    }
}

void LZSS::ContractNode(uint16_t oldNode, uint16_t newNode) {
    uint16_t parent = tree_[oldNode].parent;
    tree_[newNode].parent = parent;
    if (tree_[parent].child[1] == oldNode) tree_[parent].child[1] = newNode;
    else tree_[parent].child[0] = newNode;
    tree_[oldNode].parent = 0;
}

void LZSS::ReplaceNode(uint16_t oldNode, uint16_t newNode) {
    uint16_t parent = tree_[oldNode].parent;
    if (tree_[parent].child[0] == oldNode) tree_[parent].child[0] = newNode;
    else tree_[parent].child[1] = newNode;
    tree_[newNode] = tree_[oldNode];
    tree_[tree_[newNode].child[0]].parent = newNode;
    tree_[tree_[newNode].child[1]].parent = newNode;
    tree_[oldNode].parent = 0;
}

uint16_t LZSS::FindNextNode(uint16_t node) const {
    uint16_t next = tree_[node].child[0];
    while (tree_[next].child[1] != 0) next = tree_[next].child[1];
    return next;
}

uint16_t LZSS::HighestStartingWith(uint16_t node, uint8_t byte) const {
    while (node != 0 && window_[node] != byte) node = tree_[node].child[window_[node] < byte ? 1 : 0];
    return node;
}

void LZSS::IndexFirstBytes() {
    std::memset(firstNode_, 0, sizeof firstNode_);
    // Every node before its subtrees, so the first one met with a byte is
    // the highest.
    uint16_t node = tree_[kRoot].child[1];
    while (node != 0) {
        uint16_t& first = firstNode_[window_[node]];
        if (first == 0) first = node;
        if (tree_[node].child[0] != 0) {
            node = tree_[node].child[0];
            continue;
        }
        uint16_t from = node;
        node = tree_[node].child[1];
        while (node == 0 && from != tree_[kRoot].child[1]) {
            const uint16_t parent = tree_[from].parent;
            if (tree_[parent].child[0] == from) node = tree_[parent].child[1];
            from = parent;
        }
    }
}

void LZSS::DeletePhrase(uint16_t position) {
    // Node 0 is never a phrase; writes through empty links may leave a
    // parent in it, which must not make it look like a member.
    if (position == 0 || tree_[position].parent == 0) return;
    const uint8_t byte = window_[position];
    const uint16_t smaller = tree_[position].child[0], larger = tree_[position].child[1];
    if (smaller == 0 || larger == 0) {
        const uint16_t child = larger == 0 ? smaller : larger;
        ContractNode(position, child);
        if (firstNode_[byte] == position) firstNode_[byte] = ordered_ ? HighestStartingWith(child, byte) : 0;
        return;
    }
    // The next smaller phrase takes the place: it rises above the nodes on
    // the way down to it.
    const uint16_t replacement = FindNextNode(position);
    uint16_t& first = firstNode_[window_[replacement]];
    for (uint16_t node = smaller; node != replacement; node = tree_[node].child[1]) {
        if (node == first) first = replacement;
    }
    ContractNode(replacement, tree_[replacement].child[0]);
    ReplaceNode(position, replacement);
    if (firstNode_[byte] == position) {
        firstNode_[byte] = window_[replacement] == byte ? replacement
                                                         : ordered_ ? HighestStartingWith(larger, byte) : 0;
    }
}

// ---- streams

template <class In, class Out>
void LZSS::CompressWith(In& in, Out& sink, unsigned long total, bool report) {
    BitWriter<Out> out(sink);
    // A stream that goes on changes the ends of the last phrases put in the
    // tree: it may then be out of key order, and only the walk from the
    // root gives the stream's matches.
    for (uint32_t back = 1; back < kLookAhead; ++back) {
        const uint16_t position = Mod(current_ - back);
        if (position != 0 && tree_[position].parent != 0) ordered_ = false;
    }
    // After an expansion the phrases ahead may still stand in the tree from
    // an earlier turn of the window; a match must never point at bytes the
    // peer has not seen yet. (Compression itself keeps them out: each one
    // leaves as its byte comes in.)
    if (expanded_) {
        for (uint32_t ahead = 0; ahead < kLookAhead; ++ahead) DeletePhrase(Mod(current_ + ahead));
        expanded_ = false;
    }
    hint_[0] = hint_[1] = 0;
    int lookAhead = 0;
    for (; lookAhead < static_cast<int>(kLookAhead); ++lookAhead) {
        uint8_t byte;
        if (!in.Get(byte)) break;
        SetWindow(Mod(current_ + lookAhead), byte);
    }
    if (ordered_) IndexFirstBytes();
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
    ordered_ = false;  // the window changes under the tree
    expanded_ = true;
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
    ordered_ = false;  // the window changes under the tree
    expanded_ = true;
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
