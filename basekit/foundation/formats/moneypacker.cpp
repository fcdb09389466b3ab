/*
 * Packs money amounts into a bit stream as runs of equal fixed-point values, and decodes such a
 * stream. Pack converts each amount at the current fraction precision and holds one pending run;
 * PackBits writes that run when a different value arrives or the run is full, after tokens for any
 * changed precision. Terminate has to follow the last Pack, because until then the final run
 * exists only in the object. UnpackMoney tracks the precision by itself from the same start, 1 and
 * 0, and so follows the writer token by token.
 */
#include "basekit/foundation/formats/moneypacker.h"

#include <climits>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/formats/xmoney.h"

namespace {

ZR_MODULE_LOG(Logger, "crypt.packedmoney")

// A precision token holds 5 bits.
constexpr long kMaxPart = 31;
// maxValue has 32 bits, so 2^32 - 1 is the largest limit it can hold.
constexpr long kMaxTotal = 32;
constexpr uint64_t kFractionScale = 10000000000ull;  // 10^10: ten fraction digits

// The digits of an amount, read from its packed form.
struct Decimal {
    bool negative;
    uint64_t whole;     // below 10^10
    uint64_t fraction;  // below 10^10, in units of 10^-10
};

// Bytes 0 to 4 hold the ten whole digits and bytes 5 to 9 the ten fraction digits, high half-byte
// first. The lowest bit of byte 10 is the sign.
Decimal ToDecimal(const xmoney& amount) {
    unsigned char packed[11];
    amount.GetPacked(packed, sizeof packed);
    Decimal d{(packed[10] & 1) != 0, 0, 0};
    for (int i = 0; i < 20; ++i) {
        unsigned digit = i % 2 == 0 ? packed[i / 2] >> 4 : packed[i / 2] & 0x0F;
        uint64_t& part = i < 10 ? d.whole : d.fraction;
        part = part * 10 + digit;
    }
    return d;
}

// Works from the last digit to the first, since % 10 yields the lowest one. For 12.5, whole 12 and
// fraction 5000000000 give 0x12 in byte 4 and 0x50 in byte 5. Byte 10 stays 0, so the result is
// not negative.
xmoney FromDecimal(uint64_t whole, uint64_t fraction) {
    unsigned char packed[11] = {};
    for (int i = 19; i >= 0; --i) {
        uint64_t& part = i < 10 ? whole : fraction;
        unsigned digit = static_cast<unsigned>(part % 10);
        part /= 10;
        packed[i / 2] = static_cast<unsigned char>(packed[i / 2] | (i % 2 == 0 ? digit << 4 : digit));
    }
    xmoney m;
    m.SetPacked(packed, sizeof packed);
    return m;
}

// The amount times 2^low, cut toward zero, computed from the digits. An
// amount of 2^32 or more can never be stored and saturates.
int64_t FixedPoint(const xmoney& amount, int32_t low) {
    Decimal d = ToDecimal(amount);
    int64_t magnitude;
    if (d.whole >= (1ull << 32)) {
        magnitude = INT64_MAX;
    } else {
        // The fraction shifted by up to 31 bits can pass 64 bits, hence the 128-bit step. For 12.5
        // with low 2 the whole part gives 48 and the fraction 2, together 50. With whole below
        // 2^32 and low at most 31 the sum stays below 2^63.
        unsigned __int128 fraction = (static_cast<unsigned __int128>(d.fraction) << low) / kFractionScale;
        magnitude = static_cast<int64_t>((d.whole << low) + static_cast<uint64_t>(fraction));
    }
    return d.negative ? -magnitude : magnitude;
}

// value / 2^low with ten fraction digits, the rest cut off.
xmoney FromFixedPoint(uint64_t value, long low) {
    // The reverse of FixedPoint: 50 with low 2 gives whole 12 and rest 2, and 2 * 10^10 / 4 is the
    // fraction 5000000000.
    uint64_t whole = value >> low;
    uint64_t rest = value & ((1ull << low) - 1);
    auto fraction = static_cast<uint64_t>((static_cast<unsigned __int128>(rest) * kFractionScale) >> low);
    return FromDecimal(whole, fraction);
}

} // namespace

CMoneyPacker::CMoneyPacker(unsigned char* buffer, long capacity, long high, long low) {
    Reset(buffer, capacity, high, low);
}

void CMoneyPacker::SetPrecision(long high, long low) {
    lHigh = static_cast<int32_t>(high);
    lLow = static_cast<int32_t>(low);
    totalBits = lHigh + lLow;
    // The shift is done in 64 bits because totalBits can be 32, which would be too far for a
    // 32-bit operand.
    maxValue = static_cast<uint32_t>((1ull << totalBits) - 1);
}

void CMoneyPacker::Reset(unsigned char* buffer, long capacity, long high, long low) {
    capacity_ = buffer && capacity > 0 ? capacity : 0;
    InitStream(buffer, static_cast<unsigned long>(capacity_));
    FlushBitbuf();
    // Each part is checked before the sum is formed, so high + low cannot overflow.
    if (high < 0 || low < 0 || high > kMaxPart || low > kMaxPart) {
        Logger().Error("CMoneyPacker::Reset: lHigh %ld, lLow %ld out of range 0..31, ignoring caller-supplied values",
                       high, low);
        high = 1;
        low = 0;
    } else if (high + low > kMaxTotal) {
        Logger().Error("CMoneyPacker::Reset: lHigh %ld + lLow %ld > 32, ignoring caller-supplied values", high, low);
        high = 1;
        low = 0;
    }
    SetPrecision(high, low);
    // These are the reader's starting values, so any other precision is announced by the first
    // PackBits.
    writtenHigh = 1;
    writtenLow = 0;
    runLength = 0;
    runValue = 0;
}

bool CMoneyPacker::PackBits() {
    if (static_cast<long>(GetPosition()) > capacity_) return false;
    // Adds one integer bit at a time: value 5 at 1 and 0 raises the limit from 1 to 3 to 7 and
    // stops at lHigh 3. The fraction bits stay as they are, so the pending value keeps its scale.
    while (runValue < 0 || static_cast<uint64_t>(runValue) > maxValue) {
        // A negative amount never fits.
        if (totalBits >= kMaxTotal || lHigh >= kMaxPart) {
            return Logger().Error("CMoneyPacker::PackBits: can't increase bit precision: lHigh %ld, lLow %ld",
                                  static_cast<long>(lHigh), static_cast<long>(lLow));
        }
        SetPrecision(lHigh + 1, lLow);
    }
    if (lHigh != writtenHigh) {
        WriteBits(6, 3);
        WriteBits(static_cast<unsigned long>(lHigh), 5);
        writtenHigh = lHigh;
    }
    if (lLow != writtenLow) {
        WriteBits(7, 3);
        WriteBits(static_cast<unsigned long>(lLow), 5);
        writtenLow = lLow;
    }
    if (runLength == 1) {
        WriteBits(2, 2);
    } else {
        WriteBits(0, 1);
        // Lengths 2 to 33 are stored as 0 to 31, which just fills five bits.
        WriteBits(static_cast<unsigned long>(runLength - 2), 5);
    }
    WriteBits(static_cast<unsigned long>(runValue), totalBits);
    return true;
}

long CMoneyPacker::Pack(const xmoney* amounts, long count) {
    if (count < 1) return 1;
    if (!amounts) return 0;
    for (long i = 0; i < count; ++i) {
        // Amounts are compared after conversion, so those differing only below the kept fraction
        // bits share a run: with lLow 2, both 1.30 and 1.40 become 5.
        int64_t value = FixedPoint(amounts[i], lLow);
        if (runLength == 0) {
            runValue = value;
            runLength = 1;
        } else if (value == runValue) {
            if (++runLength == 33) {
                if (!PackBits()) return 0;
                runLength = 0;
            }
        } else {
            if (!PackBits()) return 0;
            runValue = value;
            runLength = 1;
        }
    }
    return 1;
}

long CMoneyPacker::Terminate() {
    if (runLength > 0) {
        if (!PackBits()) return -1;
        runLength = 0;
    }
    FlushBits();
    long used = static_cast<long>(GetPosition());
    return used > capacity_ ? -1 : used;
}

long UnpackMoney(const unsigned char* buffer, long size, xmoney* out, long count) {
    if (!out || count < 1) return 0;
    // A null buffer or negative size counts as an empty stream, and the result is 0.
    if (!buffer || size < 0) size = 0;
    if (size > INT32_MAX) size = INT32_MAX;  // the bit stream counts bytes in 32 bits
    CBitStream in;
    in.InitStream(const_cast<unsigned char*>(buffer), static_cast<unsigned long>(size));
    uint64_t bitsLeft = static_cast<uint64_t>(size) * 8;
    // Every read is checked against what is left: a cut stream ends the
    // decoding with the amounts decoded so far.
    auto take = [&](long bits, unsigned long& value) {
        if (static_cast<uint64_t>(bits) > bitsLeft) return false;
        bitsLeft -= static_cast<uint64_t>(bits);
        value = in.ReadBits(bits);
        return true;
    };
    long high = 1;
    long low = 0;
    long decoded = 0;
    unsigned long bit = 0;
    while (decoded < count && take(1, bit)) {
        if (bit == 0) {
            unsigned long repeats = 0;
            unsigned long value = 0;
            if (!take(5, repeats) || !take(high + low, value)) break;
            const xmoney amount = FromFixedPoint(value, low);
            // The second condition cuts a run that is longer than the room left in out.
            for (unsigned long k = 0; k < repeats + 2 && decoded < count; ++k) out[decoded++] = amount;
            continue;
        }
        if (!take(1, bit)) break;
        if (bit == 0) {
            unsigned long value = 0;
            if (!take(high + low, value)) break;
            out[decoded++] = FromFixedPoint(value, low);
            continue;
        }
        unsigned long kind = 0;
        unsigned long precision = 0;
        // The prefix 11 is already read. This third bit selects the integer part (0) or the
        // fraction part (1), and the new width applies to the values after it.
        if (!take(1, kind) || !take(5, precision)) break;
        (kind ? low : high) = static_cast<long>(precision);
        if (high + low > kMaxTotal) {
            Logger().Error("UnpackMoney: lHigh %ld + lLow %ld > 32, bad money stream", high, low);
            return -1;
        }
    }
    return decoded;
}
