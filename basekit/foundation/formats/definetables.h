#pragma once
// The symbolic names that resource files use for window and control flags
// and for hot keys, with their numbers. A table ends with an entry whose
// name is empty.
#include <cstdint>

#include "basekit/export.h"

struct BASEKIT_API SDefineEntry {
    const char* name;
    int32_t value;
};

// The special keys. The numbers are fixed: resource files name them with
// these define names and controls store hot keys as these numbers.
enum SpecialKey : int {
    XKEY_NONE = 0,
    XKEY_BSPACE = 1,
    XKEY_TAB = 2,
    XKEY_ENTER = 3,
    XKEY_SPACE = 4,
    XKEY_ESC = 5,
    XKEY_INSERT = 6,
    XKEY_DELETE = 7,
    XKEY_HOME = 8,
    XKEY_END = 9,
    XKEY_PAGEUP = 10,
    XKEY_PAGEDOWN = 11,
    XKEY_LEFT = 12,
    XKEY_UP = 13,
    XKEY_RIGHT = 14,
    XKEY_DOWN = 15,
    XKEY_F1 = 16,
    XKEY_F2 = 17,
    XKEY_F3 = 18,
    XKEY_F4 = 19,
    XKEY_F5 = 20,
    XKEY_F6 = 21,
    XKEY_F7 = 22,
    XKEY_F8 = 23,
    XKEY_F9 = 24,
    XKEY_F10 = 25,
    XKEY_F11 = 26,
    XKEY_F12 = 27,
};

BASEKIT_API extern const SDefineEntry g_ResFlagDefines[64];
BASEKIT_API extern const SDefineEntry g_ResKeyDefines[30];

// Translates a resource value: names separated by blanks, tabs or '|',
// each equal to a table entry without regard to case, their values or'ed
// together. A text starting with the digit 0 and an empty text give 0. An
// unknown name logs "Unknown flag" and gives false (value untouched).
BASEKIT_API bool xTranslateDefines(const char* text, const SDefineEntry* table, long* value);
