#pragma once
// A file read and written bit by bit, most significant bit first.
#include <cstdint>

#include "basekit/foundation/files/file.h"
#include "basekit/export.h"

class BASEKIT_API CBitFile : public CFile {
public:
    CBitFile() = default;
    ~CBitFile() override = default;

    // The next bit; past the end of the file, zero bits.
    short ReadBit();
    // count bits, the first read in the highest position.
    unsigned long ReadBits(short count);
    void WriteBit(unsigned char bit);
    // Bit count-1 of the value first, bit 0 last.
    void WriteBits(unsigned long value, unsigned char count);
    // Writes pending bits as one byte padded with zero low-order bits.
    void FlushBits();
    // Forgets pending bits without writing them.
    void FlushBitbuf();

private:
    uint8_t bits_ = 0;
    uint8_t count_ = 0;
};
