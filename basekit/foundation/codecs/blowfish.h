#pragma once
// The Blowfish block cipher: 64-bit blocks as two 32-bit halves, 16 rounds,
// keys used cyclically. Single blocks only: no chaining, no padding.
#include <cstdint>

#include "basekit/export.h"

class BASEKIT_API CBlowfish {
public:
    CBlowfish();
    virtual ~CBlowfish() = default;
    CBlowfish(const CBlowfish&) = default;
    CBlowfish& operator=(const CBlowfish&) = default;

    void Init(const unsigned char* key, long keyLength);
    void Encrypt(uint32_t* left, uint32_t* right) const;
    void Decrypt(uint32_t* left, uint32_t* right) const;

protected:
    uint32_t F(uint32_t x) const;

private:
    uint32_t p_[18];
    uint32_t s_[4][256];
};
