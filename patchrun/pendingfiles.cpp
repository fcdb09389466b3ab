#include "patchrun/pendingfiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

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

std::string FolderOf(const std::string& path) {
    const std::string normal = platform::NormalizePath(path);
    const size_t slash = normal.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : normal.substr(0, slash);
}

// A copy of a file under a new name, on the disk, with the file's
// permissions; where a file system has no second names.
bool CopyFile(const std::string& from, const std::string& to) {
    platform::File in = platform::File::Open(from, platform::File::kRead);
    platform::FileStatus status;
    if (!in.IsOpen() || !in.Stat(status)) return false;
    platform::File out = platform::File::Open(
        to, platform::File::kWrite, platform::File::kCreate | platform::File::kExclusive | platform::File::kNoFollow,
        status.permissions & 0777);
    if (!out.IsOpen()) return false;
    bool copied = true;
    char buffer[65536];
    for (;;) {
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
    if (!copied) platform::RemoveFile(to);
    return copied;
}

// The permissions the new file takes: those of the file it replaces (a
// program stays a program), else its own, writable by its owner.
uint32_t NewPermissions(const platform::FileStatus& pending, const std::string& target) {
    platform::FileStatus old;
    const bool replaces = platform::StatPath(target, old, false) && old.regular;
    return ((replaces ? old.permissions : pending.permissions) & 0777) | 0200;
}

} // namespace

bool IsPendingName(const std::string& name) {
    if (name.size() < 2 || name.back() != '_') return false;
    const std::string target = name.substr(0, name.size() - 1);
    if (target.size() >= 4 && target[target.size() - 4] == '.') return true;
    if (target.size() > 3 && target.compare(target.size() - 3, 3, ".so") == 0) return true;
    return target.find('.') == std::string::npos && target.back() != '_';
}

bool PreviousFiles::Keep(const std::string& target) {
    const std::string kept = target + kKeptEnding;
    bool linked = platform::MakeHardLink(target, kept);
    if (!linked && platform::GetLastError() == EEXIST) {  // left by an earlier run
        if (!platform::RemoveFile(kept)) {
            return Logger().Error("Cannot remove the older %s: %s", kept.c_str(), LastErrorText().c_str());
        }
        linked = platform::MakeHardLink(target, kept);
    }
    if (!linked) {
        const int why = platform::GetLastError();
        const bool noSecondNames = why == EPERM || why == EXDEV || why == EMLINK || why == EOPNOTSUPP;
        if (!noSecondNames || !CopyFile(target, kept)) {
            return Logger().Error("Cannot keep %s as %s: %s", target.c_str(), kept.c_str(),
                                  platform::ErrorText(why).c_str());
        }
    }
    if (std::find(targets_.begin(), targets_.end(), target) == targets_.end()) targets_.push_back(target);
    return true;
}

void PreviousFiles::Forget(const std::string& target) {
    auto it = std::find(targets_.begin(), targets_.end(), target);
    if (it == targets_.end()) return;
    platform::RemoveFile(target + kKeptEnding);
    targets_.erase(it);
}

void PreviousFiles::Drop() {
    for (const std::string& target : targets_) {
        if (!platform::RemoveFile(target + kKeptEnding)) {
            Logger().Warning("Cannot remove %s%s: %s", target.c_str(), kKeptEnding, LastErrorText().c_str());
        }
    }
    targets_.clear();
}

bool PreviousFiles::Restore() {
    bool all = true;
    for (const std::string& target : targets_) {
        const std::string kept = target + kKeptEnding;
        if (!platform::RenameOver(kept, target)) {
            all = Logger().Error("Cannot put %s back as %s: %s", kept.c_str(), target.c_str(), LastErrorText().c_str());
            continue;
        }
        platform::SyncFolder(FolderOf(target));
        Logger().Info("Put the previous %s back", target.c_str());
    }
    targets_.clear();
    return all;
}

namespace {

// Puts one pending file in its target's place, as ApplyPendingFilesInDir
// describes, but for the folder's names, which the caller puts on the disk;
// so is the file's data already when dataOnDisk.
bool ApplyPendingFile(const std::string& pendingName, const std::string& targetName, const std::string& folder,
                      bool dataOnDisk, PreviousFiles& previous) {
    const std::string pending = folder + "/" + pendingName;
    const std::string target = folder + "/" + targetName;
    platform::File file = platform::File::Open(pending, platform::File::kRead, platform::File::kNoFollow);
    platform::FileStatus status;
    if (!file.IsOpen() || !file.Stat(status) || !status.regular) return true;  // nothing waits here
    // The data must reach the disk before the name does, or a power cut
    // could leave an empty target.
    if (!dataOnDisk && !file.Sync()) {
        return Logger().Error("Cannot write %s to the disk: %s", pending.c_str(), LastErrorText().c_str());
    }
    file.Close();
    if (!platform::SetPermissions(pending, NewPermissions(status, target))) {
        return Logger().Error("Cannot make %s writable: %s", pending.c_str(), LastErrorText().c_str());
    }

    platform::FileStatus old;
    const bool replaces = platform::StatPath(target, old, false) && !old.directory;
    if (replaces && !previous.Keep(target)) return false;
    for (int attempt = 1;; ++attempt) {
        if (platform::RenameOver(pending, target)) break;
        const std::string why = LastErrorText();
        platform::Sleep(kRenameRetryMs);
        if (attempt == kRenameAttempts) {
            if (replaces) previous.Forget(target);
            return Logger().Error("Cannot rename %s to %s: %s", pending.c_str(), target.c_str(), why.c_str());
        }
    }
    Logger().Info("Updated %s", target.c_str());
    return true;
}

void SyncNames(const std::string& folder) {
    if (!platform::SyncFolder(folder)) {
        Logger().Warning("Cannot write the names of %s to the disk: %s", folder.c_str(), LastErrorText().c_str());
    }
}

} // namespace

bool ApplyPendingFilesInDir(const std::string& folder, PreviousFiles& previous) {
    std::vector<std::string> names;
    if (!platform::ListDirectory(folder, names)) return true;  // no such folder: nothing waits
    names.erase(std::remove_if(names.begin(), names.end(), [](const std::string& n) { return !IsPendingName(n); }),
                names.end());
    if (names.empty()) return true;
    std::sort(names.begin(), names.end());
    // One sync of the file system puts the data of every pending file on
    // the disk; failing that, each file is synced alone.
    const bool dataOnDisk = platform::SyncFileSystem(folder);
    bool all = true;
    for (const std::string& name : names) {
        const std::string target = name.substr(0, name.size() - 1);
        if (ApplyPendingFile(name, target, folder, dataOnDisk, previous)) continue;
        all = false;
        char text[1024];
        std::snprintf(text, sizeof text, "Unable to update file %s (Is file readonly?)", target.c_str());
        platform::ShowMessageBox("Update error", text, platform::MessageBoxIcon::Information);
    }
    // Each file is the old one or the new one, whichever names reach the
    // disk: one sync of the folder serves them all.
    SyncNames(folder);
    return all;
}

} // namespace patchrun
