/*
 * Maps the keyword of a control chunk to its record type code by scanning a fixed table, where the
 * first match without regard to case wins. GUICTRL_KEYSTEALER and GUICTRL_TOOLTIP have no entry,
 * so no keyword yields them.
 */
#include "basekit/gui/dialogs/guictrl.h"

#include "basekit/foundation/formats/xstring.h"

namespace {

struct TypeKeyword {
    const char* keyword;
    long type;
};

// The order in which keywords are tried.
constexpr TypeKeyword kTypeKeywords[] = {
    {"Static", GUICTRL_STATIC},       {"Transparent", GUICTRL_TRANSPARENT},
    {"BrowserControl", GUICTRL_BROWSERCONTROL},
    {"Canvas", GUICTRL_CANVAS},       {"Video", GUICTRL_VIDEO},
    {"Button", GUICTRL_BUTTON},       {"ControlContainer", GUICTRL_CONTROLCONTAINER},
    {"Timeout", GUICTRL_TIMEOUT},     {"Slider", GUICTRL_SLIDER},
    {"Radio", GUICTRL_RADIO},         {"ComboboxEx", GUICTRL_COMBOBOXEX},
    {"Checkbox", GUICTRL_CHECKBOX},   {"Groupbox", GUICTRL_GROUPBOX},
    {"Edit", GUICTRL_EDIT},           {"Scrolltext", GUICTRL_SCROLLTEXT},
    {"TextView", GUICTRL_TEXTVIEW},   {"ListView", GUICTRL_LISTVIEW},
    {"TreeView", GUICTRL_TREEVIEW},   {"URL", GUICTRL_URL},
    {"ProgressEx", GUICTRL_PROGRESSEX}, {"DragHandle", GUICTRL_DRAGHANDLE},
};

} // namespace

long GuiCtrlTypeOf(const char* keyword) {
    // Tested before the scan, since the comparison needs a real string.
    if (!keyword) return -1;
    for (const TypeKeyword& entry : kTypeKeywords) {
        if (!xStricmp(keyword, entry.keyword)) return entry.type;
    }
    // Not 0, because 0 is GUICTRL_STATIC.
    return -1;
}
