/*
 * Fills two lookup tables from a resource chunk and translates character codes through them in
 * either direction. Load reads both halves of an item with ReadCode and enters the pair in both
 * maps; once the loaded flag is set, further calls do nothing until Reset. A lookup without an
 * entry hands the code back unchanged.
 */
#include "basekit/resources/charconvert.h"

#include <climits>
#include <cstdlib>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/formats/unicode.h"
#include "basekit/resources/resdata.h"

namespace {

ZR_MODULE_LOG(Logger, "basekit.characterconvert")

// A decimal number, or, when the text reads as 0, the first character of
// the text in UTF-8. False for text that is neither.
bool ReadCode(const char* text, int& code) {
    // The number is tried first: "65" and "A" both give 65, but "7" gives 7 and not the
    // character's 55.
    long n = std::strtol(text, nullptr, 10);
    if (n != 0) {
        if (n < INT_MIN || n > INT_MAX) return false;
        code = static_cast<int>(n);
        return true;
    }
    int pos = 0;
    code = ConvertUTF8toUSC4Char(text, pos);
    return code > 0;
}

} // namespace

CharacterConvert& CharacterConvert::Instance() {
    static CharacterConvert table;
    return table;
}

bool CharacterConvert::Load(const std::string& fileName) {
    if (loaded) return true;
    CResData resource;
    if (!resource.Load(fileName.c_str())) {
        Logger().Error("CharacterConvert::Load(): Failed to load (%s)", fileName.c_str());
        // Counts as loaded, so a missing file is not tried and logged again on each call. The
        // chunk errors below leave the flag unset, and a later call reads the file again.
        loaded = true;
        return true;
    }
    if (!resource.EnterChunk("Convert", true)) {
        return Logger().Error("CharacterConvert::Load: unable to enter chunk (Convert)");
    }
    for (long more = resource.FirstItem(); more; more = resource.NextItem(0)) {
        if (resource.IsComment() || resource.GetNumStrings() < 2) continue;
        int special = 0;
        int unicode = 0;
        if (!ReadCode(resource.GetString(0), special) || !ReadCode(resource.GetString(1), unicode)) {
            Logger().Error("CharacterConvert::Load: item %s of (%s) is not a pair of characters, skipped",
                           resource.GetKeyword(), fileName.c_str());
            continue;
        }
        // The first mapping of a code stays.
        toSpecial.emplace(unicode, special);
        // The two maps fill independently: after the pairs (200, 65) and (201, 65), 65 converts to
        // 200, while 200 and 201 both convert back to 65.
        toUnicode.emplace(special, unicode);
    }
    if (!resource.ExitChunk()) {
        return Logger().Error("CharacterConvert::Load: Unable to leave NDRX data chunk\n");
    }
    loaded = true;
    return true;
}

int CharacterConvert::Convert2Special(int unicode) const {
    auto it = toSpecial.find(unicode);
    return it == toSpecial.end() ? unicode : it->second;
}

int CharacterConvert::Convert2USC4(int special) const {
    auto it = toUnicode.find(special);
    return it == toUnicode.end() ? special : it->second;
}

void CharacterConvert::Reset() {
    loaded = false;
    toSpecial.clear();
    toUnicode.clear();
}
