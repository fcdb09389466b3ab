/*
 * Runs a 16-round Feistel cipher whose 18 round words and four substitution tables depend on the
 * key. Init must come first: it fills those tables, calling Encrypt on the half-finished state,
 * and afterwards Encrypt and Decrypt only read them. Decrypt takes the round words in reverse
 * order.
 */
#include "basekit/foundation/codecs/blowfish.h"

#include <cstring>
#include <utility>

namespace {
#include "basekit/foundation/codecs/blowfish_tables.inc"
}

CBlowfish::CBlowfish() {
    std::memset(p_, 0, sizeof p_);
    std::memset(s_, 0, sizeof s_);
}

uint32_t CBlowfish::F(uint32_t x) const {
    return ((s_[0][x >> 24] + s_[1][(x >> 16) & 0xFF]) ^ s_[2][(x >> 8) & 0xFF]) + s_[3][x & 0xFF];
}

void CBlowfish::Encrypt(uint32_t* left, uint32_t* right) const {
    uint32_t l = *left, r = *right;
    for (int i = 0; i < 16; ++i) {
        l ^= p_[i];
        r ^= F(l);
        std::swap(l, r);
    }
    std::swap(l, r);
    r ^= p_[16];
    l ^= p_[17];
    *left = l;
    *right = r;
}

void CBlowfish::Decrypt(uint32_t* left, uint32_t* right) const {
    uint32_t l = *left, r = *right;
    for (int i = 17; i > 1; --i) {
        l ^= p_[i];
        r ^= F(l);
        std::swap(l, r);
    }
    std::swap(l, r);
    r ^= p_[1];
    l ^= p_[0];
    *left = l;
    *right = r;
}

void CBlowfish::Init(const unsigned char* key, long keyLength) {
    std::memcpy(p_, kInitP, sizeof p_);
    std::memcpy(s_, kInitS, sizeof s_);
    if (key && keyLength > 0) {
        long k = 0;
        for (uint32_t& word : p_) {
            uint32_t data = 0;
            for (int b = 0; b < 4; ++b) {
                data = data << 8 | key[k];
                // A short key wraps round: with bytes a, b, c the first word takes a b c a, the
                // second b c a b.
                k = (k + 1) % keyLength;
            }
            word ^= data;
        }
    }
    // Each result is the next input and changes the tables used for it, so the order is fixed.
    uint32_t l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        Encrypt(&l, &r);
        p_[i] = l;
        p_[i + 1] = r;
    }
    for (auto& box : s_) {
        for (int j = 0; j < 256; j += 2) {
            Encrypt(&l, &r);
            box[j] = l;
            box[j + 1] = r;
        }
    }
}
