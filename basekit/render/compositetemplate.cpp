/*
 * Fills in the nine parts of a template, turning open-ended sizes into real ones, and compares
 * templates by name and parts.
 */
#include "basekit/render/compositetemplate.h"

#include <algorithm>
#include <utility>

#include "basekit/render/bitmapmanager.h"

bool CompositeTemplate::SetPart(int index, std::string bitmapName, long x, long y, long width, long height) {
    if (index < 0 || index >= kPartCount) return false;
    Part& part = parts[index];
    part.bitmapName = std::move(bitmapName);
    part.x = x;
    part.y = y;
    part.width = width;
    part.height = height;
    // The bitmap is loaded just to read its size and given back at once. For one 64 wide, x = 48
    // gives a width of 16, and x = 80 gives 0.
    if ((width == -1 || height == -1) && !part.bitmapName.empty()) {
        BitmapManager& manager = BitmapManager::Instance();
        if (Bitmap* bitmap = manager.LoadShared(part.bitmapName)) {
            if (width == -1) part.width = std::max(bitmap->GetWidth() - x, 0L);
            if (height == -1) part.height = std::max(bitmap->GetHeight() - y, 0L);
            manager.Destroy(bitmap);
        }
    }
    return true;
}

bool CompositeTemplate::operator==(const CompositeTemplate& o) const {
    return name == o.name && std::equal(std::begin(parts), std::end(parts), std::begin(o.parts));
}
