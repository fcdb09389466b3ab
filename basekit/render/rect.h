#pragma once
// A rectangle; all four bounds are inclusive.
#include <cstdint>

class CRect {
public:
    CRect() = default;
    CRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
    CRect(const CRect&) = default;
    CRect& operator=(const CRect&) = default;
    virtual ~CRect() = default;

    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};
