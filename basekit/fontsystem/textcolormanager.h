#pragma once
// The process-wide named colours of the resource files, by lower-case name.
#include <map>
#include <memory>
#include <string>

#include "basekit/render/color.h"
#include "basekit/export.h"

class BASEKIT_API TextColorManager {
public:
    static TextColorManager& Instance();

    TextColorManager() = default;
    // Copies share the colours.
    TextColorManager(const TextColorManager& other) = default;
    TextColorManager& operator=(const TextColorManager&) = delete;
    virtual ~TextColorManager() { Free(); }

    // True with the colour of that name (any letter case).
    bool GetColor(const char* name, TRGBA& colour) const;
    // Takes the colour (new) under the name, replacing an earlier one.
    void AddColor(std::string name, TRGBA* colour);
    void Free() { m_colours.clear(); }

private:
    std::map<std::string, std::shared_ptr<TRGBA>> m_colours;
};
