#include "patchrun/pendingfiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

#include "patchrun/filechanges.h"
#include "patchrun/log.h"
#include "patchrun/pendingfolders.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/window.h"

namespace patchrun {
namespace {

const Log& Logger() {
    static const Log log("patchrun.pendingfiles");
    return log;
}

constexpr int kRenameAttempts = 10;
constexpr uint32_t kRenameRetryMs = 200;
constexpr char kKeptEnding[] = ".prev";
// A kept file being copied, before it is renamed to its kept name.
constexpr char kCopyEnding[] = ".prev.new";

// What a step does in a pending folder, as the line about a folder outside
// the installation says it.
constexpr char kApplyStep[] = "its pending files are put in place";
constexpr char kRollBackStep[] = "its previous files go back";
constexpr char kDropStep[] = "its kept files go";
constexpr char kSweepStep[] = "kept files of updates that are over go";

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The folder and the name of a target ("gfx/a.bmp").
std::string FolderOf(const std::string& target) {
    const size_t slash = target.rfind('/');
    return slash == std::string::npos ? "." : target.substr(0, slash);
}

std::string NameOf(const std::string& target) { return target.substr(target.rfind('/') + 1); }

// Whether something other than a folder stands at name (a link counts as
// itself).
bool FileAt(const platform::Folder& folder, const std::string& name) {
    platform::FileStatus status;
    return platform::StatEntry(folder, name, status) && !status.directory;
}

bool RegularFileAt(const platform::Folder& folder, const std::string& name) {
    platform::FileStatus status;
    return platform::StatEntry(folder, name, status) && status.regular;
}

// True when nothing stands at name any more.
bool RemoveIfThere(const platform::Folder& folder, const std::string& name, const char* what) {
    if (!FileAt(folder, name)) return true;
    if (!change::Remove(folder, name)) {
        Logger().Warning("Cannot remove %s: %s", InFolder(folder, name).c_str(), LastErrorText().c_str());
        return false;
    }
    Logger().Info("Removed %s, %s", InFolder(folder, name).c_str(), what);
    return true;
}

// The "Update error" box for a target that could not be changed, shown
// whatever the settings. why is the error that stopped it: a full disk
// (or quota) is named as such.
void ShowUpdateError(const std::string& target, int why) {
    const bool full = why == ENOSPC || why == EDQUOT;
    char text[1024];
    std::snprintf(text, sizeof text, "Unable to update file %s (%s)", target.c_str(),
                  full ? "no space left on the disk" : "Is file readonly?");
    platform::ShowMessageBox("Update error", text, platform::MessageBoxIcon::Information);
}

// Removes what a failed step left, keeping the last error that failed it.
void RemoveKeepingError(const platform::Folder& folder, const std::string& name) {
    const int why = platform::GetLastError();
    change::Remove(folder, name);
    platform::SetLastError(why);
}

// A copy of a file of folder under a new name, on the disk, with the
// file's permissions; where a file system has no second names.
bool CopyFile(const platform::Folder& folder, const std::string& from, const std::string& to) {
    platform::File in = platform::File::OpenIn(folder, from, platform::File::kRead);
    platform::FileStatus status;
    if (!in.IsOpen() || !in.Stat(status)) return false;
    platform::File out = change::Create(folder, to, status.permissions & 0777, true);
    if (!out.IsOpen()) return false;
    bool copied = BeforeFileChange("write", InFolder(folder, to));
    char buffer[65536];
    while (copied) {
        size_t got = 0;
        const bool read = in.ReadAll(buffer, sizeof buffer, got);
        if ((got > 0 && !out.WriteAll(buffer, got)) || !read) {
            copied = false;
            break;
        }
        if (got < sizeof buffer) break;
    }
    copied = copied && out.Sync();
    copied = out.Close() && copied;
    if (!copied) RemoveKeepingError(folder, to);
    return copied;
}

// The kept file as a whole copy: written beside and renamed, so that a
// kept name never holds part of a file. False with the cause as the last
// error.
bool CopyKept(const platform::Folder& folder, const std::string& target, const std::string& kept) {
    const std::string beside = target + kCopyEnding;
    if (FileAt(folder, beside)) change::Remove(folder, beside);
    if (!CopyFile(folder, target, beside)) return false;
    if (change::Rename(folder, beside, kept)) return true;
    RemoveKeepingError(folder, beside);
    return false;
}

// The permissions the new file takes: those of the file it replaces (a
// program stays a program), else its own, writable by its owner.
uint32_t NewPermissions(const platform::FileStatus& pending, const platform::Folder& folder,
                        const std::string& target) {
    platform::FileStatus old;
    const bool replaces = platform::StatEntry(folder, target, old) && old.regular;
    return ((replaces ? old.permissions : pending.permissions) & 0777) | 0200;
}

// A file that the update added goes; true when nothing stands there any
// more. The own programs stay, under whatever name: no update adds them.
bool RemoveAdded(const PendingFolders& folders, const platform::Folder& folder, const std::string& name) {
    if (!folders.IsOwnProgram(folder, name)) return RemoveIfThere(folder, name, "which the update that failed added");
    Logger().Error("The update journal says that %s was added, but it is the installation's own program; it stays",
                   InFolder(folder, name).c_str());
    return true;
}

// Takes one target of an update back, as RollBack says: true when it is as
// before the update, else false with the error in why.
bool RollBackTarget(const JournalEntry& entry, PendingFolders& folders, int& why) {
    const platform::Folder* folder = folders.Open(FolderOf(entry.target));
    if (!folder) {
        why = platform::GetLastError();
        return folders.Missing(FolderOf(entry.target));  // nothing of the update can be there
    }
    const std::string name = NameOf(entry.target);
    const std::string kept = name + kKeptEnding;
    const std::string pending = name + "_";
    bool done = true;
    if (entry.replaces && FileAt(*folder, kept)) {
        if (change::Rename(*folder, kept, name)) {
            Logger().Info("Put the previous %s back", entry.target.c_str());
        } else {
            why = platform::GetLastError();
            done = Logger().Error("Cannot put %s back as %s: %s", InFolder(*folder, kept).c_str(), entry.target.c_str(),
                                  platform::ErrorText(why).c_str());
        }
    }
    if (entry.replaces) RemoveIfThere(*folder, name + kCopyEnding, "a copy that was not finished");
    bool gone = true;
    if (RegularFileAt(*folder, pending)) {
        gone = RemoveIfThere(*folder, pending, "pending for the update that failed");
    } else if (!entry.replaces) {
        gone = RemoveAdded(folders, *folder, name);
    }
    if (!gone && done) why = platform::GetLastError();
    return done && gone;
}

// Back to the files before the update: each kept file goes back under its
// name, the update's pending files that are left go, and so do the files
// it added. Each step leaves what a second pass needs, so a pass stopped
// half-way, or one that failed, can be run again. True when it finished:
// every kept file went back and every file of the update went; else each
// target left wrong is shown in the "Update error" box.
bool RollBack(const std::vector<JournalEntry>& entries, PendingFolders& folders) {
    bool all = true;
    for (const JournalEntry& entry : entries) {
        int why = 0;
        if (RollBackTarget(entry, folders, why)) continue;
        all = false;
        const std::string& target = entry.target;
        ShowUpdateError(target.compare(0, 2, "./") == 0 ? target.substr(2) : target, why);
    }
    folders.SyncNames();
    return all;
}

// The update stays: its kept files go.
void DropKept(const std::vector<JournalEntry>& entries, PendingFolders& folders) {
    for (const JournalEntry& entry : entries) {
        const platform::Folder* folder = entry.replaces ? folders.Open(FolderOf(entry.target)) : nullptr;
        if (!folder) continue;
        const std::string name = NameOf(entry.target);
        RemoveIfThere(*folder, name + kKeptEnding, "kept by the update that is over");
        RemoveIfThere(*folder, name + kCopyEnding, "a copy that was not finished");
    }
    folders.SyncNames();
}

// What a damaged journal named, as far as the pending folders show it: the
// targets of kept files and of pending files.
Journal FoundInPendingFolders(PendingFolders& folders) {
    std::map<std::string, bool> found;  // target, replaces
    for (const char* folderName : kPendingFolders) {
        const platform::Folder* folder = folders.Open(folderName);
        std::vector<std::string> names;
        if (!folder || !folder->List(names)) continue;
        for (const std::string& name : names) {
            if (EndsWith(name, kKeptEnding)) {
                const std::string target = name.substr(0, name.size() - std::strlen(kKeptEnding));
                const std::string path = std::string(folderName) + "/" + target;
                if (IsJournalTarget(path) && FileAt(*folder, target)) found[path] = true;
            } else if (IsPendingName(name) && RegularFileAt(*folder, name)) {
                const std::string target = name.substr(0, name.size() - 1);
                const std::string path = std::string(folderName) + "/" + target;
                if (!found.count(path)) found[path] = FileAt(*folder, target);
            }
        }
    }
    Journal journal;
    for (const auto& target : found) journal.entries.push_back({target.first, target.second});
    return journal;
}

// Kept files of updates that are over (an older updater's, or one that
// could not be removed then): those whose target is there go.
void RemoveOrphanKeptFiles(const std::vector<std::string>& folderNames) {
    PendingFolders folders(kSweepStep);
    for (const std::string& folderName : folderNames) {
        const platform::Folder* folder = folders.Open(folderName);
        std::vector<std::string> names;
        if (!folder || !folder->List(names)) continue;
        bool removed = false;
        for (const std::string& name : names) {
            for (const char* ending : {kKeptEnding, kCopyEnding}) {
                if (!EndsWith(name, ending)) continue;
                const std::string target = name.substr(0, name.size() - std::strlen(ending));
                if (!IsJournalTarget(folderName + "/" + target) || !FileAt(*folder, target) || !FileAt(*folder, name)) {
                    continue;
                }
                RemoveIfThere(*folder, name, "kept by an update that is over");
                removed = true;
            }
        }
        if (removed) PendingFolders::SyncNames(*folder);
    }
}

// The pending files of a folder, in name order: regular files only.
std::vector<std::string> PendingNamesIn(const platform::Folder& folder) {
    std::vector<std::string> names;
    if (!folder.List(names)) return {};
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const std::string& n) { return !IsPendingName(n) || !RegularFileAt(folder, n); }),
                names.end());
    std::sort(names.begin(), names.end());
    return names;
}

// Puts one pending file of folder in its target's place, as
// ApplyPendingFiles describes, but for the folder's names, which the caller
// puts on the disk; so is the file's data already when dataOnDisk. False
// with the error that stopped it in why.
bool ApplyPendingFile(const platform::Folder& folder, const std::string& pendingName, const std::string& targetName,
                      bool dataOnDisk, PreviousFiles& previous, int& why) {
    const std::string pending = InFolder(folder, pendingName);
    const std::string target = InFolder(folder, targetName);
    platform::File file = platform::File::OpenIn(folder, pendingName, platform::File::kRead);
    platform::FileStatus status;
    if (!file.IsOpen() || !file.Stat(status) || !status.regular) return true;  // nothing waits here
    // The data must reach the disk before the name does, or a power cut
    // could leave an empty target.
    if (!dataOnDisk && !file.Sync()) {
        why = platform::GetLastError();
        return Logger().Error("Cannot write %s to the disk: %s", pending.c_str(), platform::ErrorText(why).c_str());
    }
    if (!change::SetPermissions(file, pending, NewPermissions(status, folder, targetName))) {
        why = platform::GetLastError();
        return Logger().Error("Cannot make %s writable: %s", pending.c_str(), platform::ErrorText(why).c_str());
    }
    file.Close();

    const bool replaces = FileAt(folder, targetName);
    if (replaces && !previous.Keep(folder, targetName)) {
        why = platform::GetLastError();
        return false;
    }
    for (int attempt = 1;; ++attempt) {
        if (change::Rename(folder, pendingName, targetName)) break;
        why = platform::GetLastError();
        platform::Sleep(kRenameRetryMs);
        if (attempt == kRenameAttempts) {
            if (replaces) previous.Forget(folder, targetName);
            return Logger().Error("Cannot rename %s to %s: %s", pending.c_str(), target.c_str(),
                                  platform::ErrorText(why).c_str());
        }
    }
    Logger().Info("Updated %s", target.c_str());
    return true;
}

// Applies the pending files of a folder, names in order.
bool ApplyPendingFilesInDir(const platform::Folder& folder, const std::vector<std::string>& names,
                            PreviousFiles& previous) {
    // One sync of the file system puts the data of every pending file on
    // the disk; failing that, each file is synced alone.
    const bool dataOnDisk = folder.SyncFileSystem();
    bool all = true;
    for (const std::string& name : names) {
        const std::string target = name.substr(0, name.size() - 1);
        int why = 0;
        if (ApplyPendingFile(folder, name, target, dataOnDisk, previous, why)) continue;
        all = false;
        ShowUpdateError(target, why);
    }
    // Each file is the old one or the new one, whichever names reach the
    // disk: one sync of the folder serves them all.
    PendingFolders::SyncNames(folder);
    return all;
}

}  // namespace

bool IsPendingName(const std::string& name) {
    if (name.size() < 2 || name.back() != '_') return false;
    const std::string target = name.substr(0, name.size() - 1);
    if (target.size() >= 4 && target[target.size() - 4] == '.') return true;
    if (target.size() > 3 && target.compare(target.size() - 3, 3, ".so") == 0) return true;
    return target.find('.') == std::string::npos && target.back() != '_';
}

bool PreviousFiles::Begin(std::vector<JournalEntry> entries) {
    journal_ = Journal();
    journal_.entries = std::move(entries);
    begun_ = WriteJournal(journal_);
    if (!begun_) journal_ = Journal();
    return begun_;
}

bool PreviousFiles::Keep(const platform::Folder& folder, const std::string& target) {
    const std::string kept = target + kKeptEnding;
    if (!begun_) {
        platform::SetLastError(0);
        return Logger().Error("Cannot keep %s: the update's journal is not written", InFolder(folder, target).c_str());
    }
    bool linked = change::Link(folder, target, kept);
    if (!linked && platform::GetLastError() == EEXIST) {  // left by an earlier run
        if (!change::Remove(folder, kept)) {
            return Logger().Error("Cannot remove the older %s: %s", InFolder(folder, kept).c_str(),
                                  LastErrorText().c_str());
        }
        linked = change::Link(folder, target, kept);
    }
    if (!linked) {
        int why = platform::GetLastError();
        const bool noSecondNames = why == EPERM || why == EXDEV || why == EMLINK || why == EOPNOTSUPP;
        const bool copied = noSecondNames && CopyKept(folder, target, kept);
        if (noSecondNames && !copied) why = platform::GetLastError();
        if (!copied) {
            Logger().Error("Cannot keep %s as %s: %s", InFolder(folder, target).c_str(), InFolder(folder, kept).c_str(),
                           platform::ErrorText(why).c_str());
            platform::SetLastError(why);
            return false;
        }
    }
    const std::string path = InFolder(folder, target);
    if (std::find(targets_.begin(), targets_.end(), path) == targets_.end()) targets_.push_back(path);
    return true;
}

void PreviousFiles::Forget(const platform::Folder& folder, const std::string& target) {
    auto it = std::find(targets_.begin(), targets_.end(), InFolder(folder, target));
    if (it == targets_.end()) return;
    change::Remove(folder, target + kKeptEnding);
    targets_.erase(it);
}

void PreviousFiles::Drop() {
    if (begun_) {
        journal_.confirmed = true;
        PendingFolders folders(kDropStep);
        if (WriteJournal(journal_)) {
            DropKept(journal_.entries, folders);
            RemoveJournal();
        } else {
            // Without the journal's word a stopped run would take the
            // update back half-way: the journal goes first, and a stop
            // leaves kept files for the next run to remove.
            RemoveJournal();
            DropKept(journal_.entries, folders);
        }
    }
    journal_ = Journal();
    begun_ = false;
    targets_.clear();
}

bool PreviousFiles::Restore() {
    bool all = true;
    if (begun_) {
        PendingFolders folders(kRollBackStep);
        all = RollBack(journal_.entries, folders);
        if (all) {
            RemoveJournal();
        } else {
            Logger().Error("The previous files did not all go back; the update's journal stays, so that the next "
                           "run of the updater takes the update back");
        }
    }
    journal_ = Journal();
    begun_ = false;
    targets_.clear();
    return all;
}

void PreviousFiles::End() {
    if (begun_) RemoveJournal();
    journal_ = Journal();
    begun_ = false;
    targets_.clear();
}

bool ApplyPendingFiles(const std::vector<std::string>& folderNames, PreviousFiles& previous) {
    if (previous.Begun()) return Logger().Error("The pending files are applied once a run");
    RemoveOrphanKeptFiles(folderNames);
    PendingFolders folders(kApplyStep);
    std::vector<std::pair<const platform::Folder*, std::vector<std::string>>> pending;
    std::vector<JournalEntry> entries;
    for (const std::string& folderName : folderNames) {
        const platform::Folder* folder = folders.Open(folderName);
        if (!folder) continue;  // nothing waits there
        std::vector<std::string> names = PendingNamesIn(*folder);
        if (names.empty()) continue;
        for (const std::string& name : names) {
            const std::string target = name.substr(0, name.size() - 1);
            entries.push_back({folderName + "/" + target, FileAt(*folder, target)});
        }
        pending.emplace_back(folder, std::move(names));
    }
    if (entries.empty()) return true;
    if (!previous.Begin(entries)) {
        const int why = platform::GetLastError();
        for (const auto& folder : pending) {
            for (const std::string& name : folder.second) ShowUpdateError(name.substr(0, name.size() - 1), why);
        }
        return false;
    }
    bool all = true;
    for (const auto& folder : pending) all = ApplyPendingFilesInDir(*folder.first, folder.second, previous) && all;
    return all;
}

LeftUpdate FinishInterruptedUpdate() {
    // A journal still being written: the update had not begun.
    platform::FileStatus beside;
    if (platform::StatPath(kJournalBesideFile, beside, false) && !beside.directory) change::Remove(kJournalBesideFile);
    Journal journal;
    const JournalRead read = ReadJournal(journal);
    if (read == JournalRead::kNone) return LeftUpdate::kNone;
    // A damaged journal cannot say that its client ran.
    PendingFolders folders(journal.confirmed ? kDropStep : kRollBackStep);
    if (read == JournalRead::kDamaged) journal = FoundInPendingFolders(folders);
    if (journal.confirmed) {
        Logger().Info("An update was stopped after its new client ran; its kept files go");
        DropKept(journal.entries, folders);
    } else {
        Logger().Info("An update was stopped before its new client was confirmed; the previous files go back");
        if (!RollBack(journal.entries, folders)) {
            Logger().Error("The previous files did not all go back; the update's journal and kept files stay for "
                           "the next run of the updater");
            return LeftUpdate::kUnfinished;
        }
    }
    RemoveJournal();
    return LeftUpdate::kFinished;
}

} // namespace patchrun
