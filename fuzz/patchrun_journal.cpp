// The updater's journal of an update: a journal read back is written again
// byte for byte, and names only targets in the pending folders.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "patchrun/journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    patchrun::Journal journal;
    if (!patchrun::ParseJournal(text, journal)) {
        if (journal.confirmed || !journal.entries.empty()) std::abort();
        return 0;
    }
    for (const patchrun::JournalEntry& entry : journal.entries) {
        if (!patchrun::IsJournalTarget(entry.target)) std::abort();
    }
    if (patchrun::FormatJournal(journal) != text) std::abort();
    return 0;
}
