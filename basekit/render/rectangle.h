#pragma once
// render::Rectangle: a rectangle by origin and size.

#include "basekit/export.h"

namespace render {

template <class T>
struct BASEKIT_API Rectangle {
    Rectangle() = default;
    Rectangle(T x_, T y_, T w, T h) : x(x_), y(y_), width(w), height(h) {}

    bool IsEmpty() const { return width < 1 || height < 1; }
    bool operator==(const Rectangle& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    bool operator!=(const Rectangle& o) const { return !(*this == o); }

    T x = 0;
    T y = 0;
    T width = 0;
    T height = 0;
};

// The common part of a and b; its width or height is 0 or negative when
// they do not overlap (test it with IsEmpty).
template <class T>
BASEKIT_API Rectangle<T> Intersect(const Rectangle<T>& a, const Rectangle<T>& b) {
    T x = a.x > b.x ? a.x : b.x;
    T y = a.y > b.y ? a.y : b.y;
    T right = a.x + a.width < b.x + b.width ? a.x + a.width : b.x + b.width;
    T bottom = a.y + a.height < b.y + b.height ? a.y + a.height : b.y + b.height;
    return Rectangle<T>(x, y, right - x, bottom - y);
}

} // namespace render
