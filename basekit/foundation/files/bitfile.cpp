/*
 * Moves bits through a one-byte buffer above CFile's byte calls. Reading and writing share bits_
 * and count_, so leftovers must be flushed or dropped before changing direction. FlushBits has to
 * run before Close, which would otherwise lose a last partial byte.
 */
#include "basekit/foundation/files/bitfile.h"

short CBitFile::ReadBit() {
    if (count_ == 0) {
        signed char byte = 0;
        if (!ReadByte(&byte)) byte = 0;
        bits_ = static_cast<uint8_t>(byte);
        count_ = 8;
    }
    --count_;
    return static_cast<short>((bits_ >> count_) & 1);
}

unsigned long CBitFile::ReadBits(short count) {
    unsigned long value = 0;
    for (short i = 0; i < count; ++i) value = value << 1 | static_cast<unsigned long>(ReadBit());
    return value;
}

void CBitFile::WriteBit(unsigned char bit) {
    bits_ = static_cast<uint8_t>(bits_ << 1 | (bit & 1));
    if (++count_ == 8) {
        WriteByte(static_cast<signed char>(bits_));
        bits_ = 0;
        count_ = 0;
    }
}

void CBitFile::WriteBits(unsigned long value, unsigned char count) {
    while (count > 0) {
        --count;
        WriteBit(static_cast<unsigned char>((value >> count) & 1));
    }
}

void CBitFile::FlushBits() {
    // Three pending bits 101 are shifted up by five and written as 0xA0.
    if (count_ > 0) WriteByte(static_cast<signed char>(bits_ << (8 - count_)));
    FlushBitbuf();
}

void CBitFile::FlushBitbuf() {
    bits_ = 0;
    count_ = 0;
}
