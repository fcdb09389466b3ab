// The "Colors" chunk and colour values: named colours kept for the process
// in the text colour manager, colour words and "red green blue alpha".
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "basekit/fontsystem/textcolormanager.h"
#include "basekit/foundation/formats/xstring.h"
#include "basekit/resources/resdata.h"
#include "basekit/resources/resdatadetail.h"

using resdata::Logger;

namespace {

const struct {
    const char* word;
    TRGBA colour;
} kColourWords[] = {
    {"black", TRGBA(0, 0, 0, 255)},   {"white", TRGBA(255, 255, 255, 255)}, {"blue", TRGBA(0, 0, 255, 255)},
    {"red", TRGBA(255, 0, 0, 255)},   {"green", TRGBA(0, 255, 0, 255)},     {"yellow", TRGBA(255, 255, 0, 255)},
};

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

} // namespace

long CResData::LoadColors() {
    // A resource without this chunk is no error, because colours are optional.
    if (!FindRootChunk("Colors") || !EnterChunk()) return 1;
    TextColorManager& colours = TextColorManager::Instance();
    for (long more = FirstItem(); more; more = NextItem(0)) {
        if (IsComment()) continue;
        const char* name = GetKeyword();
        if (std::strlen(name) > kMaxDefineName) return Logger().Error("Color define name to big : \"%s\"", name);
        const char* text = GetString(0);
        if (!text) return 0;
        TRGBA colour;
        // The table is asked first, so a value may be the name of a colour defined earlier; the
        // order of the definitions therefore matters.
        if (!colours.GetColor(text, colour) && !ParseColorString(text, &colour)) return 0;
        // The manager takes ownership, so it gets a heap copy of the local value.
        colours.AddColor(name, new TRGBA(colour));
    }
    ExitChunk();
    return 1;
}

long CResData::GetColor(long valueIndex, TRGBA* colour) {
    const char* text = GetString(valueIndex);
    if (!text || !colour) return 0;
    // Defined names win over the built-in words: a define called "red" hides the word.
    if (TextColorManager::Instance().GetColor(text, *colour)) return 1;
    return ParseColorString(text, colour);
}

long CResData::ParseColorString(const char* text, TRGBA* colour) {
    if (!text || !colour) return 0;
    const char* p = text;
    while (*p == ' ' || *p == ',') ++p;
    if (!*p) return 0;
    // The first character decides the form: a digit starts four numbers, anything else has to be a
    // colour word.
    if (!IsDigit(*p)) {
        for (const auto& word : kColourWords) {
            if (!xStricmp(p, word.word)) {
                *colour = word.colour;
                return 1;
            }
        }
        return Logger().Error("Unknown color(%s).", p);
    }
    // The parts are gathered apart from the result, so a malformed text leaves *colour unchanged.
    unsigned char parts[4];
    for (unsigned char& part : parts) {
        // "255 0 0" fails at the fourth part, where the text has ended and no digit is left.
        if (!IsDigit(*p)) return Logger().Error("Invalid color format(%s).", p);
        // Only the low byte is kept, so 300 becomes 44. The rest up to the next space is skipped,
        // which makes the space the only separator between numbers.
        part = static_cast<unsigned char>(std::strtoul(p, nullptr, 10) & 0xFF);
        while (*p && *p != ' ') ++p;
        while (*p == ' ') ++p;
    }
    *colour = TRGBA(parts[0], parts[1], parts[2], parts[3]);
    return 1;
}
