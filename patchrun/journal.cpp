/*
 * Keeps the record that lets a later run finish a stopped update. What FormatJournal makes of
 * valid, distinct targets ParseJournal reads back; a text that breaks the format is refused whole.
 * Writing goes to a second name, is synced and closed and only then renamed, so a stop midway does
 * not leave a partial text under the journal's own name. Reading tells a missing journal from a
 * damaged one, because a damaged one still means an update to take back.
 */
#include "patchrun/journal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "patchrun/filechanges.h"
#include "patchrun/log.h"
#include "patchrun/pendingfiles.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/fileidentity.h"

namespace patchrun {
namespace {

const Log& Logger() {
    static const Log log("patchrun.journal");
    return log;
}

// These texts are the file format itself: after a change to one, a journal left by an earlier run
// may read as damaged.
constexpr char kHeader[] = "patchrun update journal 1";
constexpr char kApplying[] = "state applying";
constexpr char kConfirmed[] = "state confirmed";
constexpr char kReplace[] = "replace ";
constexpr char kAdd[] = "add ";
constexpr char kEnd[] = "end";

bool StartsWith(const std::string& text, const char* start) { return text.compare(0, std::strlen(start), start) == 0; }

}  // namespace

// Splits at the first slash, so in "gfx/sub/a.bmp" the name is "sub/a.bmp" and its own slash rules
// it out.
bool IsJournalTarget(const std::string& target) {
    const size_t slash = target.find('/');
    if (slash == std::string::npos) return false;
    const std::string folder = target.substr(0, slash);
    const std::string name = target.substr(slash + 1);
    if (std::none_of(std::begin(kPendingFolders), std::end(kPendingFolders),
                     [&](const char* pending) { return folder == pending; }))
        return false;
    for (const char c : name) {
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    }
    // The pending pass knows the file with its underscore, so "new.bmp" is tested as "new.bmp_".
    // An empty name becomes "_", which is too short to pass.
    return IsPendingName(name + "_");
}

std::string FormatJournal(const Journal& journal) {
    std::string text = std::string(kHeader) + "\n" + (journal.confirmed ? kConfirmed : kApplying) + "\n";
    for (const JournalEntry& entry : journal.entries) {
        text += (entry.replaces ? kReplace : kAdd) + entry.target + "\n";
    }
    return text + kEnd + "\n";
}

bool ParseJournal(const std::string& text, Journal& journal) {
    journal = Journal();
    // With the last newline required, the find below cannot miss, and a text cut inside its last
    // line is refused.
    if (text.empty() || text.back() != '\n') return false;
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (lines.size() < 3 || lines[0] != kHeader || lines.back() != kEnd) return false;
    Journal read;
    if (lines[1] == kConfirmed) {
        read.confirmed = true;
    } else if (lines[1] != kApplying) {
        return false;
    }
    std::vector<std::string> targets;
    for (size_t i = 2; i + 1 < lines.size(); ++i) {
        JournalEntry entry;
        if (StartsWith(lines[i], kReplace)) {
            entry.replaces = true;
            entry.target = lines[i].substr(std::strlen(kReplace));
        } else if (StartsWith(lines[i], kAdd)) {
            entry.target = lines[i].substr(std::strlen(kAdd));
        } else {
            return false;
        }
        if (!IsJournalTarget(entry.target)) return false;
        targets.push_back(entry.target);
        read.entries.push_back(std::move(entry));
    }
    // Sorting a copy brings equal targets together and leaves the entries in the journal's order.
    // A target named twice, say as replaced and as added, would have two contrary ways back.
    std::sort(targets.begin(), targets.end());
    if (std::adjacent_find(targets.begin(), targets.end()) != targets.end()) return false;
    journal = std::move(read);
    return true;
}

bool WriteJournal(const Journal& journal) {
    const std::string text = FormatJournal(journal);
    platform::File file = change::Create(kJournalBesideFile, 0644, false);
    if (!file.IsOpen()) {
        return Logger().Error("Cannot write the update journal %s: %s", kJournalBesideFile, LastErrorText().c_str());
    }
    bool written = BeforeFileChange("write", kJournalBesideFile) && file.WriteAll(text.data(), text.size()) &&
                   file.Sync();
    // The cause is taken at once, since the close, logging and removal below may set another last
    // error. A failed close counts only when nothing failed before it, so the first cause is the
    // one reported.
    int why = written ? 0 : platform::GetLastError();
    if (!file.Close() && written) {
        written = false;
        why = platform::GetLastError();
    }
    if (written && !change::Rename(kJournalBesideFile, kJournalFile)) {
        written = false;
        why = platform::GetLastError();
    }
    if (!written) {
        Logger().Error("Cannot write the update journal %s: %s", kJournalFile, platform::ErrorText(why).c_str());
        change::Remove(kJournalBesideFile);
        platform::SetLastError(why);
        return false;
    }
    // The journal is in place by now, so a failure here is only a warning and the result stays
    // true.
    if (!platform::SyncFolder(".")) {
        Logger().Warning("Cannot write the names of . to the disk: %s", LastErrorText().c_str());
    }
    return true;
}

JournalRead ReadJournal(Journal& journal) {
    journal = Journal();
    platform::FileStatus status;
    if (platform::StatPath(kJournalFile, status, false) && !status.regular) {
        // Not written by an updater, which writes files only.
        Logger().Error("The update journal %s is not a file; it is left alone", kJournalFile);
        return JournalRead::kNone;
    }
    std::string text;
    if (!platform::ReadWholeFile(kJournalFile, text, kMaxJournalSize)) {
        // Only a name that is not there means no journal. Another failure may hide a real one, so
        // it counts as damaged.
        if (platform::GetLastError() == ENOENT) return JournalRead::kNone;
        Logger().Error("Cannot read the update journal %s: %s", kJournalFile, LastErrorText().c_str());
        return JournalRead::kDamaged;
    }
    if (!ParseJournal(text, journal)) {
        Logger().Error("The update journal %s is damaged", kJournalFile);
        return JournalRead::kDamaged;
    }
    return JournalRead::kFound;
}

void RemoveJournal() {
    // A journal already gone is no error, and the folder is synced all the same.
    if (!change::Remove(kJournalFile) && platform::GetLastError() != ENOENT) {
        Logger().Error("Cannot remove the update journal %s: %s", kJournalFile, LastErrorText().c_str());
        return;
    }
    if (!platform::SyncFolder(".")) {
        Logger().Warning("Cannot write the names of . to the disk: %s", LastErrorText().c_str());
    }
}

// A run stopped before the rename may leave only the second name, so both are looked at.
bool JournalLeft() {
    for (const char* name : {kJournalFile, kJournalBesideFile}) {
        platform::FileStatus status;
        if (platform::StatPath(name, status, false) && status.regular) return true;
    }
    return false;
}

}  // namespace patchrun
