/*
 * Opens each pending folder at most once and stores the outcome, handle or error, in a map, so a
 * repeated Open gives the same answer. The constructor first records the installation's real path,
 * used to report folders outside it, and the device and inode pairs that IsOwnProgram compares
 * with. Missing and the SyncNames without arguments look only at names already passed to Open, so
 * they must come after it.
 */
#include "patchrun/pendingfolders.h"

#include <algorithm>
#include <cerrno>

#include "patchrun/log.h"
#include "patchrun/pendingfiles.h"
#include "platform/error.h"
#include "platform/file.h"

namespace patchrun {
namespace {

const Log& Logger() {
    static const Log log("patchrun.pendingfolders");
    return log;
}

}  // namespace

PendingFolders::PendingFolders(const char* what) : what_(what) {
    const platform::Folder installation = platform::Folder::Open(".");
    // An empty path makes TellIfOutside return without a line.
    if (!installation.RealPath(installation_)) installation_.clear();
    // The program under its name, and the file it runs when that is a link.
    for (const char* program : {kUpdaterProgram, kClientProgram}) {
        platform::FileStatus status;
        if (platform::StatEntry(installation, program, status)) ownPrograms_.emplace_back(status.device, status.inode);
        if (platform::StatPath(program, status)) ownPrograms_.emplace_back(status.device, status.inode);
    }
}

const platform::Folder* PendingFolders::Open(const std::string& name) {
    auto found = folders_.find(name);
    if (found == folders_.end()) {
        Opened opened;
        opened.folder = platform::Folder::Open(name);
        if (opened.folder.IsOpen()) {
            TellIfOutside(name, opened.folder);
        } else {
            // Saved before StatPath below can overwrite it.
            opened.error = platform::GetLastError();
            platform::FileStatus status;
            // If "gfx" is a link whose target is gone, opening gives ENOENT but the link itself is
            // still found, so missing stays false and the error is logged. With no entry "gfx" at
            // all, missing is true.
            opened.missing = opened.error == ENOTDIR ||
                             (opened.error == ENOENT && !(platform::StatPath(name, status, false) && status.symlink));
            if (!opened.missing) {
                Logger().Error("Cannot open the folder %s: %s", name.c_str(),
                               platform::ErrorText(opened.error).c_str());
            }
        }
        // Failures are stored too. Map nodes do not move, so pointers returned earlier stay valid
        // when more folders are added.
        found = folders_.emplace(name, std::move(opened)).first;
    }
    if (found->second.folder.IsOpen()) return &found->second.folder;
    platform::SetLastError(found->second.error);
    return nullptr;
}

bool PendingFolders::Missing(const std::string& name) const {
    const auto found = folders_.find(name);
    // A name never passed to Open gives false.
    return found != folders_.end() && found->second.missing;
}

bool PendingFolders::IsOwnProgram(const platform::Folder& folder, const std::string& name) const {
    platform::FileStatus status;
    return platform::StatEntry(folder, name, status) &&
           std::find(ownPrograms_.begin(), ownPrograms_.end(), std::make_pair(status.device, status.inode)) !=
               ownPrograms_.end();
}

void PendingFolders::SyncNames() const {
    for (const auto& opened : folders_) {
        if (opened.second.folder.IsOpen()) SyncNames(opened.second.folder);
    }
}

void PendingFolders::SyncNames(const platform::Folder& folder) {
    if (!folder.Sync()) {
        Logger().Warning("Cannot write the names of %s to the disk: %s", folder.Path().c_str(),
                         LastErrorText().c_str());
    }
}

void PendingFolders::TellIfOutside(const std::string& name, const platform::Folder& folder) const {
    std::string real;
    if (installation_.empty() || !folder.RealPath(real)) return;
    // The closing slash keeps "/opt/game2" from counting as inside "/opt/game"; the root already
    // ends in one.
    const std::string inside = installation_ == "/" ? installation_ : installation_ + "/";
    if (real == installation_ || real.compare(0, inside.size(), inside) == 0) return;
    Logger().Info("The folder %s lies outside the installation, at %s; %s as the installation's", name.c_str(),
                  real.c_str(), what_);
}

}  // namespace patchrun
