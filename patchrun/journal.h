#pragma once
// The journal of an update: the targets of its pending files, put on the
// disk under "patchrun.journal" in the program folder before the first file
// is replaced and removed once the update is over. A run stopped before
// then (a kill, a power cut, a log-out) leaves it behind, and the next run
// of the updater finishes the update: back to the previous files unless the
// new client was confirmed. The client, finding a journal while no updater
// runs, starts the updater to do so.
//
// It is text, one item a line, each line ending in '\n':
//   patchrun update journal 1
//   state applying           "state confirmed" once the new client has run
//   replace ./casino         a target that was there: kept as "./casino.prev"
//   add gfx/new.bmp          a target the update adds
//   end
// A target is one of the pending folders, '/' and a name the pending pass
// takes (without its underscore). Anything else makes the journal damaged.
#include <string>
#include <vector>

namespace patchrun {

constexpr char kJournalFile[] = "patchrun.journal";
// Where the journal is written before it is renamed.
constexpr char kJournalBesideFile[] = "patchrun.journal.new";
// Held by a running updater from its start: a client that finds a journal
// while it exists leaves it to that updater.
constexpr char kUpdaterMutex[] = "TARV_Casino_Updater";
// A journal larger than this is taken as damaged.
constexpr size_t kMaxJournalSize = 16u << 20;

struct JournalEntry {
    std::string target;
    bool replaces = false;  // else added
};

struct Journal {
    bool confirmed = false;
    std::vector<JournalEntry> entries;
};

// Whether a journal may name the target.
bool IsJournalTarget(const std::string& target);

std::string FormatJournal(const Journal& journal);
// False when the text is not a whole journal (damaged or cut short);
// journal then holds nothing.
bool ParseJournal(const std::string& text, Journal& journal);

// Writes the journal beside, puts it on the disk and renames it into place.
// False, logged, with the cause as the last error, when it cannot be
// written.
bool WriteJournal(const Journal& journal);
// Reads the journal: kFound, kNone (no journal, or a folder or link under
// its name, logged) or kDamaged.
enum class JournalRead { kFound, kNone, kDamaged };
JournalRead ReadJournal(Journal& journal);
// Removes the journal and puts that on the disk.
void RemoveJournal();
// Whether a stopped run left the journal, or the journal it was writing
// (files only).
bool JournalLeft();

}  // namespace patchrun
