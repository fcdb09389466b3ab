#pragma once
// The process-wide pair of tables between Unicode code points and the
// special character codes of the system's fonts. Text input turns a typed
// character into its special code; the font renderer turns special codes
// back into Unicode. The tables come from the chunk "Convert" of a resource
// file, whose items hold a special code and a code point, each a decimal
// number or a character written in UTF-8 (the digit 0 is written 48).
#include <map>
#include <string>

#include "basekit/export.h"

class BASEKIT_API CharacterConvert {
public:
    // The one table of the process, created on first use.
    static CharacterConvert& Instance();

    CharacterConvert() = default;
    virtual ~CharacterConvert() = default;
    CharacterConvert(const CharacterConvert&) = delete;
    CharacterConvert& operator=(const CharacterConvert&) = delete;

    // Loads the tables once until Reset. A file that cannot be loaded is
    // logged and leaves the tables empty (true); false when the chunk
    // cannot be entered or left.
    bool Load(const std::string& fileName);
    // The mapped code, or the argument itself when it has no entry.
    int Convert2Special(int unicode) const;
    int Convert2USC4(int special) const;
    void Reset();

private:
    bool loaded = false;
    std::map<int, int> toSpecial;
    std::map<int, int> toUnicode;
};
