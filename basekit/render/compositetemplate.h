#pragma once
// CompositeTemplate: an image of any size described by nine parts of
// bitmap files, row by row: four corners that keep their size, four edges
// and a centre that are repeated to fill the space between them.
#include <string>

#include "basekit/export.h"

class BASEKIT_API CompositeTemplate {
public:
    enum PartIndex { TopLeft, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight, kPartCount };

    // A rectangle of a bitmap file; an empty file name is not drawn.
    struct Part {
        std::string bitmapName;
        long x = 0;
        long y = 0;
        long width = 0;
        long height = 0;

        bool operator==(const Part& o) const {
            return bitmapName == o.bitmapName && x == o.x && y == o.y && width == o.width && height == o.height;
        }
    };

    // Stores the part; a width or height of −1 reaches the bitmap's edge
    // (it stays −1 when the bitmap cannot be loaded). Always true; false
    // only for an index outside 0 .. 8.
    bool SetPart(int index, std::string bitmapName, long x, long y, long width, long height);

    bool operator==(const CompositeTemplate& o) const;
    bool operator!=(const CompositeTemplate& o) const { return !(*this == o); }

    std::string name;  // lower-case once registered
    Part parts[kPartCount];
};
