#pragma once
// The process-wide table of global symbols: entries defined with a leading
// "%" that other entries include (chunks) or quote (<--name-->). The table
// keeps copies, is never emptied, and the first definition of a name wins.
#include <string>

#include "basekit/foundation/threads/critsec.h"
#include "wirekit/config/entry.h"
#include "wirekit/export.h"

class WIREKIT_API CGlobalSymbols {
public:
    // Every operation holds it; hold it while using a chunk from FindChunk.
    static CCriticalSection m_CS;

    // Adds a copy of the entry unless one of the same kind and name is
    // there already (then logs that, unless quiet).
    static void Add(const zr2::config::CEntry& entry);
    // The first chunk of that name, or null.
    static const zr2::config::CChunk* FindChunk(const std::string& name);
    // The printed form of the first entry of that name, line feeds as
    // blanks, after its first "="; empty when there is none.
    static std::string GetValueText(const std::string& name);
    static bool HasSymbols();
    static void SetQuiet(bool quiet);
    // Creates the table when it does not exist yet.
    static void Create();
};
