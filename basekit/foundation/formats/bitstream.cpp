/*
 * Packs fixed-width values into run-length tokens at bit level and restores them. The double and
 * money calls of CRle put a Scratch between the caller's array and the packed bytes: values go in
 * as fixed-point integers, then Pack turns them into tokens, and unpacking takes the same path
 * backwards. A CBitStream has one position and one pending byte for both directions, so it must be
 * rewound before it changes from writing to reading. Init has to set the same widths on both sides
 * first.
 */
#include "basekit/foundation/formats/bitstream.h"

#include <cstring>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/containers/memory.h"
#include "basekit/foundation/formats/xmoney.h"

namespace {

ZR_MODULE_LOG(Logger, "foundation.rle")

} // namespace

// ---- CBitStream -----------------------------------------------------------

void CBitStream::InitStream(unsigned char* buffer) {
    buffer_ = buffer;
    size_ = ULONG_MAX;
}

void CBitStream::InitStream(unsigned char* buffer, unsigned long size) {
    buffer_ = buffer;
    size_ = size;
}

// Pending bits gather at the low end of the byte, which is stored once eight are in. WriteBits(5,
// 3) on a fresh stream leaves 101 pending, and five more bits complete the byte.
void CBitStream::WriteBits(unsigned long value, long n) {
    for (long i = n - 1; i >= 0; --i) {
        // Shifting a 64-bit value by 64 or more is undefined, so places above bit 63 are written
        // as zeros.
        unsigned bit = i < 64 ? static_cast<unsigned>((value >> i) & 1u) : 0u;
        pendingBits_ = static_cast<unsigned char>(pendingBits_ << 1 | bit);
        if (++pendingCount_ == 8) {
            if (position_ < size_) buffer_[position_] = pendingBits_;
            // The position moves on even when the byte was dropped, so GetPosition tells how many
            // bytes the data needs, not how many were stored.
            ++position_;
            pendingBits_ = 0;
            pendingCount_ = 0;
        }
    }
}

unsigned long CBitStream::ReadBits(long n) {
    unsigned long value = 0;
    for (long i = 0; i < n; ++i) {
        if (pendingCount_ == 0) {
            pendingBits_ = position_ < size_ ? buffer_[position_] : 0;
            ++position_;
            pendingCount_ = 8;
        }
        value = value << 1 | ((pendingBits_ >> 7) & 1u);
        pendingBits_ = static_cast<unsigned char>(pendingBits_ << 1);
        --pendingCount_;
    }
    return value;
}

void CBitStream::FlushBits() {
    if (pendingCount_ == 0) return;
    // Writing keeps its bits low, so they move up to where ReadBits looks first: 101 with a count
    // of 3 becomes 10100000. A second call would store this byte again at the next position.
    if (position_ < size_) buffer_[position_] = static_cast<unsigned char>(pendingBits_ << (8 - pendingCount_));
    ++position_;
}

void CBitStream::FlushBitbuf() {
    pendingBits_ = 0;
    pendingCount_ = 0;
    position_ = 0;
}

// ---- CRle -----------------------------------------------------------------

void CRle::Init(long integerBits, long fractionBits) {
    integerBits_ = static_cast<int32_t>(integerBits);
    fractionBits_ = static_cast<int32_t>(fractionBits);
    width_ = integerBits_ + fractionBits_;
    if (width_ > 32) Logger().Error("RLE Bit count can't exceed 32!");
}

namespace {

// repeats counts the copies beyond the first and must stay within 0 to 15 to fit four bits. At
// width 8 a single value takes 9 bits and a run 13, whatever its length.
void WriteToken(CBitStream& out, unsigned long value, unsigned long repeats, long width) {
    if (repeats == 0) {
        out.WriteBits(0, 1);
    } else {
        out.WriteBits(1, 1);
        out.WriteBits(repeats, 4);
    }
    out.WriteBits(value, width);
}

} // namespace

long CRle::Pack(unsigned char* source, unsigned char* target, long count) {
    if (!source || !target || count <= 0) return 0;
    CBitStream in, out;
    // Neither stream is given a size here, so source must hold count x width_ bits and target must
    // have room for every token.
    in.InitStream(source);
    out.InitStream(target);
    unsigned long previous = in.ReadBits(width_);
    unsigned long repeats = 0;
    for (long i = 1; i < count; ++i) {
        unsigned long value = in.ReadBits(width_);
        if (value == previous) {
            // With 20 equal values the counter reaches 16 at i = 16, a token for 16 copies goes
            // out, and counting restarts from the 17th value. The last three raise it to 3, which
            // the token after the loop writes as 4 copies.
            if (++repeats == 16) {
                // A group holds at most 16 copies; this value starts the next.
                WriteToken(out, previous, 15, width_);
                repeats = 0;
            }
        } else {
            WriteToken(out, previous, repeats, width_);
            repeats = 0;
            previous = value;
        }
    }
    WriteToken(out, previous, repeats, width_);
    out.FlushBits();
    return static_cast<long>(out.GetPosition());
}

long CRle::Unpack(unsigned char* source, unsigned char* target, long sourceLength, unsigned long targetSize) {
    unpackedValues_ = 0;
    if (!source || !target || sourceLength <= 0) return 0;
    const uint64_t width = width_ > 0 ? static_cast<uint64_t>(width_) : 0;
    CBitStream in, out;
    in.InitStream(source, static_cast<unsigned long>(sourceLength));
    out.InitStream(target, targetSize);
    // A token is read only while a whole one remains: the zero bits that
    // complete the last byte are shorter than any token of 7 or more value
    // bits, and narrower values must not lose their last tokens.
    const uint64_t totalBits = static_cast<uint64_t>(sourceLength) * 8;
    uint64_t readBits = 0, writtenBits = 0;
    while (totalBits - readBits >= 1 + width) {
        unsigned long copies = 1;
        if (in.ReadBits(1)) {
            // The flag bit is not yet in readBits, so a run token still needs 1 + 4 + width bits;
            // one that is cut off ends the data.
            if (totalBits - readBits < 5 + width) break;
            copies = in.ReadBits(4) + 1;
            readBits += 4;
        }
        ++readBits;
        unsigned long value = in.ReadBits(static_cast<long>(width));
        readBits += width;
        for (unsigned long c = 0; c < copies; ++c) {
            // Rounds up to whole bytes before anything is written. With width 12 and a target of 4
            // bytes, two values need 3 bytes and fit, while a third would need 5 and ends the
            // unpacking.
            if ((writtenBits + width + 7) / 8 > targetSize) {
                out.FlushBits();
                return static_cast<long>(out.GetPosition());
            }
            out.WriteBits(value, static_cast<long>(width));
            writtenBits += width;
            ++unpackedValues_;
        }
    }
    out.FlushBits();
    return static_cast<long>(out.GetPosition());
}

CRle::Scratch::Scratch(CRle& rle, long count) : rle_(rle), count_(count) {
    uint64_t width = rle.width_ > 0 ? static_cast<uint64_t>(rle.width_) : 0;
    // Ten values of width 17 give 180 / 8 + 2 = 24 bytes, where their 170 bits fill 22. On an
    // early return data_ stays null, which Ok reports.
    uint64_t size = (width + 1) * static_cast<uint64_t>(count) / 8 + 2;
    if (count <= 0 || size > 0x7FFFFFFFu) return;
    size_ = static_cast<unsigned long>(size);
    data_ = static_cast<unsigned char*>(xAllocMem(size_));
    if (!data_) return;
    std::memset(data_, 0, size_);
    stream_.InitStream(data_, size_);
}

CRle::Scratch::~Scratch() {
    if (data_) xFreeMem(data_);
}

void CRle::Scratch::Put(uint64_t value) { stream_.WriteBits(static_cast<unsigned long>(value), rle_.width_); }

uint64_t CRle::Scratch::Get() { return stream_.ReadBits(rle_.width_); }

long CRle::Scratch::PackTo(char* target) {
    stream_.FlushBits();
    return rle_.Pack(data_, reinterpret_cast<unsigned char*>(target), count_);
}

long CRle::Scratch::UnpackFrom(char* source, long sourceLength) {
    // Passing size_ stops a source that holds more values than expected at the end of the scratch.
    rle_.Unpack(reinterpret_cast<unsigned char*>(source), data_, sourceLength, size_);
    stream_.FlushBitbuf();
    return rle_.unpackedValues_;
}

long CRle::PackDoubles(double* values, char* target, long count) {
    if (!values || !target || count <= 0) return 0;
    Scratch scratch(*this, count);
    if (!scratch.Ok()) return 0;
    const double scale = Scale();
    for (long i = 0; i < count; ++i) {
        double scaled = std::trunc(values[i] * scale);
        // Values no 64-bit integer holds (and NaN) have no low bits to keep.
        int64_t whole = std::fabs(scaled) < 9.2e18 ? static_cast<int64_t>(scaled) : 0;
        scratch.Put(static_cast<uint64_t>(whole));
    }
    return scratch.PackTo(target);
}

long CRle::UnpackDoubles(double* values, char* source, long sourceLength, long count) {
    if (!values || !source || count <= 0) return 0;
    Scratch scratch(*this, count);
    if (!scratch.Ok()) return 0;
    long have = scratch.UnpackFrom(source, sourceLength);
    // At narrow widths the zero bits filling the last byte can read as extra tokens, so have may
    // exceed count. When it falls short, the remaining entries of values are left as they were.
    long n = have < count ? have : count;
    const double scale = Scale();
    for (long i = 0; i < n; ++i) values[i] = static_cast<double>(scratch.Get()) / scale;
    return n == count ? 1 : 0;
}

long CRle::PackMoneys(xmoney* values, char* target, long count) {
    if (!values || !target || count <= 0) return 0;
    Scratch scratch(*this, count);
    if (!scratch.Ok()) return 0;
    for (long i = 0; i < count; ++i) {
        // A shift by a negative or too large count is undefined, so the integer factor serves 0 to
        // 61 fraction bits and the double factor the rest.
        xmoney scaled = fractionBits_ >= 0 && fractionBits_ < 62 ? values[i] * (1L << fractionBits_)
                                                               : values[i] * Scale();
        scratch.Put(static_cast<uint64_t>(static_cast<int64_t>(scaled.ToLong())));
    }
    return scratch.PackTo(target);
}

long CRle::UnpackMoneys(xmoney* values, char* source, long sourceLength, long count) {
    if (!values || !source || count <= 0) return 0;
    Scratch scratch(*this, count);
    if (!scratch.Ok()) return 0;
    long have = scratch.UnpackFrom(source, sourceLength);
    long n = have < count ? have : count;
    for (long i = 0; i < n; ++i) {
        xmoney amount(static_cast<long>(scratch.Get()));
        values[i] = fractionBits_ == 0 ? amount : amount.ConvertDoubleThenDivide(Scale());
    }
    return n == count ? 1 : 0;
}
