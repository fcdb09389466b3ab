#pragma once
// The two adaptive arithmetic coders of the block-sorting compressor: the
// primary coder for the symbols 0, 1 and 2 of the move-to-front stage and
// the secondary coder for the escaped indices. Both start from their
// initial state for every block; every rule here is part of the block
// format.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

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

// How many symbols a decoder has written so far, for a thread that reads
// them while it runs: the decoder publishes its count after each piece of
// kDecodedPiece symbols (the last one too); its caller calls Fail() when
// the decoder found the stream damaged.
class BASEKIT_API Decoded {
public:
    void Publish(size_t count) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            count_ = count;
        }
        more_.notify_one();
    }
    void Fail() { Publish(kFailed); }
    // The count once it is above have; 0 when the decoder failed. Waits for
    // it.
    size_t Await(size_t have) {
        std::unique_lock<std::mutex> lock(mutex_);
        more_.wait(lock, [&] { return count_ > have; });
        return count_ == kFailed ? 0 : count_;
    }

private:
    static constexpr size_t kFailed = SIZE_MAX;
    std::mutex mutex_;
    std::condition_variable more_;
    size_t count_ = 0;
};
constexpr size_t kDecodedPiece = 8192;

// Codes count primary symbols (each 0, 1 or 2). False when the stream does
// not fit into the sink.
BASEKIT_API bool EncodePrimary(const uint8_t* symbols, size_t count, BitSink& sink);
// Decodes exactly count symbols; past the end of the stream zero bits are
// read. False when the stream is damaged.
BASEKIT_API bool DecodePrimary(const uint8_t* stream, size_t streamSize, uint8_t* symbols, size_t count,
                               Decoded* decoded = nullptr);

// Codes count values, each below maxIndex (the largest move-to-front index
// of the block, 1 to 255).
BASEKIT_API bool EncodeSecondary(const uint8_t* values, size_t count, unsigned maxIndex, BitSink& sink);
BASEKIT_API bool DecodeSecondary(const uint8_t* stream, size_t streamSize, unsigned maxIndex, uint8_t* values,
                                 size_t count, Decoded* decoded = nullptr);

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
