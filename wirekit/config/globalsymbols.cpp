/*
 * Keeps one table of cloned entries for the whole process, created by the first Create or Add.
 * Each operation takes m_CS before it touches the table or the quiet flag. Lookups scan in order
 * of insertion and do not create the table.
 */
#include "wirekit/config/globalsymbols.h"

#include <memory>
#include <vector>

#include "basekit/foundation/logging/log.h"

using zr2::config::CChunk;
using zr2::config::CEntry;

CCriticalSection CGlobalSymbols::m_CS("CGlobalSymbols");

namespace {

ZR_MODULE_LOG(Logger, "config.globalsymbols")

// Created on first use and kept for the life of the process.
std::vector<std::unique_ptr<CEntry>>* g_table = nullptr;
bool g_quiet = false;

std::vector<std::unique_ptr<CEntry>>& Table() {
    if (!g_table) g_table = new std::vector<std::unique_ptr<CEntry>>;
    return *g_table;
}

// A negative type matches entries of any kind. The entries are held by pointer, so a result keeps
// its address when the table grows.
const CEntry* FindEntry(const std::string& name, int type) {
    if (!g_table) return nullptr;
    for (const auto& entry : *g_table)
        if ((type < 0 || entry->GetType() == type) && entry->IsNamed(name)) return entry.get();
    return nullptr;
}

} // namespace

void CGlobalSymbols::Create() {
    CSLock lock(m_CS);
    Table();
}

void CGlobalSymbols::Add(const CEntry& entry) {
    CSLock lock(m_CS);
    std::unique_ptr<CEntry> copy = entry.Clone();
    for (const auto& held : Table()) {
        // A chunk and an item may share a name, since the kind is compared too.
        if (held->IsSameEntry(*copy)) {
            if (!g_quiet) {
                std::string printed;
                copy->Print(printed);
                Logger().Debug("CGlobalSymbols::InternalAdd: Symbol '%s' already defined.", printed.c_str());
            }
            return;
        }
    }
    Table().push_back(std::move(copy));
}

const CChunk* CGlobalSymbols::FindChunk(const std::string& name) {
    CSLock lock(m_CS);
    return static_cast<const CChunk*>(FindEntry(name, CEntry::kChunk));
}

std::string CGlobalSymbols::GetValueText(const std::string& name) {
    CSLock lock(m_CS);
    const CEntry* entry = FindEntry(name, -1);
    if (!entry) return std::string();
    std::string printed;
    entry->Print(printed);
    for (char& c : printed)
        if (c == '\n') c = ' ';
    // Only the first "=" separates: a printed "a=b=c" gives "b=c".
    size_t equals = printed.find('=');
    return equals == std::string::npos ? std::string() : printed.substr(equals + 1);
}

bool CGlobalSymbols::HasSymbols() {
    CSLock lock(m_CS);
    return g_table && !g_table->empty();
}

void CGlobalSymbols::SetQuiet(bool quiet) {
    CSLock lock(m_CS);
    g_quiet = quiet;
}
