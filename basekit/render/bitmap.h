#pragma once
// Bitmaps: blocks of 32-bit pixels (blue, green, red, alpha; rows top-down,
// stride width × 4), and clips, rectangular views on them. Only the
// BitmapManager makes and frees both.
#include <string>

#include "basekit/render/color.h"
#include "basekit/render/rectangle.h"
#include "basekit/export.h"

class Bitmap;
class BitmapManager;

class BASEKIT_API BitmapClip {
public:
    virtual bool Resize(int, int) const { return true; }
    virtual void SetWidth(int width) const { m_width = width; }
    virtual void SetHeight(int height) const { m_height = height; }
    virtual ~BitmapClip() = default;

    const Bitmap* GetSource() const { return m_source; }
    int GetX() const { return m_x; }
    int GetY() const { return m_y; }
    void SetX(int x) { m_x = x; }
    void SetY(int y) { m_y = y; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    // The source pixel at (x, y) of the clip; false without a source,
    // true (and the colour unchanged) when that lies outside the source.
    bool GetPixel(int x, int y, Rgba& colour) const;

protected:
    friend class BitmapManager;
    friend class Bitmap;
    BitmapClip() = default;
    BitmapClip(const Bitmap* source, const render::Rectangle<int>& r) { Set(source, r); }
    BitmapClip(const BitmapClip&) = default;
    BitmapClip& operator=(const BitmapClip&) = default;
    void Set(const Bitmap* source, const render::Rectangle<int>& r);
    void Set(const BitmapClip& other) { *this = other; }

    const Bitmap* m_source = nullptr;
    int m_x = 0;
    int m_y = 0;
    mutable int m_width = 0;
    mutable int m_height = 0;
};

class BASEKIT_API Bitmap {
public:
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetPitch() const { return m_width * 4; }
    int GetPixelSize() const { return 4; }
    int GetByteSize() const { return m_byteSize; }
    Rgba* GetImage() const { return m_pixels; }
    const BitmapClip* ToBitmapClip() const { return &m_clip; }
    std::string GetFilename() const { return m_fileName; }
    void SetFilename(std::string name) { m_fileName = std::move(name); }

    bool GetPixel(int x, int y, Rgba& colour) const;
    bool PutPixel(int x, int y, Rgba& colour);
    // Transparent black; the colour of the second form is not used.
    void Clear();
    void Clear(Rgba& unused);
    // Every pixel the colour, opaque.
    void Clear(Rgb& colour);
    // Stores the colour (no blending) in the rectangle cut to the bitmap.
    void FillRect(const render::Rectangle<int>& r, const Rgba& colour);
    void ClearRect(render::Rectangle<int>& r);
    // Every alpha becomes alpha × opacity / 255.
    void ApplyOpacity(unsigned char opacity);
    // Adds to the colour of every pixel with at least that alpha, clamped.
    void Colorize(int red, int green, int blue, int minimumAlpha);
    // A new, cleared size; false for a negative size or one whose bytes do
    // not fit an int (the bitmap is then unchanged).
    bool Realloc(int width, int height);
    // The same with the pixels left as allocated, for a caller that writes
    // every one of them (a decoder filling rows).
    bool ReallocUncleared(int width, int height);
    // The screen's colour depth, asked once.
    static int GetColorDepth();

protected:
    friend class BitmapManager;
    Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    virtual ~Bitmap();

private:
    std::string m_fileName;
    int m_width = 0;
    int m_height = 0;
    int m_byteSize = 0;
    Rgba* m_pixels = nullptr;
    BitmapClip m_clip;
};

// A bitmap loaded from a file, shared by reference count.
class BASEKIT_API CachedBitmap : public Bitmap {
public:
    int GetRefCount() const { return m_refCount; }

private:
    friend class BitmapManager;
    CachedBitmap() = default;
    ~CachedBitmap() override = default;
    int m_refCount = 0;
};
