#pragma once
// Unsigned integers of up to 255 digits in a base chosen per number, with
// addition, multiplication, base conversion and text in any digit alphabet.
// Digit products are computed in 32 bits: bases stay small (up to 38).
#include <cstdint>

#include "basekit/export.h"

class BASEKIT_API CBigInteger {
public:
    static constexpr uint32_t kMaxDigits = 255;

    // A digit alphabet: the character at index d stands for digit d; the
    // number of characters is the base.
    class CRep {
    public:
        CRep() = default;
        virtual ~CRep();
        CRep(const CRep& other);
        CRep& operator=(const CRep& other);

        int Init(const char* characters);
        unsigned long GetBase() const;
        char DigitToChar(unsigned long digit) const;
        unsigned long CharToDigit(char c) const;

    private:
        char* chars_ = nullptr;
        unsigned long base_ = 0;
    };

    CBigInteger() { Clear(); }
    virtual ~CBigInteger() = default;
    CBigInteger(const CBigInteger&) = default;
    CBigInteger& operator=(const CBigInteger&) = default;

    // Every digit is held in 32 bits: bases from 2 to kMaxBase.
    static constexpr unsigned long kMaxBase = 0xFFFFFFFFul;
    int Init(unsigned long base);
    int Init(unsigned long base, unsigned long value);
    int Init(unsigned long base, const CBigInteger& other);
    int Init(unsigned long base, const CRep& digits, const char* text);
    unsigned long GetBase() const { return base_; }

    CBigInteger& operator+=(unsigned long value);
    CBigInteger& operator+=(const CBigInteger& other);
    CBigInteger& operator*=(unsigned long factor);
    CBigInteger& operator*=(const CBigInteger& other);
    void BaseShiftL(unsigned long n);
    void Swap(CBigInteger& other);
    // The value as a new text (array allocation, released by the caller) in
    // the alphabet, most significant digit first. 1 on success.
    int Convert(const CRep& digits, char*& text) const;

    uint32_t DigitCount() const { return count_; }

private:
    void Clear();
    bool BaseOk() const { return base_ >= 2; }
    // Adds value * base^place; false when the result needs too many digits.
    bool AddAt(uint64_t value, uint32_t place);
    bool MultiplySmall(uint32_t factor);
    bool MultiplyBig(const CBigInteger& other);
    bool ConvertFrom(unsigned long base, const CBigInteger& other);
    void Trim();

    uint32_t digits_[kMaxDigits];
    uint32_t count_;
    uint32_t base_;
};
