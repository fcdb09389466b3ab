/*
 * Does arithmetic on digit arrays, least significant digit first, in the base each number carries.
 * AddAt does the carrying for all sums and products, and the operators first bring the other
 * operand to this number's base. Text comes in and goes out through a CRep alphabet, with a base
 * conversion when the bases differ. Zero is held with a count of 0, and a number without a valid
 * base ignores the arithmetic operators. Call Init before calculating.
 */
#include "basekit/foundation/formats/biginteger.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "basekit/foundation/logging/log.h"

namespace {
ZR_MODULE_LOG(Logger, "crypt.biginteger")
} // namespace

// ---- digit alphabets

CBigInteger::CRep::~CRep() { delete[] chars_; }

CBigInteger::CRep::CRep(const CRep& other) { *this = other; }

CBigInteger::CRep& CBigInteger::CRep::operator=(const CRep& other) {
    if (this == &other) return *this;
    delete[] chars_;
    // Emptied before the allocation, so that if it throws, the object holds no pointer to released
    // memory.
    chars_ = nullptr;
    base_ = 0;
    if (other.chars_) {
        chars_ = new char[other.base_ + 1];
        std::memcpy(chars_, other.chars_, other.base_ + 1);
        base_ = other.base_;
    }
    return *this;
}

// The old alphabet is released after the copy is ready, so a failed call keeps it. Repeated
// characters are not rejected; CharToDigit then finds the first.
int CBigInteger::CRep::Init(const char* characters) {
    if (!characters) return Logger().Error("CBigInteger::CRep::Init: Missing characters argument.");
    size_t n = std::strlen(characters);
    if (n < 2) return Logger().Error("CBigInteger::CRep::Init: Base too small.");
    char* copy = new (std::nothrow) char[n + 1];
    if (!copy) return Logger().Error("CBigInteger::CRep::Init: Out of memory");
    std::memcpy(copy, characters, n + 1);
    delete[] chars_;
    chars_ = copy;
    base_ = n;
    return 1;
}

unsigned long CBigInteger::CRep::GetBase() const { return chars_ ? base_ : 0; }

char CBigInteger::CRep::DigitToChar(unsigned long digit) const {
    if (!chars_ || digit >= base_) return '0';
    return chars_[digit];
}

unsigned long CBigInteger::CRep::CharToDigit(char c) const {
    if (!chars_) return 0;
    const char* hit = std::strchr(chars_, c);
    // strchr also finds the terminator, hence the extra test. An unknown character reads as digit
    // 0, so decimal "1x2" becomes 102.
    return hit && c != '\0' ? static_cast<unsigned long>(hit - chars_) : 0;
}

// ---- numbers

void CBigInteger::Clear() {
    std::memset(digits_, 0, sizeof digits_);
    count_ = 0;
    base_ = 0;
}

void CBigInteger::Trim() {
    while (count_ > 0 && digits_[count_ - 1] == 0) --count_;
}

// Carries upward until nothing is left, so value may be larger than one digit. In base 10, 95 plus
// 7 at place 0 gives 12, so 2 stays and 1 carries; 9 + 1 leaves 0 and carries 1; the result is
// 102. On overflow the lower digits are already changed.
bool CBigInteger::AddAt(uint64_t value, uint32_t place) {
    uint32_t i = place;
    while (value != 0) {
        if (i >= kMaxDigits) return false;
        uint64_t sum = (i < count_ ? digits_[i] : 0) + value;
        if (i >= count_) {
            // A place beyond the top leaves a gap, which is filled with zeros before the count
            // grows over it.
            std::fill(digits_ + count_, digits_ + i, 0u);
            count_ = i + 1;
        }
        digits_[i] = static_cast<uint32_t>(sum % base_);
        value = sum / base_;
        ++i;
    }
    return true;
}

int CBigInteger::Init(unsigned long base) {
    // Cleared first, so a rejected base leaves a zero without a base.
    Clear();
    if (base < 2) return Logger().Error("CBigInteger::Init: Base too low.");
    if (base > kMaxBase) return Logger().Error("CBigInteger::Init: Base too high.");
    base_ = static_cast<uint32_t>(base);
    return 1;
}

int CBigInteger::Init(unsigned long base, unsigned long value) {
    if (!Init(base)) return 0;
    if (!AddAt(value, 0)) return Logger().Error("CBigInteger::Init: Too many digits.");
    return 1;
}

// Sums digit * scale in the new base, where scale is the old base raised to the digit's place.
// Hexadecimal 1F to base 10: 15 * 1, then 1 * 16, gives 31. This object changes at the end, after
// all steps have succeeded.
bool CBigInteger::ConvertFrom(unsigned long base, const CBigInteger& other) {
    CBigInteger result, scale, factor;
    if (!result.Init(base)) return false;
    if (!scale.Init(base, 1)) return Logger().Error("CBigInteger::Init: Failed to init scale.");
    if (!factor.Init(base, other.base_)) return Logger().Error("CBigInteger::Init: Failed to init factor.");
    for (uint32_t i = 0; i < other.count_; ++i) {
        CBigInteger term;
        if (!term.Init(base, 0)) return Logger().Error("CBigInteger::Init: Failed to init temp.");
        term = scale;
        if (!term.MultiplySmall(other.digits_[i])) return Logger().Error("CBigInteger::Init: Too many digits.");
        for (uint32_t d = 0; d < term.count_; ++d) {
            if (!result.AddAt(term.digits_[d], d)) return Logger().Error("CBigInteger::Init: Too many digits.");
        }
        // The scale is not raised after the last digit: that power is not needed and could
        // overflow although the value fits.
        if (i + 1 < other.count_ && !scale.MultiplyBig(factor)) {
            return Logger().Error("CBigInteger::Init: Too many digits.");
        }
    }
    *this = result;
    return true;
}

int CBigInteger::Init(unsigned long base, const CBigInteger& other) {
    if (base < 2 || base > kMaxBase) return Init(base);
    if (base == other.base_) {
        *this = other;
        return 1;
    }
    if (!other.BaseOk()) {
        // A number without a base has no value to convert, so the result is zero in the new base.
        return Init(base);
    }
    CBigInteger copy(other);  // other may be this object
    if (!ConvertFrom(base, copy)) {
        Init(base);
        return 0;
    }
    return 1;
}

int CBigInteger::Init(unsigned long base, const CRep& digits, const char* text) {
    if (!Init(base)) return 0;
    if (!text) return Logger().Error("CBigInteger::Init: Missing value.");
    const unsigned long alphabetBase = digits.GetBase();
    if (alphabetBase < 2) return Logger().Error("CBigInteger::Init: Base too low.");
    // Digits in the alphabet's own base, least significant first.
    CBigInteger raw;
    raw.Init(alphabetBase);
    size_t n = std::strlen(text);
    // The limit applies to characters, before Trim, so leading zeros count towards it.
    if (n > kMaxDigits) return Logger().Error("CBigInteger::Init: Too many digits.");
    for (size_t i = 0; i < n; ++i) raw.digits_[i] = static_cast<uint32_t>(digits.CharToDigit(text[n - 1 - i]));
    raw.count_ = static_cast<uint32_t>(n);
    raw.Trim();
    return Init(base, raw);
}

CBigInteger& CBigInteger::operator+=(unsigned long value) {
    if (BaseOk() && !AddAt(value, 0)) Logger().Error("CBigInteger::Operator +=: Too many digits.");
    return *this;
}

CBigInteger& CBigInteger::operator+=(const CBigInteger& other) {
    if (!BaseOk()) return *this;
    CBigInteger addend;
    // Works from a converted copy, so adding a number to itself does not read digits that AddAt
    // has already changed.
    if (!addend.Init(base_, other)) {
        Logger().Error("CBigInteger::operator +=: Failed to init temp.");
        return *this;
    }
    for (uint32_t i = 0; i < addend.count_; ++i) {
        if (!AddAt(addend.digits_[i], i)) {
            Logger().Error("CBigInteger::Operator +=: Too many digits.");
            break;
        }
    }
    return *this;
}

bool CBigInteger::MultiplySmall(uint32_t factor) {
    if (factor == 0 || count_ == 0) {
        count_ = 0;
        std::memset(digits_, 0, sizeof digits_);
        return true;
    }
    // A factor of one base or more is not a single digit. Splitting it into digits below the base
    // lets MultiplyBig call back here without endless recursion.
    if (factor >= base_) {
        CBigInteger big;
        big.Init(base_, factor);
        return MultiplyBig(big);
    }
    CBigInteger result;
    result.Init(base_);
    for (uint32_t i = 0; i < count_; ++i) {
        // Widened before multiplying: a product of two 32-bit digits plus the carry already in
        // place i still fits 64 bits.
        if (!result.AddAt(static_cast<uint64_t>(digits_[i]) * factor, i)) return false;
    }
    std::memcpy(digits_, result.digits_, sizeof digits_);
    count_ = result.count_;
    return true;
}

// Long multiplication: 12 * 34 in base 10 adds 48 at place 0 and 36 at place 1, giving 408. The
// result is copied back on success, so an overflow leaves this number unchanged.
bool CBigInteger::MultiplyBig(const CBigInteger& other) {
    CBigInteger factor(other);  // other may be this object
    CBigInteger result;
    result.Init(base_);
    for (uint32_t i = 0; i < factor.count_; ++i) {
        if (factor.digits_[i] == 0) continue;
        CBigInteger term(*this);
        if (!term.MultiplySmall(factor.digits_[i])) return false;
        for (uint32_t d = 0; d < term.count_; ++d) {
            if (!result.AddAt(term.digits_[d], d + i)) return false;
        }
    }
    std::memcpy(digits_, result.digits_, sizeof digits_);
    count_ = result.count_;
    return true;
}

CBigInteger& CBigInteger::operator*=(unsigned long factor) {
    if (!BaseOk()) return *this;
    bool ok;
    if (factor >= base_) {
        CBigInteger big;
        if (!big.Init(base_, factor)) {
            Logger().Error("CBigInteger::operator *=: Failed to init temp.");
            return *this;
        }
        ok = MultiplyBig(big);
    } else {
        ok = MultiplySmall(static_cast<uint32_t>(factor));
    }
    if (!ok) Logger().Error("CBigInteger::Init: Too many digits.");
    return *this;
}

CBigInteger& CBigInteger::operator*=(const CBigInteger& other) {
    if (!BaseOk()) return *this;
    CBigInteger factor;
    if (!factor.Init(base_, other)) {
        Logger().Error("CBigInteger::operator *=: Failed to init temp.");
        return *this;
    }
    if (!MultiplyBig(factor)) Logger().Error("CBigInteger::Init: Too many digits.");
    return *this;
}

// Multiplies by base^n by moving digits: 42 in base 10 shifted by 2 is 4200. Zero is left alone,
// since added zeros would break its count of 0.
void CBigInteger::BaseShiftL(unsigned long n) {
    if (count_ == 0 || n == 0) return;
    if (count_ + n > kMaxDigits) {
        Logger().Error("CBigInteger::Init: Too many digits.");
        return;
    }
    // The ranges can overlap, which memmove allows and memcpy does not.
    std::memmove(digits_ + n, digits_, count_ * sizeof(uint32_t));
    std::fill(digits_, digits_ + n, 0u);
    count_ += static_cast<uint32_t>(n);
}

void CBigInteger::Swap(CBigInteger& other) {
    std::swap(digits_, other.digits_);
    std::swap(count_, other.count_);
    std::swap(base_, other.base_);
}

int CBigInteger::Convert(const CRep& digits, char*& text) const {
    const unsigned long base = digits.GetBase();
    CBigInteger value;
    if (!value.Init(base, *this)) return Logger().Error("CBigInteger::Convert: Failed to init temp object.");
    // Zero has no digits but still prints one character.
    uint32_t n = value.count_ ? value.count_ : 1;
    char* out = new (std::nothrow) char[n + 1];
    if (!out) return Logger().Error("CBigInteger::Convert: Out of memory.");
    if (value.count_ == 0) {
        out[0] = digits.DigitToChar(0);
    } else {
        for (uint32_t i = 0; i < n; ++i) out[i] = digits.DigitToChar(value.digits_[n - 1 - i]);
    }
    out[n] = '\0';
    text = out;
    return 1;
}
