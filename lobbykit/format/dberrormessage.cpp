// Texts of the back office's error codes.
#include "lobbykit/format/dberrormessage.h"

#include <cstdlib>

#include "basekit/resources/stringlist.h"
#include "basekit/foundation/formats/xstring.h"
#include "basekit/resources/resdata.h"
#include "lobbykit/format/texttags.h"

namespace common {

namespace {

// Turns a numeric error code into a text the player can read. GetDBErrorMessage loads the mapping
// file, FindStringId searches it for the code's string identifier, and the string list manager
// supplies the text for that identifier. The switch then fills the placeholders that belong to the
// code. A failed load or a missing identifier ends the call early with an empty text.
constexpr char kMappingFile[] = "xrs/config_message_mapping.xrs";

// The string identifier of the code's item at the top level of the file;
// empty when no item has the code or the first with it has no identifier.
std::string FindStringId(CResData& mapping, long code) {
    mapping.MainChunk();
    for (long more = mapping.FirstItem(); more; more = mapping.NextItem(0)) {
        if (mapping.IsComment()) continue;
        const char* keyword = mapping.GetKeyword();
        if (!keyword || xStricmp(keyword, "id") != 0) continue;
        long value = 0;
        // An item whose first value cannot be read as a number counts as code 0.
        if (!mapping.GetLong(0, &value)) value = 0;
        if (value != code) continue;
        const char* id = mapping.GetString(1);
        // The first item with the code decides, even when its identifier is missing; later
        // duplicates are not looked at.
        return id ? id : std::string();
    }
    return std::string();
}

} // namespace

std::string GetDBErrorMessage(int code, const char* name, const char* email, uint32_t deviceId) {
    CResData mapping;
    if (!mapping.Load(kMappingFile)) return std::string();
    const std::string id = FindStringId(mapping, code);
    if (id.empty()) return std::string();
    std::string text = ResourceStrings::StringListManager::GetSharedInstance().GetString(id, "");
    switch (code) {
        case 24101:
        case 24401:
        case 24613:
            if (name) {
                // With the name "Max" and a remainder of 7 the alternative is "Max7".
                const std::string alternative = name + std::to_string(std::rand() % 100);
                if (text.find("USERNAME") != std::string::npos) {
                    ReplaceStringTag(text, "USERNAME", name);
                    // The braces are part of the searched tag, so filling {USERNAME} before has
                    // left {ALT_USERNAME} untouched.
                    ReplaceStringTag(text, "ALT_USERNAME", alternative);
                } else {
                    ReplaceStringTag(text, "NICKNAME", name);
                    ReplaceStringTag(text, "ALT_NICKNAME", alternative);
                }
            }
            break;
        case 24117:
        case 24618: ReplaceUnsginedLongTag(text, "DEVICE_ID", deviceId); break;
        case 24303:
        case 24304:
            if (email) ReplaceStringTag(text, "EMAIL", email);
            break;
        default: break;
    }
    return text;
}

} // namespace common
