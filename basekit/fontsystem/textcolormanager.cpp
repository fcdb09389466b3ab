/*
 * Keeps named colours in one map, lowering names both on adding and on lookup so that the two
 * agree.
 */
#include "basekit/fontsystem/textcolormanager.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Lower(std::string name) {
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

} // namespace

TextColorManager& TextColorManager::Instance() {
    static TextColorManager manager;
    return manager;
}

bool TextColorManager::GetColor(const char* name, TRGBA& colour) const {
    if (!name) return false;
    auto found = m_colours.find(Lower(name));
    if (found == m_colours.end()) return false;
    colour = *found->second;
    return true;
}

void TextColorManager::AddColor(std::string name, TRGBA* colour) {
    if (!colour) return;
    // The map becomes the owner, so the caller must not delete the colour.
    m_colours[Lower(std::move(name))] = std::shared_ptr<TRGBA>(colour);
}
