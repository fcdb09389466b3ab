/*
 * Keeps a set of pixels as a platform region, cut to a bounding rectangle after each combination.
 * Create has to come first, as changes are ignored while there is no region, and they are also
 * ignored while the lock is set. Readers get the region as rectangles in one list owned by the
 * object, which the next read overwrites.
 */
#include "basekit/render/clipregion.h"

#include <cstring>

namespace {

// Rectangles arrive from callers as origin and size; their edges are
// computed in 64 bits and kept within the int range.
RECT EdgesOf(const render::Rectangle<int>& r) {
    auto clamp = [](long long v) {
        return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    };
    return RECT{r.x, r.y, clamp(static_cast<long long>(r.x) + r.width),
                clamp(static_cast<long long>(r.y) + r.height)};
}

} // namespace

ClipRegion::~ClipRegion() {
    platform::DeleteRgn(m_region);
    platform::DeleteRgn(m_bounds);
}

bool ClipRegion::Create(int width, int height) {
    m_width = width;
    m_height = height;
    platform::DeleteRgn(m_bounds);
    m_bounds = platform::CreateRectRgn(0, 0, width, height);
    if (!m_region) m_region = platform::CreateRectRgn(0, 0, 0, 0);
    // Clear does nothing while locked, but a new size must start empty, so the lock is lifted for
    // that call and then restored.
    bool locked = m_locked;
    m_locked = false;
    Clear();
    m_locked = locked;
    return true;
}

void ClipRegion::Clear() {
    if (m_locked || !m_region) return;
    platform::SetRectRgn(m_region, 0, 0, 0, 0);
}

bool ClipRegion::IsEmpty() const {
    if (!m_region || !m_bounds) return true;
    // CombineRgn needs an existing region to write into; only the kind it returns matters here.
    HRGN inside = platform::CreateRectRgn(0, 0, 0, 0);
    int kind = platform::CombineRgn(inside, m_region, m_bounds, platform::RGN_AND);
    platform::DeleteRgn(inside);
    return kind == platform::NULLREGION || kind == platform::RGN_ERROR;
}

bool ClipRegion::IsWithinRegion(const render::Rectangle<int>& r) const {
    RECT edges = EdgesOf(r);
    return platform::RectInRegion(m_region, &edges);
}

void ClipRegion::Combine(const render::Rectangle<int>& r, int mode) {
    if (m_locked || !m_region) return;
    RECT e = EdgesOf(r);
    HRGN rect = platform::CreateRectRgn(e.left, e.top, e.right, e.bottom);
    platform::CombineRgn(m_region, m_region, rect, mode);
    platform::DeleteRgn(rect);
    // Some modes can add area outside the bounds, so the result is cut again each time.
    CutToBounds();
}

void ClipRegion::Intersect(ClipRegion& other) {
    if (m_locked || !m_region || !other.m_region) return;
    platform::CombineRgn(m_region, m_region, other.m_region, platform::RGN_AND);
    CutToBounds();
}

void ClipRegion::CutToBounds() {
    if (m_bounds) platform::CombineRgn(m_region, m_region, m_bounds, platform::RGN_AND);
}

// Asks for the size first, then for the data. Callers must go by count, not by the list's size:
// the list only grows, so after 5 rectangles and then 2, the last three entries are old ones.
ClipRegion::RectList& ClipRegion::ReadRects(HRGN region, int& count) {
    count = 0;
    DWORD needed = region ? platform::GetRegionData(region, 0, nullptr) : 0;
    if (needed < sizeof(platform::RGNDATAHEADER)) return m_rects;
    if (m_data.size() < needed) m_data.resize(needed);
    std::memset(m_data.data(), 0, m_data.size());
    auto* head = reinterpret_cast<platform::RGNDATAHEADER*>(m_data.data());
    if (platform::GetRegionData(region, static_cast<DWORD>(m_data.size()), head) != needed) return m_rects;
    count = static_cast<int>(head->nCount);
    if (count > m_largest) {
        m_largest = count;
        m_rects.resize(static_cast<size_t>(count));
    }
    for (int i = 0; i < count; ++i) {
        RECT r;
        // Copied bytewise because the buffer is raw bytes, with the rectangles following the
        // header.
        std::memcpy(&r, m_data.data() + sizeof(platform::RGNDATAHEADER) + i * sizeof(RECT), sizeof r);
        m_rects[static_cast<size_t>(i)] = render::Rectangle<int>(r.left, r.top, r.right - r.left, r.bottom - r.top);
    }
    return m_rects;
}

ClipRegion::RectList& ClipRegion::GetRects(int& count) { return ReadRects(m_region, count); }

ClipRegion::RectList& ClipRegion::Intersection(const render::Rectangle<int>& r, int& count) {
    count = 0;
    if (!m_region) return m_rects;
    RECT e = EdgesOf(r);
    HRGN part = platform::CreateRectRgn(e.left, e.top, e.right, e.bottom);
    // The temporary region is both operand and target, so m_region stays unchanged.
    platform::CombineRgn(part, part, m_region, platform::RGN_AND);
    RectList& list = ReadRects(part, count);
    platform::DeleteRgn(part);
    return list;
}
