#pragma once
// Exact decimal money: a sign and twenty decimal digits, ten before and ten
// after the point, with a validity flag. Amounts travel as text and as an
// 11-byte packed form; arithmetic is exact decimal arithmetic, so no binary
// rounding ever touches an amount. A conversion that fails logs an error on
// "container.money" and leaves a zero marked invalid instead of throwing;
// arithmetic carries the mark on.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <type_traits>

#include "basekit/export.h"

class BASEKIT_API xmoney {
public:
    enum RoundingType {
        ROUND_NONE = 0,       // cut off
        ROUND_HALF_UP = 1,    // a dropped first digit of 5 or more rounds the magnitude up
        ROUND_HALF_EVEN = 2,  // round half to even on the magnitude
    };

    static constexpr long GetNumberOfDigits() { return 10; }  // fraction digits
    static constexpr long GetPackedSize() { return 11; }
    // A minus sign, ten digits, a point, ten digits and the terminating zero.
    static constexpr long GetMaxStringSize() { return 23; }

    class Operand;
    class Factor;

    // Zero, positive, valid.
    xmoney();
    // Integers (long and every other integer type): the sign and the last
    // ten digits of the magnitude; the fraction is zero.
    template <typename T,
              std::enable_if_t<std::is_integral<T>::value && !std::is_same<T, bool>::value, int> = 0>
    xmoney(T value) {
        if constexpr (std::is_signed<T>::value) {
            // The magnitude in unsigned arithmetic: negating the smallest value is undefined.
            uint64_t magnitude = static_cast<uint64_t>(value);
            SetInteger(value < 0, value < 0 ? 0 - magnitude : magnitude);
        } else {
            SetInteger(false, static_cast<uint64_t>(value));
        }
    }
    // Text: optional blanks and TABs, an optional '-', digits, optionally a
    // point and up to ten digits (more are ignored).
    xmoney(const char* text);
    xmoney(const std::string& text);
    xmoney(const xmoney&) = default;
    xmoney& operator=(const xmoney&) = default;

    bool IsValid() const { return invalid_ == 0; }

    // Either side may be an amount, an integer or text (a `Factor` may also be
    // a double). Integers and text that do not convert make the comparison
    // false, so <= and >=, the negations of > and <, are then true. Equality
    // compares digits and sign, not validity; a negative zero lies below a
    // positive zero.
    friend BASEKIT_API bool operator<(const Operand& a, const Operand& b);
    friend BASEKIT_API bool operator>(const Operand& a, const Operand& b);
    friend BASEKIT_API bool operator<=(const Operand& a, const Operand& b);
    friend BASEKIT_API bool operator>=(const Operand& a, const Operand& b);
    friend BASEKIT_API bool operator==(const Operand& a, const Operand& b);
    friend BASEKIT_API bool operator!=(const Operand& a, const Operand& b);

    // An operand that does not convert counts as zero and, like an invalid
    // amount, makes the result invalid. The integer part wraps modulo 10^10.
    friend BASEKIT_API xmoney operator+(const Operand& a, const Operand& b);
    xmoney operator-(const Operand& b) const;
    friend BASEKIT_API xmoney operator*(const Factor& a, const Factor& b);
    xmoney& operator+=(const Operand& b);
    xmoney& operator-=(const Operand& b);
    xmoney& operator*=(const Factor& b);
    // A copy with the sign flipped; a zero is returned unchanged.
    xmoney operator-() const;

    // This value times the amount of 1/d (eleven fraction digits printed,
    // the eleventh cut off): 1 divided by 3 is 0.3333333333.
    [[nodiscard]] xmoney ConvertDoubleThenDivide(double d) const;
    [[nodiscard]] xmoney ConvertDoubleThenDivide(const xmoney& m) const;

    // Keeps n fraction digits (n below 10), rounding by r; n of 10 or more
    // changes nothing.
    void Truncate(unsigned long n, RoundingType r);

    // The text form. width -1: no width; below 10 the higher integer digits
    // are dropped; leading zeros show as blanks only with a width.
    // fractionDigits -1: all ten. With 0..9 fraction digits and a rounding
    // other than ROUND_NONE a rounded copy is printed. The buffer must hold
    // GetMaxStringSize() + 1 characters, plus the width when one is given.
    char* ToString(char* buffer, long width, long fractionDigits, RoundingType r) const;
    std::string ToString(long width, long fractionDigits, RoundingType r) const;
    // The text form without trailing zeros, and without the point when
    // nothing is left behind it; with a fraction left, the stripped text only
    // for fractionDigits -1, else the full text form.
    std::string ToStringRemoveTrailingZerosAndDecimal(long width, long fractionDigits,
                                                      RoundingType r) const;
    double ToDouble() const;
    // The integer part, clamped to the 32-bit range.
    long ToLong() const;

    // Packed form: bytes 0..4 the integer digits and 5..9 the fraction
    // digits, two per byte, the first in the high nibble; byte 10 bit 0
    // negative, bit 1 invalid. GetPacked returns 11, or 0 (writing nothing)
    // when size is below 11. SetPacked fails unless size is exactly 11.
    long GetPacked(void* buffer, long size) const;
    bool SetPacked(const void* buffer, long size);

    // Memory form, as stored in the database files: bytes 0..19 the twenty
    // digits (integer digits first), byte 20 the sign (0, or 0x9C when
    // negative), byte 21 the invalid flag. GetMemoryForm writes 22 bytes.
    // SetMemoryForm takes them; a digit above 9 or another sign byte gives
    // an invalid zero, a logged error and false.
    static constexpr long GetMemoryFormSize() { return 22; }
    void GetMemoryForm(unsigned char out[22]) const;
    bool SetMemoryForm(const unsigned char in[22]);

private:
    struct Magnitude {
        uint64_t whole;     // below 10^10
        uint64_t fraction;  // below 10^10, in units of 10^-10
    };

    void Clear();
    void SetInteger(bool negative, uint64_t magnitude);
    bool Translate(const char* text);
    Magnitude GetMagnitude() const;
    void SetMagnitude(const Magnitude& m);
    void AddSigned(const xmoney& b);
    void Multiply(const xmoney& b);
    size_t Format(char* out, long width, long fractionDigits) const;
    static size_t TextSize(long width, long fractionDigits);
    static int Compare(const xmoney& a, const xmoney& b);
    static xmoney FromDouble(double d);

    signed char digits_[20];  // 0..9: integer digits, most significant first; 10..19: fraction
    signed char sign_;        // 0 positive, kNegative negative
    unsigned char invalid_;   // non-zero after a failed conversion

    static constexpr signed char kNegative = -100;
};

// One side of a comparison or of + and -: an amount, an integer or text.
// Built implicitly by the operators; integers and text are converted here.
class BASEKIT_API xmoney::Operand {
public:
    Operand(const xmoney& m) : value_(&m) {}
    template <typename T,
              std::enable_if_t<std::is_integral<T>::value && !std::is_same<T, bool>::value, int> = 0>
    Operand(T v) : own_(v), value_(&own_), converted_(true) {}
    Operand(const char* text) : own_(text), value_(&own_), converted_(true), failed_(!own_.IsValid()) {}
    Operand(const std::string& text)
        : own_(text), value_(&own_), converted_(true), failed_(!own_.IsValid()) {}
    Operand(const Operand&) = delete;
    Operand& operator=(const Operand&) = delete;

    const xmoney& value() const { return *value_; }
    // Built from an integer, text or a double rather than an amount.
    bool converted() const { return converted_; }
    // Converted, and the conversion failed.
    bool failed() const { return failed_; }

protected:
    struct Converted {};
    Operand(Converted, const xmoney& converted)
        : own_(converted), value_(&own_), converted_(true), failed_(!own_.IsValid()) {}

private:
    xmoney own_;
    const xmoney* value_;
    bool converted_ = false;
    bool failed_ = false;
};

// One side of *: an operand or a double (printed with eleven fraction
// digits, the eleventh cut off; infinity and NaN do not convert).
class BASEKIT_API xmoney::Factor : public xmoney::Operand {
public:
    using Operand::Operand;
    Factor(double d) : Operand(Converted(), FromDouble(d)) {}
};

BASEKIT_API std::ostream& operator<<(std::ostream& out, const xmoney& m);
// Reads one blank-delimited word and assigns it as text.
BASEKIT_API std::istream& operator>>(std::istream& in, xmoney& m);
