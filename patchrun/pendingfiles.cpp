#include "patchrun/pendingfiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "patchrun/filechanges.h"
#include "patchrun/log.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/fileidentity.h"
#include "platform/fs.h"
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

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string FolderOf(const std::string& path) {
    const std::string normal = platform::NormalizePath(path);
    const size_t slash = normal.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : normal.substr(0, slash);
}

// Whether something other than a folder stands at path (a link counts as
// itself).
bool FileAt(const std::string& path) {
    platform::FileStatus status;
    return platform::StatPath(path, status, false) && !status.directory;
}

bool RegularFileAt(const std::string& path) {
    platform::FileStatus status;
    return platform::StatPath(path, status, false) && status.regular;
}

void SyncNames(const std::string& folder) {
    if (!platform::SyncFolder(folder)) {
        Logger().Warning("Cannot write the names of %s to the disk: %s", folder.c_str(), LastErrorText().c_str());
    }
}

void SyncFoldersOf(const std::vector<JournalEntry>& entries) {
    std::set<std::string> folders;
    for (const JournalEntry& entry : entries) folders.insert(FolderOf(entry.target));
    for (const std::string& folder : folders) SyncNames(folder);
}

// True when nothing stands at path any more.
bool RemoveIfThere(const std::string& path, const char* what) {
    if (!FileAt(path)) return true;
    if (!change::Remove(path)) {
        Logger().Warning("Cannot remove %s: %s", path.c_str(), LastErrorText().c_str());
        return false;
    }
    Logger().Info("Removed %s, %s", path.c_str(), what);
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
void RemoveKeepingError(const std::string& path) {
    const int why = platform::GetLastError();
    change::Remove(path);
    platform::SetLastError(why);
}

// A copy of a file under a new name, on the disk, with the file's
// permissions; where a file system has no second names.
bool CopyFile(const std::string& from, const std::string& to) {
    platform::File in = platform::File::Open(from, platform::File::kRead);
    platform::FileStatus status;
    if (!in.IsOpen() || !in.Stat(status)) return false;
    platform::File out = change::Create(to, status.permissions & 0777, true);
    if (!out.IsOpen()) return false;
    bool copied = BeforeFileChange("write", to);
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
    if (!copied) RemoveKeepingError(to);
    return copied;
}

// The kept file as a whole copy: written beside and renamed, so that a
// kept name never holds part of a file. False with the cause as the last
// error.
bool CopyKept(const std::string& target, const std::string& kept) {
    const std::string beside = target + kCopyEnding;
    if (FileAt(beside)) change::Remove(beside);
    if (!CopyFile(target, beside)) return false;
    if (change::Rename(beside, kept)) return true;
    RemoveKeepingError(beside);
    return false;
}

// The permissions the new file takes: those of the file it replaces (a
// program stays a program), else its own, writable by its owner.
uint32_t NewPermissions(const platform::FileStatus& pending, const std::string& target) {
    platform::FileStatus old;
    const bool replaces = platform::StatPath(target, old, false) && old.regular;
    return ((replaces ? old.permissions : pending.permissions) & 0777) | 0200;
}

// Whether the target of a journal lies outside the installation (the
// working folder): its folder, every link followed, is neither the
// installation nor inside it. Such a name is not the installation's, and
// nothing is changed for it; a folder that is not there holds nothing to
// change.
bool OutsideInstallation(const std::string& target) {
    std::string installation;
    std::string folder;
    if (!platform::RealPath(".", installation) || !platform::RealPath(FolderOf(target), folder)) return false;
    if (installation.back() != '/') installation += '/';
    if ((folder + "/").compare(0, installation.size(), installation) == 0) return false;
    Logger().Error("The update journal names %s, whose folder is %s, outside the installation; it is left alone",
                   target.c_str(), folder.c_str());
    return true;
}

// Whether target, as the file calls find it (without regard to case), is
// one of the installation's own programs.
bool IsOwnProgram(const std::string& target) {
    const std::string resolved = platform::ResolvePath(target);
    return resolved == std::string("./") + kUpdaterProgram || resolved == std::string("./") + kClientProgram;
}

// A file that the update added goes; true when nothing stands there any
// more. The own programs stay: no update adds them.
bool RemoveAdded(const std::string& target) {
    if (!IsOwnProgram(target)) return RemoveIfThere(target, "which the update that failed added");
    Logger().Error("The update journal says that %s was added, but it is the installation's own program; it stays",
                   target.c_str());
    return true;
}

// Back to the files before the update: each kept file goes back under its
// name, the update's pending files that are left go, and so do the files
// it added. Each step leaves what a second pass needs, so a pass stopped
// half-way, or one that failed, can be run again. True when it finished:
// every kept file went back and every file of the update went; else each
// target left wrong is shown in the "Update error" box.
bool RollBack(const std::vector<JournalEntry>& entries) {
    bool all = true;
    for (const JournalEntry& entry : entries) {
        const std::string& target = entry.target;
        if (OutsideInstallation(target)) continue;
        const std::string kept = target + kKeptEnding;
        const std::string pending = target + "_";
        bool done = true;
        int why = 0;
        if (entry.replaces && FileAt(kept)) {
            if (change::Rename(kept, target)) {
                Logger().Info("Put the previous %s back", target.c_str());
            } else {
                why = platform::GetLastError();
                done = Logger().Error("Cannot put %s back as %s: %s", kept.c_str(), target.c_str(),
                                      platform::ErrorText(why).c_str());
            }
        }
        if (entry.replaces) RemoveIfThere(target + kCopyEnding, "a copy that was not finished");
        const bool gone = RegularFileAt(pending) ? RemoveIfThere(pending, "pending for the update that failed")
                          : !entry.replaces      ? RemoveAdded(target)
                                                 : true;
        if (!gone && done) why = platform::GetLastError();
        if (done && gone) continue;
        all = false;
        ShowUpdateError(target.compare(0, 2, "./") == 0 ? target.substr(2) : target, why);
    }
    SyncFoldersOf(entries);
    return all;
}

// The update stays: its kept files go.
void DropKept(const std::vector<JournalEntry>& entries) {
    for (const JournalEntry& entry : entries) {
        if (!entry.replaces || OutsideInstallation(entry.target)) continue;
        RemoveIfThere(entry.target + kKeptEnding, "kept by the update that is over");
        RemoveIfThere(entry.target + kCopyEnding, "a copy that was not finished");
    }
    SyncFoldersOf(entries);
}

// What a damaged journal named, as far as the pending folders show it: the
// targets of kept files and of pending files.
Journal FoundInPendingFolders() {
    std::map<std::string, bool> found;  // target, replaces
    for (const char* folder : kPendingFolders) {
        std::vector<std::string> names;
        if (!platform::ListDirectory(folder, names)) continue;
        for (const std::string& name : names) {
            const std::string path = std::string(folder) + "/" + name;
            if (EndsWith(name, kKeptEnding)) {
                const std::string target = path.substr(0, path.size() - std::strlen(kKeptEnding));
                if (IsJournalTarget(target) && FileAt(target)) found[target] = true;
            } else if (IsPendingName(name) && RegularFileAt(path)) {
                const std::string target = path.substr(0, path.size() - 1);
                if (!found.count(target)) found[target] = FileAt(target);
            }
        }
    }
    Journal journal;
    for (const auto& target : found) journal.entries.push_back({target.first, target.second});
    return journal;
}

// Kept files of updates that are over (an older updater's, or one that
// could not be removed then): those whose target is there go.
void RemoveOrphanKeptFiles(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        std::vector<std::string> names;
        if (!platform::ListDirectory(folder, names)) continue;
        bool removed = false;
        for (const std::string& name : names) {
            const std::string path = folder + "/" + name;
            for (const char* ending : {kKeptEnding, kCopyEnding}) {
                if (!EndsWith(name, ending)) continue;
                const std::string target = path.substr(0, path.size() - std::strlen(ending));
                if (!IsJournalTarget(target) || !FileAt(target) || !FileAt(path)) continue;
                RemoveIfThere(path, "kept by an update that is over");
                removed = true;
            }
        }
        if (removed) SyncNames(folder);
    }
}

// The pending files of a folder, in name order: regular files only.
std::vector<std::string> PendingNamesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (!platform::ListDirectory(folder, names)) return {};  // no such folder: nothing waits
    names.erase(
        std::remove_if(names.begin(), names.end(),
                       [&](const std::string& n) { return !IsPendingName(n) || !RegularFileAt(folder + "/" + n); }),
        names.end());
    std::sort(names.begin(), names.end());
    return names;
}

// Puts one pending file in its target's place, as ApplyPendingFiles
// describes, but for the folder's names, which the caller puts on the disk;
// so is the file's data already when dataOnDisk. False with the error that
// stopped it in why.
bool ApplyPendingFile(const std::string& pendingName, const std::string& targetName, const std::string& folder,
                      bool dataOnDisk, PreviousFiles& previous, int& why) {
    const std::string pending = folder + "/" + pendingName;
    const std::string target = folder + "/" + targetName;
    platform::File file = platform::File::Open(pending, platform::File::kRead, platform::File::kNoFollow);
    platform::FileStatus status;
    if (!file.IsOpen() || !file.Stat(status) || !status.regular) return true;  // nothing waits here
    // The data must reach the disk before the name does, or a power cut
    // could leave an empty target.
    if (!dataOnDisk && !file.Sync()) {
        why = platform::GetLastError();
        return Logger().Error("Cannot write %s to the disk: %s", pending.c_str(), platform::ErrorText(why).c_str());
    }
    file.Close();
    if (!change::SetPermissions(pending, NewPermissions(status, target))) {
        why = platform::GetLastError();
        return Logger().Error("Cannot make %s writable: %s", pending.c_str(), platform::ErrorText(why).c_str());
    }

    const bool replaces = FileAt(target);
    if (replaces && !previous.Keep(target)) {
        why = platform::GetLastError();
        return false;
    }
    for (int attempt = 1;; ++attempt) {
        if (change::Rename(pending, target)) break;
        why = platform::GetLastError();
        platform::Sleep(kRenameRetryMs);
        if (attempt == kRenameAttempts) {
            if (replaces) previous.Forget(target);
            return Logger().Error("Cannot rename %s to %s: %s", pending.c_str(), target.c_str(),
                                  platform::ErrorText(why).c_str());
        }
    }
    Logger().Info("Updated %s", target.c_str());
    return true;
}

// Applies the pending files of a folder, names in order.
bool ApplyPendingFilesInDir(const std::string& folder, const std::vector<std::string>& names, PreviousFiles& previous) {
    // One sync of the file system puts the data of every pending file on
    // the disk; failing that, each file is synced alone.
    const bool dataOnDisk = platform::SyncFileSystem(folder);
    bool all = true;
    for (const std::string& name : names) {
        const std::string target = name.substr(0, name.size() - 1);
        int why = 0;
        if (ApplyPendingFile(name, target, folder, dataOnDisk, previous, why)) continue;
        all = false;
        ShowUpdateError(target, why);
    }
    // Each file is the old one or the new one, whichever names reach the
    // disk: one sync of the folder serves them all.
    SyncNames(folder);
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

bool PreviousFiles::Keep(const std::string& target) {
    const std::string kept = target + kKeptEnding;
    if (!begun_) {
        platform::SetLastError(0);
        return Logger().Error("Cannot keep %s: the update's journal is not written", target.c_str());
    }
    bool linked = change::Link(target, kept);
    if (!linked && platform::GetLastError() == EEXIST) {  // left by an earlier run
        if (!change::Remove(kept)) {
            return Logger().Error("Cannot remove the older %s: %s", kept.c_str(), LastErrorText().c_str());
        }
        linked = change::Link(target, kept);
    }
    if (!linked) {
        int why = platform::GetLastError();
        const bool noSecondNames = why == EPERM || why == EXDEV || why == EMLINK || why == EOPNOTSUPP;
        const bool copied = noSecondNames && CopyKept(target, kept);
        if (noSecondNames && !copied) why = platform::GetLastError();
        if (!copied) {
            Logger().Error("Cannot keep %s as %s: %s", target.c_str(), kept.c_str(), platform::ErrorText(why).c_str());
            platform::SetLastError(why);
            return false;
        }
    }
    if (std::find(targets_.begin(), targets_.end(), target) == targets_.end()) targets_.push_back(target);
    return true;
}

void PreviousFiles::Forget(const std::string& target) {
    auto it = std::find(targets_.begin(), targets_.end(), target);
    if (it == targets_.end()) return;
    change::Remove(target + kKeptEnding);
    targets_.erase(it);
}

void PreviousFiles::Drop() {
    if (begun_) {
        journal_.confirmed = true;
        if (WriteJournal(journal_)) {
            DropKept(journal_.entries);
            RemoveJournal();
        } else {
            // Without the journal's word a stopped run would take the
            // update back half-way: the journal goes first, and a stop
            // leaves kept files for the next run to remove.
            RemoveJournal();
            DropKept(journal_.entries);
        }
    }
    journal_ = Journal();
    begun_ = false;
    targets_.clear();
}

bool PreviousFiles::Restore() {
    bool all = true;
    if (begun_) {
        all = RollBack(journal_.entries);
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

bool ApplyPendingFiles(const std::vector<std::string>& folders, PreviousFiles& previous) {
    if (previous.Begun()) return Logger().Error("The pending files are applied once a run");
    RemoveOrphanKeptFiles(folders);
    std::vector<std::pair<std::string, std::vector<std::string>>> pending;
    std::vector<JournalEntry> entries;
    for (const std::string& folder : folders) {
        std::vector<std::string> names = PendingNamesIn(folder);
        if (names.empty()) continue;
        for (const std::string& name : names) {
            const std::string target = folder + "/" + name.substr(0, name.size() - 1);
            entries.push_back({target, FileAt(target)});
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
    for (const auto& folder : pending) all = ApplyPendingFilesInDir(folder.first, folder.second, previous) && all;
    return all;
}

LeftUpdate FinishInterruptedUpdate() {
    // A journal still being written: the update had not begun.
    if (FileAt(kJournalBesideFile)) change::Remove(kJournalBesideFile);
    Journal journal;
    const JournalRead read = ReadJournal(journal);
    if (read == JournalRead::kNone) return LeftUpdate::kNone;
    if (read == JournalRead::kDamaged) journal = FoundInPendingFolders();
    if (journal.confirmed) {
        Logger().Info("An update was stopped after its new client ran; its kept files go");
        DropKept(journal.entries);
    } else {
        Logger().Info("An update was stopped before its new client was confirmed; the previous files go back");
        if (!RollBack(journal.entries)) {
            Logger().Error("The previous files did not all go back; the update's journal and kept files stay for "
                           "the next run of the updater");
            return LeftUpdate::kUnfinished;
        }
    }
    RemoveJournal();
    return LeftUpdate::kFinished;
}

} // namespace patchrun
