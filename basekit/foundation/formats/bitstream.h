#pragma once
// Bit fields of any width in a caller-owned byte buffer, most significant
// bit first, and a run-length packing of fixed-width values on top.
#include <climits>
#include <cmath>
#include <cstdint>

#include "basekit/export.h"

class xmoney;

class BASEKIT_API CBitStream {
public:
    CBitStream() = default;

    // Sets the buffer; position and pending bits stay as they are.
    void InitStream(unsigned char* buffer);
    // The same for a buffer of known size (outside data): reads past its
    // end give zero bits and bytes written past it are dropped.
    void InitStream(unsigned char* buffer, unsigned long size);

    // Writes bits n-1 down to 0 of value; n < 1 writes nothing.
    void WriteBits(unsigned long value, long n);
    // The next n bits, the first read in the highest place; n < 1 gives 0.
    unsigned long ReadBits(long n);
    // Stores the pending bits at the top of a byte padded with zeros and
    // advances the position; the pending bits themselves are kept.
    void FlushBits();
    // Clears the pending bits and sets the position to 0.
    void FlushBitbuf();

    uint32_t GetPosition() const { return position_; }

private:
    unsigned char pendingBits_ = 0;
    unsigned char pendingCount_ = 0;
    unsigned char* buffer_ = nullptr;
    uint32_t position_ = 0;
    unsigned long size_ = ULONG_MAX;
};

// Run-length packing of values of width integer bits + fraction bits:
// a single value is 0 and the value, a run is 1, k (4 bits) and the value,
// standing for k + 1 copies.
class BASEKIT_API CRle {
public:
    CRle() = default;

    // Logs when the width exceeds 32 bits; the fields are set all the same.
    void Init(long integerBits, long fractionBits);

    // Packs count values of the width read from source; bytes written.
    long Pack(unsigned char* source, unsigned char* target, long count);
    // Unpacks the tokens of sourceLength bytes; bytes written, never more
    // than targetSize.
    long Unpack(unsigned char* source, unsigned char* target, long sourceLength,
                unsigned long targetSize = ULONG_MAX);

    // Fixed-point values: value x 2^fraction bits, truncated toward zero.
    long PackDoubles(double* values, char* target, long count);
    // 1 when exactly count values came out, else 0.
    long UnpackDoubles(double* values, char* source, long sourceLength, long count);

    // The same for money amounts: amount x 2^fraction bits as a long.
    long PackMoneys(xmoney* values, char* target, long count);
    long UnpackMoneys(xmoney* values, char* source, long sourceLength, long count);

    long GetIntegerBits() const { return integerBits_; }
    long GetFractionBits() const { return fractionBits_; }
    long GetWidth() const { return width_; }

private:
    // A temporary bit stream of (W + 1) x count / 8 + 2 bytes.
    class Scratch {
    public:
        Scratch(CRle& rle, long count);
        ~Scratch();
        Scratch(const Scratch&) = delete;
        Scratch& operator=(const Scratch&) = delete;
        bool Ok() const { return data_ != nullptr; }
        void Put(uint64_t value);
        long PackTo(char* target);
        // Unpacks into the scratch; the number of values it holds after.
        long UnpackFrom(char* source, long sourceLength);
        uint64_t Get();

    private:
        CRle& rle_;
        long count_;
        unsigned long size_ = 0;
        unsigned char* data_ = nullptr;
        CBitStream stream_;
    };

    double Scale() const { return std::ldexp(1.0, static_cast<int>(fractionBits_)); }

    int32_t fractionBits_ = 0;
    int32_t integerBits_ = 0;
    int32_t width_ = 0;
    long unpackedValues_ = 0;
};
