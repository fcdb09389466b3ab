#pragma once
// ClipRegion: a set of pixels built from rectangles inside fixed bounds.
// The renderer keeps its dirty area in one; while it is locked (the draw
// pass) combining and clearing change nothing.
#include <vector>

#include "basekit/render/rectangle.h"
#include "platform/region.h"
#include "basekit/export.h"

class BASEKIT_API ClipRegion {
public:
    using RectList = std::vector<render::Rectangle<int>>;

    ClipRegion() = default;
    ClipRegion(const ClipRegion&) = delete;
    ClipRegion& operator=(const ClipRegion&) = delete;
    virtual ~ClipRegion();

    // Bounds (0, 0, width, height) and an empty region.
    bool Create(int width, int height);
    void Clear();
    void Lock() { m_locked = true; }
    void Unlock() { m_locked = false; }
    bool IsLocked() const { return m_locked; }
    // True when no part of the region lies inside the bounds.
    bool IsEmpty() const;
    bool IsWithinRegion(const render::Rectangle<int>& r) const;

    // Each combines the region with the rectangle, then cuts to the bounds.
    void Union(const render::Rectangle<int>& r) { Combine(r, platform::RGN_OR); }
    void Intersect(const render::Rectangle<int>& r) { Combine(r, platform::RGN_AND); }
    void Exclude(const render::Rectangle<int>& r) { Combine(r, platform::RGN_DIFF); }
    void Xor(const render::Rectangle<int>& r) { Combine(r, platform::RGN_XOR); }
    void Intersect(ClipRegion& other);

    // The region as rectangles, top to bottom in bands, left to right within
    // a band. The list is shared with Intersection and only grows: count
    // tells how many entries are valid.
    RectList& GetRects(int& count);
    // The rectangles of the region cut to r, in the same list.
    RectList& Intersection(const render::Rectangle<int>& r, int& count);
    HRGN GetHRGN() const { return m_region; }

private:
    void Combine(const render::Rectangle<int>& r, int mode);
    void CutToBounds();
    RectList& ReadRects(HRGN region, int& count);

    HRGN m_region = nullptr;
    HRGN m_bounds = nullptr;
    int m_width = 0;
    int m_height = 0;
    RectList m_rects;
    int m_largest = 0;
    std::vector<unsigned char> m_data;
    bool m_locked = false;
};
