#pragma once
// Bit packing of arrays of non-negative money amounts. Each amount is a
// fixed-point integer of lHigh integer and lLow fraction bits; runs of equal
// amounts are stored once with a count, and the integer precision grows by
// itself when an amount does not fit. Tokens, most significant bit first:
//   1 0 value             one amount
//   0 count-2(5) value    2 to 33 equal amounts
//   1 1 0 lHigh(5)        new integer precision for what follows
//   1 1 1 lLow(5)         new fraction precision for what follows
// A value has lHigh + lLow bits. The stream starts at lHigh 1, lLow 0; its
// last byte is padded with zero bits, so the reader needs the count.
#include <cstdint>

#include "basekit/foundation/formats/bitstream.h"
#include "basekit/export.h"

class xmoney;

class BASEKIT_API CMoneyPacker : public CBitStream {
public:
    CMoneyPacker(unsigned char* buffer, long capacity, long high, long low);
    CMoneyPacker(const CMoneyPacker&) = default;
    // Copies every field; both then write into the same buffer.
    CMoneyPacker& operator=(const CMoneyPacker&) = default;

    // Starts a new stream in buffer. A precision that a token cannot announce
    // (either part above 31 or below 0, or more than 32 bits in all) is
    // logged and replaced by 1 and 0.
    void Reset(unsigned char* buffer, long capacity, long high, long low);
    // Appends count amounts; 1 on success (also for no amounts), 0 when a
    // token cannot be written: the buffer is full, or an amount is negative
    // or needs more than 31 integer bits.
    long Pack(const xmoney* amounts, long count);
    // Writes what is pending and the last partial byte; the bytes used, or
    // -1 when the pending amounts cannot be written or the stream outgrew
    // the buffer.
    long Terminate();

    long GetHigh() const { return lHigh; }
    long GetLow() const { return lLow; }

private:
    bool PackBits();
    void SetPrecision(long high, long low);

    int32_t lHigh = 1;
    int32_t lLow = 0;
    int32_t totalBits = 1;
    uint32_t maxValue = 1;
    int32_t writtenHigh = 1;
    int32_t writtenLow = 0;
    int32_t runLength = 0;
    // The pending fixed-point value in 64 bits: a negative amount stays
    // negative, an amount of 2^32 or more saturates; neither can be stored.
    int64_t runValue = 0;
    long capacity_ = 0;
};

// Decodes up to count amounts from size bytes; the number decoded (fewer
// when the stream ends first), or -1 for a stream whose precision exceeds
// 32 bits.
BASEKIT_API long UnpackMoney(const unsigned char* buffer, long size, xmoney* out, long count);
