/*
 * Turns the flag and key names of resource text into numbers. xTranslateDefines splits a text into
 * names, looks each one up in the table the caller passes and combines the values, storing the
 * result only after the last name was found. The lookup walks the table from its start to the
 * entry with the empty name, so that entry must stay last. A load-time object for the process-wide
 * tick also lives here and has no part in the translation.
 */
#include "basekit/foundation/formats/definetables.h"

#include <cstring>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/threads/tick.h"
#include "basekit/foundation/formats/xstring.h"

namespace {
ZR_MODULE_LOG(Logger, "gui.control.resdata")

// The library's start-up: the process-wide latest tick starts at the
// current tick. The tables are constants and need no start-up; the
// processor detection runs from its own module and depends on neither.
struct LibraryStartup {
    LibraryStartup() { Tick now(true); }
} g_libraryStartup;

// 0x80000000 does not fit an int32_t, and a braced initializer rejects the narrowing, so the cast
// is explicit. Being constexpr, it lets the tables be initialized before any constructor runs.
constexpr int32_t Bits(uint32_t value) { return static_cast<int32_t>(value); }
} // namespace

// Values are not unique: CNTRL_BC_TRANSPARENT and CNTRL_TILED are both 0x8, so a number cannot be
// turned back into one name. The XGUI_ entries are plain numbers rather than single bits;
// combining 1 and 2 would give 3, which is XGUI_HIGHLIGHT.
const SDefineEntry g_ResFlagDefines[64] = {
    {"XWIN_FRAME", 0x0},
    {"XWIN_CLOSE", 0x4},
    {"XWIN_MODAL", 0x8},
    {"XWIN_SIZE", 0x10},
    {"XWIN_DRAG", 0x20},
    {"XWIN_CENTER", 0x40},
    {"XWIN_POPUP", 0x80},
    {"XWIN_AUTORESIZE", 0x100},
    {"XWIN_BORDER", 0x200},
    {"XWIN_ALPHA", 0x400},
    {"XWIN_HIGHLIGHTIFINACTIVE", 0x800},
    {"XWIN_ZORDERFIRST", 0x2000},
    {"XWIN_ZORDERLAST", 0x4000},
    {"XWIN_ZORDER", 0x8000},
    {"XWIN_ALWAYSLAST", 0x10000},
    {"XWIN_ISSTATIC", 0x20000000},
    {"XWIN_ISHIDDEN", 0x40000000},
    {"XWIN_ISMOVING", Bits(0x80000000u)},
    {"CNTRL_NONE", 0x0},
    {"CNTRL_TRANSPARENT", 0x0},
    {"CNTRL_BC_TRANSPARENT", 0x8},
    {"CNTRL_HASBITMAP", 0x4},
    {"CNTRL_TILED", 0x8},
    {"CNTRL_ANIMNORMAL", 0x10},
    {"CNTRL_ANIMPRESSED", 0x20},
    {"CNTRL_ANIMHIGHLIGHT", 0x40},
    {"CNTRL_ALPHA", 0x0},
    {"CNTRL_BMTRANS", 0x0},
    {"CNTRL_NOPASTE", 0x100},
    {"CNTRL_CHECKED", 0x200},
    {"CNTRL_HSLIDER", 0x400},
    {"CNTRL_CENTERH", 0x800},
    {"CNTRL_CENTERV", 0x1000},
    {"CNTRL_MULTILINE", 0x2000},
    {"CNTRL_READONLY", 0x4000},
    {"CNTRL_TABSTOP", 0x8000},
    {"CNTRL_BUTTONBORDER", 0x10000},
    {"CNTRL_EDITVSLIDER", 0x20000},
    {"CNTRL_EDITHSLIDER", 0x40000},
    {"CNTRL_PASSWORD", 0x200000},
    {"CNTRL_NOWORDWRAP", 0x400000},
    {"CNTRL_BTNTRANSCLICK", 0x800000},
    {"CNTRL_INITIALCAPITAL", 0x1000000},
    {"CNTRL_UPPERCASE", 0x2000000},
    {"CNTRL_LOWERCASE", 0x4000000},
    {"CNTRL_NUMERIC", 0x8000000},
    {"CNTRL_TRIMLEFT", 0x10000000},
    {"CNTRL_TRIMRIGHT", 0x20000000},
    {"CNTRL_CLIPBYPARENT", 0x40000000},
    {"CNTRL_RIGHTJUSTIFIED", Bits(0x80000000u)},
    {"XGUI_RELEASED", 2},
    {"XGUI_PRESSED", 1},
    {"XGUI_HIGHLIGHT", 3},
    {"XGUI_DISABLED", 4},
    {"XGUI_HIDDEN", 5},
    {"XGUI_CHECKED", 6},
    {"XGUI_UNCHECKED", 7},
    {"ANIM_LOOP", 0x2},
    {"ANIM_ONCE", 0x1},
    {"ANIM_REVERSE", 0x8},
    {"ANIM_PINGPONG", 0x4},
    {"ANIM_LOOPREVERSE", 0x10},
    {"ANIM_STOP", 0x20},
    {"", 0},
};

// XKEY_ESC is 5 and XKEY_SPACE 4: the keyboard's special-key codes.
const SDefineEntry g_ResKeyDefines[30] = {
    {"NULL", 0},        {"XKEY_NONE", 0},     {"XKEY_BSPACE", 1},   {"XKEY_TAB", 2},      {"XKEY_ENTER", 3},
    {"XKEY_ESC", 5},    {"XKEY_SPACE", 4},    {"XKEY_INSERT", 6},   {"XKEY_DELETE", 7},   {"XKEY_HOME", 8},
    {"XKEY_END", 9},    {"XKEY_PAGEUP", 10},  {"XKEY_PAGEDOWN", 11}, {"XKEY_LEFT", 12},   {"XKEY_UP", 13},
    {"XKEY_RIGHT", 14}, {"XKEY_DOWN", 15},    {"XKEY_F1", 16},      {"XKEY_F2", 17},      {"XKEY_F3", 18},
    {"XKEY_F4", 19},    {"XKEY_F5", 20},      {"XKEY_F6", 21},      {"XKEY_F7", 22},      {"XKEY_F8", 23},
    {"XKEY_F9", 24},    {"XKEY_F10", 25},     {"XKEY_F11", 26},     {"XKEY_F12", 27},     {"", 0},
};

bool xTranslateDefines(const char* text, const SDefineEntry* table, long* value) {
    if (!text || !table || !value) return false;
    // Only the first character is tested, so "0x10" gives 0 as well.
    if (text[0] == '0' || text[0] == '\0') {
        *value = 0;
        return true;
    }
    uint32_t bits = 0;
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '|') ++p;
        if (!*p) break;
        const char* start = p;
        while (*p && *p != ' ' && *p != '\t' && *p != '|') ++p;
        size_t length = static_cast<size_t>(p - start);
        const SDefineEntry* entry = table;
        for (; entry->name[0]; ++entry) {
            // The lengths must agree because xStrnicmp is given only the length of the name in the
            // text. Without that test "XWIN_ZORDER" would match XWIN_ZORDERFIRST, which stands
            // earlier in the table.
            if (std::strlen(entry->name) == length && xStrnicmp(entry->name, start, length) == 0) break;
        }
        if (!entry->name[0]) return Logger().Error("Unknown flag");
        // "XWIN_CLOSE | XWIN_MODAL" gives 0x4 | 0x8 = 0xC. Key codes are combined the same way, so
        // a hot key text should hold a single name: XKEY_TAB with XKEY_ENTER gives 3, the code of
        // XKEY_ENTER alone.
        bits |= static_cast<uint32_t>(entry->value);
    }
    *value = static_cast<int32_t>(bits);
    return true;
}
