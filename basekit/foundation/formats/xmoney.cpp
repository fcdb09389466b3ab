/*
 * Implements decimal amounts held as twenty separate digits, a sign and an invalid flag, with
 * conversions to and from text, double and two byte layouts. Arithmetic loads the digits into two
 * integers below 10^10, works on those and writes the digits back, wrapping the integer part and
 * cutting surplus fraction digits. Text and double input pass through Translate, which turns bad
 * input into an invalid zero. The binary operators receive their sides as Operand or Factor, and
 * arithmetic carries the invalid flag of either side into the result.
 */
#include "basekit/foundation/formats/xmoney.h"

#include <charconv>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>

#include "basekit/foundation/logging/log.h"

namespace {

ZR_MODULE_LOG(Logger, "container.money")

constexpr uint64_t kTenDigits = 10000000000ull;  // 10^10
// Two limbs multiply to less than 10^10, so a column of four products plus a carry stays far below
// the uint64_t limit.
constexpr uint64_t kLimb = 100000;               // products work in limbs of five digits

constexpr uint64_t Pow10(unsigned n) {
    uint64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The fraction digits a text form shows: -1 (and any other out-of-range
// count) means all ten.
long FractionCount(long fractionDigits) {
    return fractionDigits < 0 || fractionDigits > 10 ? 10 : fractionDigits;
}

} // namespace

xmoney::xmoney() { Clear(); }

// Translate clears the members before it parses, so they are set on every path; its result is
// dropped because IsValid reports the same failure.
xmoney::xmoney(const char* text) { Translate(text); }

xmoney::xmoney(const std::string& text) { Translate(text.c_str()); }

void xmoney::Clear() {
    std::memset(digits_, 0, sizeof digits_);
    sign_ = 0;
    invalid_ = 0;
}

// For example, 12345678901234 becomes 5678901234.
void xmoney::SetInteger(bool negative, uint64_t magnitude) {
    // More than ten integer digits keep the last ten, as the text parser does.
    SetMagnitude({magnitude % kTenDigits, 0});
    sign_ = negative ? kNegative : 0;
    invalid_ = 0;
}

bool xmoney::Translate(const char* text) {
    Clear();
    // The argument is there only so that the log call can be written inside the call to fail.
    // Clear also wipes digits stored before the bad character was met.
    auto fail = [this](bool) {
        Clear();
        invalid_ = 1;
        return false;
    };
    auto invalidCharacter = [&](char c) {
        // A byte of 0x80 and above shows as its sign-extended 32-bit value.
        unsigned long code = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
        return fail(Logger().Error(
            "CRITICAL ERROR: xmoney::Translate(): szBuf contains invalid characters (ASCII '%lu')!", code));
    };
    if (!text) return fail(Logger().Error("CRITICAL ERROR: xmoney::Translate(): szVal is NULL!"));
    while (*text == ' ' || *text == '\t') ++text;
    if (!*text) return fail(Logger().Error("xmoney::Translate(): szBuf has zero length!"));

    const char* point = std::strchr(text, '.');
    const char* integerEnd = point ? point : text + std::strlen(text);
    if (point) {
        // The index counts a leading '-'.
        if (point - text >= 11) {
            return fail(Logger().Error("CRITICAL ERROR: xmoney::Translate(): integer part is to big!"));
        }
        const char* fraction = point + 1;
        // Digits go in from the left, so ".5" sets digits_[10] to 5, one half. Characters after
        // the tenth are not looked at.
        for (int i = 0; i < 10 && fraction[i]; ++i) {
            if (!IsDigit(fraction[i])) return invalidCharacter(fraction[i]);
            digits_[10 + i] = static_cast<signed char>(fraction[i] - '0');
        }
    }

    const char* integer = text;
    bool negative = *integer == '-';
    if (negative) ++integer;
    // The whole integer part is checked, including leading digits that are dropped below.
    for (const char* c = integer; c < integerEnd; ++c) {
        if (!IsDigit(*c)) return invalidCharacter(*c);
    }
    // Right-aligned; without a point a longer integer part keeps its last ten digits.
    const char* first = integerEnd - integer > 10 ? integerEnd - 10 : integer;
    // "123" starts at position 7 and fills digits_[7] to digits_[9]; an empty integer part, as in
    // ".5", stores nothing and stays zero.
    int position = 10 - static_cast<int>(integerEnd - first);
    for (const char* c = first; c < integerEnd; ++c) digits_[position++] = static_cast<signed char>(*c - '0');
    sign_ = negative ? kNegative : 0;
    return true;
}

// Two integers are needed because twenty decimal digits do not fit in 64 bits. Sign and validity
// are not part of the result.
xmoney::Magnitude xmoney::GetMagnitude() const {
    Magnitude m{0, 0};
    for (int i = 0; i < 10; ++i) m.whole = m.whole * 10 + static_cast<uint64_t>(digits_[i]);
    for (int i = 10; i < 20; ++i) m.fraction = m.fraction * 10 + static_cast<uint64_t>(digits_[i]);
    return m;
}

// Fills each half from its last digit backwards, so digits above the tenth fall away. sign_ and
// invalid_ are left to the caller.
void xmoney::SetMagnitude(const Magnitude& m) {
    uint64_t whole = m.whole;
    uint64_t fraction = m.fraction;
    for (int i = 9; i >= 0; --i) {
        digits_[i] = static_cast<signed char>(whole % 10);
        whole /= 10;
    }
    for (int i = 19; i >= 10; --i) {
        digits_[i] = static_cast<signed char>(fraction % 10);
        fraction /= 10;
    }
}

// Signs are compared first, which puts -0 below +0. The invalid flag plays no part.
int xmoney::Compare(const xmoney& a, const xmoney& b) {
    bool aNegative = a.sign_ != 0;
    if (aNegative != (b.sign_ != 0)) return aNegative ? -1 : 1;
    // Digits are 0..9, so the byte order of the digits is the order of the magnitudes.
    int c = std::memcmp(a.digits_, b.digits_, sizeof a.digits_);
    c = c < 0 ? -1 : c > 0 ? 1 : 0;
    // Among negatives the larger magnitude is the smaller value: for -2 and -1 the digits compare
    // as greater, and the result is -1.
    return aNegative ? -c : c;
}

// Adds b to this amount in place, by sign and magnitude.
void xmoney::AddSigned(const xmoney& b) {
    Magnitude x = GetMagnitude();
    Magnitude y = b.GetMagnitude();
    Magnitude r{0, 0};
    if (sign_ == b.sign_) {
        // A carry out of the first integer digit is dropped.
        r.fraction = x.fraction + y.fraction;
        uint64_t carry = r.fraction >= kTenDigits ? 1 : 0;
        r.fraction -= carry * kTenDigits;
        r.whole = (x.whole + y.whole + carry) % kTenDigits;
    } else {
        // The smaller magnitude from the larger; equal magnitudes give +0.
        bool bLarger = y.whole > x.whole || (y.whole == x.whole && y.fraction > x.fraction);
        if (bLarger) std::swap(x, y);
        // With the larger magnitude in x, a borrow implies x.whole > y.whole, so the unsigned
        // subtraction cannot go below zero. For 2.25 - 0.5 the fraction is 12500000000 -
        // 5000000000 and the whole part 2 - 0 - 1, giving 1.75.
        uint64_t borrow = x.fraction < y.fraction ? 1 : 0;
        r.fraction = x.fraction + borrow * kTenDigits - y.fraction;
        r.whole = x.whole - y.whole - borrow;
        if (bLarger) {
            sign_ = b.sign_;
        } else if (r.whole == 0 && r.fraction == 0) {
            sign_ = 0;
        }
    }
    SetMagnitude(r);
    if (b.invalid_) invalid_ = 1;
}

void xmoney::Multiply(const xmoney& b) {
    // The full 40-digit product; its digits 10..29 (counted from the most
    // significant) are the result: integer digits beyond the tenth are
    // dropped and fraction digits beyond the tenth cut off.
    Magnitude x = GetMagnitude();
    Magnitude y = b.GetMagnitude();
    // Limbs run from least to most significant, in units of 10^-10.
    const uint64_t a[4] = {x.fraction % kLimb, x.fraction / kLimb, x.whole % kLimb, x.whole / kLimb};
    const uint64_t c[4] = {y.fraction % kLimb, y.fraction / kLimb, y.whole % kLimb, y.whole / kLimb};
    uint64_t limbs[8] = {};
    uint64_t carry = 0;
    // Schoolbook multiplication by columns. For 1.5 * 2.5, column 2 is 50000 * 50000, leaving limb
    // 0 and carry 25000; column 3 is 25000 + 100000 + 50000 = 175000, leaving 75000 and carry 1;
    // column 4 is 1 + 2 = 3. The result is 3.75.
    for (int k = 0; k < 8; ++k) {
        uint64_t column = carry;
        for (int i = 0; i < 4; ++i) {
            int j = k - i;
            if (j >= 0 && j < 4) column += a[i] * c[j];
        }
        limbs[k] = column % kLimb;
        carry = column / kLimb;
    }
    // The product is in units of 10^-20. Leaving out limbs 0 and 1 brings it back to 10^-10, and
    // leaving out limbs 6 and 7 wraps the integer part.
    SetMagnitude({limbs[5] * kLimb + limbs[4], limbs[3] * kLimb + limbs[2]});
    // Negative exactly when the signs differ, a zero product included.
    sign_ = sign_ != b.sign_ ? kNegative : 0;
    if (b.invalid_) invalid_ = 1;
}

xmoney xmoney::FromDouble(double d) {
    // Eleven fraction digits, printed as "%.11f" in the "C" locale would;
    // the parser keeps ten. Large values fail on the integer-part rule,
    // infinity and NaN on their letters.
    // The buffer holds any double: 309 integer digits, sign, point and 11.
    char text[400];
    std::to_chars_result printed = std::to_chars(text, text + sizeof text - 1, d, std::chars_format::fixed, 11);
    // A failed print becomes empty text, which Translate rejects, so the result is an invalid
    // zero.
    if (printed.ec != std::errc()) printed.ptr = text;
    *printed.ptr = '\0';
    return xmoney(text);
}

// Only a conversion made for this operator counts as failed. An amount that is already marked
// invalid is compared by its sign and digits.
bool operator<(const xmoney::Operand& a, const xmoney::Operand& b) {
    return !a.failed() && !b.failed() && xmoney::Compare(a.value(), b.value()) < 0;
}

bool operator>(const xmoney::Operand& a, const xmoney::Operand& b) {
    return !a.failed() && !b.failed() && xmoney::Compare(a.value(), b.value()) > 0;
}

bool operator<=(const xmoney::Operand& a, const xmoney::Operand& b) { return !(a > b); }

bool operator>=(const xmoney::Operand& a, const xmoney::Operand& b) { return !(a < b); }

bool operator==(const xmoney::Operand& a, const xmoney::Operand& b) {
    return !a.failed() && !b.failed() && xmoney::Compare(a.value(), b.value()) == 0;
}

bool operator!=(const xmoney::Operand& a, const xmoney::Operand& b) { return !(a == b); }

// The copy brings along the invalid flag of a; AddSigned adds that of b.
xmoney operator+(const xmoney::Operand& a, const xmoney::Operand& b) {
    xmoney r = a.value();
    r.AddSigned(b.value());
    return r;
}

xmoney xmoney::operator-(const Operand& b) const {
    // Integers and text are negated (a zero stays positive); an amount has its sign flipped.
    xmoney negated = b.value();
    // The difference shows when this amount is -0: subtracting the integer 0 adds +0 and gives +0,
    // while subtracting an amount of +0 adds -0 and stays -0.
    if (b.converted()) {
        negated = -negated;
    } else {
        negated.sign_ = negated.sign_ ? 0 : kNegative;
    }
    xmoney r = *this;
    r.AddSigned(negated);
    return r;
}

xmoney operator*(const xmoney::Factor& a, const xmoney::Factor& b) {
    xmoney r = a.value();
    r.Multiply(b.value());
    return r;
}

// The sum is built in a separate amount before it is assigned, so adding an amount to itself
// works.
xmoney& xmoney::operator+=(const Operand& b) { return *this = *this + b; }

xmoney& xmoney::operator-=(const Operand& b) { return *this = *this - b; }

xmoney& xmoney::operator*=(const Factor& b) { return *this = *this * b; }

xmoney xmoney::operator-() const {
    xmoney r = *this;
    Magnitude m = GetMagnitude();
    if (m.whole != 0 || m.fraction != 0) r.sign_ = sign_ ? 0 : kNegative;
    return r;
}

// Multiplies by the inverse, so the cut in the inverse is scaled too: 10 divided by 3 is 10 *
// 0.3333333333 = 3.3333333330. A tiny d whose inverse has more than ten integer digits gives an
// invalid result.
xmoney xmoney::ConvertDoubleThenDivide(double d) const {
    // 1/0 is infinity, which does not convert: the result is invalid.
    double inverse = d == 0 ? std::numeric_limits<double>::infinity() : 1.0 / d;
    xmoney r = *this;
    r.Multiply(FromDouble(inverse));
    return r;
}

xmoney xmoney::ConvertDoubleThenDivide(const xmoney& m) const { return ConvertDoubleThenDivide(m.ToDouble()); }

// Works on the magnitude and leaves the sign alone, so -0.001 cut to two digits is a negative
// zero.
void xmoney::Truncate(unsigned long n, RoundingType r) {
    if (n >= 10) return;
    Magnitude m = GetMagnitude();
    const uint64_t unit = Pow10(10 - static_cast<unsigned>(n));  // one unit of the last kept place
    // For 1.235 and n = 2 the unit is 10^8, and of the fraction 2350000000 the part 50000000 is
    // dropped, exactly half.
    const uint64_t dropped = m.fraction % unit;
    const uint64_t half = unit / 2;  // the dropped digits 5000...
    bool up = false;
    if (r == ROUND_HALF_UP) {
        up = dropped >= half;
    } else if (r == ROUND_HALF_EVEN) {
        // With no fraction digits kept, the last integer digit decides a tie: 2.5 goes to 2 and
        // 3.5 to 4. With n = 2, 1.225 stays at 1.22 and 1.235 becomes 1.24.
        uint64_t lastKept = n == 0 ? m.whole % 10 : (m.fraction / unit) % 10;
        up = dropped > half || (dropped == half && lastKept % 2 == 1);
    }
    m.fraction -= dropped;
    if (up) {
        // The magnitude grows; a carry out of the integer part is dropped.
        m.fraction += unit;
        // 9.999 with n = 2 reaches a fraction of 10^10 here and becomes 10.00.
        if (m.fraction >= kTenDigits) {
            m.fraction -= kTenDigits;
            m.whole = (m.whole + 1) % kTenDigits;
        }
    }
    SetMagnitude(m);
}

// An upper bound for the integer part, the point, the fraction digits and the terminating NUL.
size_t xmoney::TextSize(long width, long fractionDigits) {
    // Integer part: with a width above 10 up to width + 1 characters, with a
    // smaller width up to width + 2 ("-0" behind blanks), else up to 11.
    size_t integer = width < 0 ? 11 : static_cast<size_t>(width) + 2;
    return integer + 1 + static_cast<size_t>(FractionCount(fractionDigits)) + 1;
}

// Writes digits without rounding and returns the length without the NUL. fractionDigits must
// already be 0..10, as FractionCount returns it, because it indexes digits_ directly.
size_t xmoney::Format(char* out, long width, long fractionDigits) const {
    char* p = out;
    const bool negative = sign_ != 0;
    const bool hasWidth = width >= 0;
    if (width > 10) {
        // Fills only the part beyond ten columns; the loop below blanks the leading zeros. Width
        // 12 prints 5 as 2 + 9 blanks and the digit, and -5 as 1 + 9 blanks and "-5", both 12
        // characters.
        size_t blanks = static_cast<size_t>(width - 10 - (negative ? 1 : 0));
        std::memset(p, ' ', blanks);
        p += blanks;
    }
    // A width below 10 drops the higher integer digits.
    const int first = !hasWidth || width > 10 ? 0 : 10 - static_cast<int>(width);
    bool nonZero = false;
    for (int i = first; i < 10; ++i) {
        if (!nonZero && digits_[i] == 0) {
            if (hasWidth) *p++ = ' ';
            continue;
        }
        // The sign waits for the first digit shown, so it stands after the blanks and directly
        // before the number.
        if (!nonZero && negative) *p++ = '-';
        nonZero = true;
        *p++ = static_cast<char>('0' + digits_[i]);
    }
    // An integer part with no digit shown still gets a 0, behind the blanks if a width was given.
    if (!nonZero) {
        if (negative) *p++ = '-';
        *p++ = '0';
    }
    if (fractionDigits > 0) {
        *p++ = '.';
        for (long i = 0; i < fractionDigits; ++i) *p++ = static_cast<char>('0' + digits_[10 + i]);
    }
    *p = '\0';
    return static_cast<size_t>(p - out);
}

char* xmoney::ToString(char* buffer, long width, long fractionDigits, RoundingType r) const {
    if (!buffer) return buffer;
    const long count = FractionCount(fractionDigits);
    // Rounding is done on a copy, since printing must not change the amount. In the other cases
    // Format simply cuts off the surplus digits.
    if (count < 10 && r != ROUND_NONE) {
        xmoney rounded = *this;
        rounded.Truncate(static_cast<unsigned long>(count), r);
        rounded.Format(buffer, width, count);
    } else {
        Format(buffer, width, count);
    }
    return buffer;
}

std::string xmoney::ToString(long width, long fractionDigits, RoundingType r) const {
    // The string is first sized to the upper bound, then shortened to what was written.
    std::string text(TextSize(width, fractionDigits), '\0');
    ToString(&text[0], width, fractionDigits, r);
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::string xmoney::ToStringRemoveTrailingZerosAndDecimal(long width, long fractionDigits,
                                                          RoundingType r) const {
    std::string text = ToString(width, fractionDigits, r);
    // The full text is kept because stripping can go too far when there is no point: 100 printed
    // with no fraction digits strips to "1", and the full "100" is returned.
    std::string stripped = text;
    while (!stripped.empty() && stripped.back() == '0') stripped.pop_back();
    // Reaching the point means that the fraction was all zeros: 12.00 becomes "12". With two
    // fraction digits, 12.50 strips to "12.5", so the full "12.50" is returned.
    if (!stripped.empty() && (stripped.back() == '.' || stripped.back() == ',')) {
        stripped.pop_back();
        return stripped;
    }
    return fractionDigits == -1 ? stripped : text;
}

// Goes through text, so from_chars picks the nearest double, independent of the locale. The
// longest form without a width fills the buffer exactly, NUL included.
double xmoney::ToDouble() const {
    char text[GetMaxStringSize()];
    size_t length = Format(text, -1, 10);
    double d = 0;
    std::from_chars(text, text + length, d);
    return d;
}

// The fraction is cut towards zero, so -1.9 gives -1. The limits are those of 32 bits even where
// long is wider.
long xmoney::ToLong() const {
    uint64_t whole = GetMagnitude().whole;
    if (sign_) return whole > 2147483648ull ? static_cast<long>(INT32_MIN) : -static_cast<long>(whole);
    return whole > 2147483647ull ? static_cast<long>(INT32_MAX) : static_cast<long>(whole);
}

long xmoney::GetPacked(void* buffer, long size) const {
    if (!buffer || size < GetPackedSize()) return 0;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    for (int i = 0; i < 10; ++i) {
        // For 12.5, byte 4 is 0x12 and byte 5 is 0x50.
        out[i] = static_cast<unsigned char>((digits_[2 * i] << 4) | digits_[2 * i + 1]);
    }
    out[10] = static_cast<unsigned char>((sign_ ? 1 : 0) | (invalid_ ? 2 : 0));
    return GetPackedSize();
}

bool xmoney::SetPacked(const void* buffer, long size) {
    // A null buffer or wrong size leaves the amount untouched, whereas a bad digit below turns it
    // into an invalid zero.
    if (!buffer || size != GetPackedSize()) return false;
    const unsigned char* in = static_cast<const unsigned char*>(buffer);
    // The digits are checked before the first one is stored, so a rejected buffer is not taken
    // over in part.
    for (int i = 0; i < 10; ++i) {
        if ((in[i] >> 4) > 9 || (in[i] & 0x0F) > 9) {
            // Digits above 9 would corrupt every later computation.
            Clear();
            invalid_ = 1;
            return Logger().Error("xmoney::SetPacked(): packed value contains a digit above 9 (byte %d: 0x%02x)!",
                                  i, in[i]);
        }
    }
    for (int i = 0; i < 10; ++i) {
        digits_[2 * i] = static_cast<signed char>(in[i] >> 4);
        digits_[2 * i + 1] = static_cast<signed char>(in[i] & 0x0F);
    }
    sign_ = (in[10] & 1) ? kNegative : 0;
    invalid_ = (in[10] & 2) ? 1 : 0;
    return true;
}

void xmoney::GetMemoryForm(unsigned char out[22]) const {
    for (int i = 0; i < 20; ++i) out[i] = static_cast<unsigned char>(digits_[i]);
    out[20] = static_cast<unsigned char>(sign_);
    out[21] = invalid_;
}

// The object is cleared before the input is read, so in must not point into this object. A stored
// invalid flag is restored and still returns true; false means that the bytes were rejected.
bool xmoney::SetMemoryForm(const unsigned char in[22]) {
    Clear();
    for (int i = 0; i < 20; ++i) {
        if (in[i] > 9) {
            invalid_ = 1;
            return Logger().Error("xmoney::SetMemoryForm(): stored amount contains a digit above 9 (byte %d: 0x%02x)!",
                                  i, in[i]);
        }
    }
    if (in[20] != 0 && in[20] != static_cast<unsigned char>(kNegative)) {
        invalid_ = 1;
        return Logger().Error("xmoney::SetMemoryForm(): stored amount has an unknown sign byte 0x%02x!", in[20]);
    }
    for (int i = 0; i < 20; ++i) digits_[i] = static_cast<signed char>(in[i]);
    sign_ = in[20] ? kNegative : 0;
    invalid_ = in[21] ? 1 : 0;
    return true;
}

// Prints the full ten fraction digits: 1.5 appears as 1.5000000000.
std::ostream& operator<<(std::ostream& out, const xmoney& m) {
    return out << m.ToString(-1, -1, xmoney::ROUND_NONE);
}

std::istream& operator>>(std::istream& in, xmoney& m) {
    std::string word;
    // If no word can be read, m keeps its value. A word that does not convert makes m an invalid
    // zero without setting the stream's fail state, so callers need to check IsValid as well.
    if (in >> word) m = word;
    return in;
}
