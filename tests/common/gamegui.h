#pragma once
// Pictures for the tests of the game dialogs' building blocks: solid
// pictures, rectangles painted into them, and strips of solid tiles.
#include <cstdint>
#include <cstring>
#include <vector>

#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"
#include "tests/support/pixels.h"

namespace gamegui {

inline testenv::Picture Solid(int width, int height, uint32_t argb) {
    testenv::Picture picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) picture.Set(x, y, argb);
    }
    return picture;
}

// Paints the rectangle, cut to the picture.
inline void Fill(testenv::Picture& picture, int x, int y, int w, int h, uint32_t argb) {
    for (int py = y; py < y + h; ++py) {
        for (int px = x; px < x + w; ++px) {
            if (px >= 0 && py >= 0 && px < picture.width && py < picture.height) picture.Set(px, py, argb);
        }
    }
}

// Tiles of w x h side by side in rows of perRow, one colour each.
inline testenv::Picture Strip(int w, int h, int perRow, const std::vector<uint32_t>& colours) {
    const int rows = static_cast<int>((colours.size() + perRow - 1) / perRow);
    testenv::Picture picture = Solid(w * perRow, h * rows, 0);
    for (size_t i = 0; i < colours.size(); ++i)
        Fill(picture, static_cast<int>(i % perRow) * w, static_cast<int>(i / perRow) * h, w, h, colours[i]);
    return picture;
}

// The part (x, y, w, h) of a picture; outside it, transparent black.
inline testenv::Picture Part(const testenv::Picture& picture, int x, int y, int w, int h) {
    testenv::Picture part = Solid(w, h, 0);
    for (int py = 0; py < h; ++py) {
        for (int px = 0; px < w; ++px) {
            const int sx = x + px, sy = y + py;
            if (sx >= 0 && sy >= 0 && sx < picture.width && sy < picture.height) part.Set(px, py, picture.At(sx, sy));
        }
    }
    return part;
}

// A new bitmap of the picture; the caller destroys it.
inline Bitmap* ToBitmap(const testenv::Picture& picture) {
    Bitmap* bitmap = BitmapManager::Instance().Create(picture.width, picture.height);
    if (bitmap) std::memcpy(static_cast<void*>(bitmap->GetImage()), picture.pixels.data(), picture.pixels.size());
    return bitmap;
}

// The pixels of an image file as the cache holds it (empty when it does not
// load); the reference taken for the copy is given back at once.
inline testenv::Picture PictureOfFile(const char* file) {
    Bitmap* bitmap = BitmapManager::Instance().LoadShared(file);
    testenv::Picture picture = testenv::PictureOf(bitmap);
    if (bitmap) BitmapManager::Instance().Destroy(bitmap);
    return picture;
}

// Every pixel different: red and green from the place, blue fixed.
inline testenv::Picture Gradient(int width, int height) {
    testenv::Picture picture = Solid(width, height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            picture.Set(x, y,
                        0xFF000040u | (static_cast<uint32_t>(x & 0xFF) << 16) | (static_cast<uint32_t>(y & 0xFF) << 8));
    }
    return picture;
}

}  // namespace gamegui
