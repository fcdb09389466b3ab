#pragma once
// The font system's text caches: the rendered texts and their measured
// extents, kept by text key until the frame shuts down.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class FontDrawingCache {
public:
    static FontDrawingCache& Instance();
    FontDrawingCache(const FontDrawingCache&) = delete;
    FontDrawingCache& operator=(const FontDrawingCache&) = delete;

    // Empties both caches.
    void Clear();

    std::map<std::string, std::vector<uint32_t>>& Bitmaps() { return m_bitmaps; }
    std::map<std::string, std::pair<int, int>>& Extents() { return m_extents; }

private:
    FontDrawingCache() = default;
    std::map<std::string, std::vector<uint32_t>> m_bitmaps;
    std::map<std::string, std::pair<int, int>> m_extents;
};
