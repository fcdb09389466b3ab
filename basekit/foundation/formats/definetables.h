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

BASEKIT_API extern const SDefineEntry g_ResFlagDefines[64];
BASEKIT_API extern const SDefineEntry g_ResKeyDefines[30];

// Translates a resource value: names separated by blanks, tabs or '|',
// each equal to a table entry without regard to case, their values or'ed
// together. A text starting with the digit 0 and an empty text give 0. An
// unknown name logs "Unknown flag" and gives false (value untouched).
BASEKIT_API bool xTranslateDefines(const char* text, const SDefineEntry* table, long* value);
