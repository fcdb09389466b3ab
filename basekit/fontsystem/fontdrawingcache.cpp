/*
 * Builds the one cache object on first use and empties both maps on request.
 */
#include "basekit/fontsystem/fontdrawingcache.h"

FontDrawingCache& FontDrawingCache::Instance() {
    static FontDrawingCache cache;
    return cache;
}

void FontDrawingCache::Clear() {
    m_bitmaps.clear();
    m_extents.clear();
}
