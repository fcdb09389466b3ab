#pragma once
// The two adaptive arithmetic coders of the block-sorting compressor: the
// primary coder for the symbols 0, 1 and 2 of the move-to-front stage and
// the secondary coder for the escaped indices. Both start from their
// initial state for every block; every rule here is part of the block
// format.
#include <cstddef>
#include <cstdint>

#include "basekit/export.h"

namespace zz {

// Writes bits least significant first into a fixed buffer. Bits that do
// not fit are dropped and mark the sink as overflowed.
class BASEKIT_API BitSink {
public:
    BitSink(uint8_t* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}
    void Put(unsigned bit) { PutBits(bit & 1u, 1); }
    // The n lowest bits (n at most 24), the lowest first.
    void PutBits(uint32_t bits, unsigned n) {
        acc_ |= bits << count_;
        count_ += n;
        while (count_ >= 8) {
            if (pos_ < capacity_) {
                buffer_[pos_++] = static_cast<uint8_t>(acc_);
            } else {
                overflow_ = true;
            }
            acc_ >>= 8;
            count_ -= 8;
        }
    }
    // n copies of one bit.
    void PutRepeated(unsigned bit, uint32_t n) {
        const uint32_t word = bit ? 0xFFFFu : 0u;
        for (; n >= 16; n -= 16) PutBits(word, 16);
        PutBits(word & ((1u << n) - 1u), n);
    }
    // Completes the last byte with zero bits.
    void Flush();
    size_t Size() const { return pos_; }
    bool Overflowed() const { return overflow_; }

private:
    uint8_t* buffer_;
    size_t capacity_;
    size_t pos_ = 0;
    uint32_t acc_ = 0;  // fewer than 8 bits waiting between calls
    unsigned count_ = 0;
    bool overflow_ = false;
};

// Codes count primary symbols (each 0, 1 or 2). False when the stream does
// not fit into the sink.
BASEKIT_API bool EncodePrimary(const uint8_t* symbols, size_t count, BitSink& sink);
// Decodes exactly count symbols; past the end of the stream zero bits are
// read. False when the stream is damaged.
BASEKIT_API bool DecodePrimary(const uint8_t* stream, size_t streamSize, uint8_t* symbols, size_t count);

// Codes count values, each below maxIndex (the largest move-to-front index
// of the block, 1 to 255).
BASEKIT_API bool EncodeSecondary(const uint8_t* values, size_t count, unsigned maxIndex, BitSink& sink);
BASEKIT_API bool DecodeSecondary(const uint8_t* stream, size_t streamSize, unsigned maxIndex, uint8_t* values,
                     size_t count);

// The bucket layout of the secondary coder for a given largest index: the
// number of buckets and the first value of each (bucket 0 holds the value
// 0 alone). Exposed for the tests.
struct BASEKIT_API SecondaryBuckets {
    unsigned count = 0;
    unsigned first[16] = {};
    unsigned size[16] = {};
};
BASEKIT_API SecondaryBuckets MakeSecondaryBuckets(unsigned maxIndex);

} // namespace zz
