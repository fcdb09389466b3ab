#pragma once
// The pending folders of one step of an update (putting the pending files
// in place, taking the update back, removing its kept files, removing the
// kept files of updates that are over), each opened once for the step:
// every check of a file and the change after it are made in the folder the
// step opened, whatever the folder's name names meanwhile, and never
// through a link under the file's name. A pending folder that is a link
// the person made to a folder elsewhere (the pictures moved to another
// disk) is the installation's all the same, in every step alike: the step
// tells so in one log line, with the folder's real path.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/folder.h"

namespace patchrun {

class PendingFolders {
public:
    // what: what the step does in a folder, as the line about a folder
    // outside the installation says it ("its pending files are put in
    // place").
    explicit PendingFolders(const char* what);
    PendingFolders(const PendingFolders&) = delete;
    PendingFolders& operator=(const PendingFolders&) = delete;

    // The folder of a name (".", "gfx", ...; in the working folder, which
    // is the installation), opened the first time it is asked for. Null,
    // with the last error set, when it cannot be opened; logged unless it
    // is Missing.
    const platform::Folder* Open(const std::string& name);
    // Whether Open found no folder under the name (nothing, or a file that
    // is no folder): nothing of an update can be in it. A link to a folder
    // that cannot be reached (the other disk not there) is not missing:
    // what an update put there is out of reach.
    bool Missing(const std::string& name) const;
    // Whether the file name of folder is one of the installation's own
    // programs, the updater and the client: the same file (device and
    // inode) as one of them, whatever the name's case or the folder.
    bool IsOwnProgram(const platform::Folder& folder, const std::string& name) const;
    // Puts the names of every folder opened on the disk.
    void SyncNames() const;
    // Puts the names of one folder on the disk (a warning when it cannot).
    static void SyncNames(const platform::Folder& folder);

private:
    struct Opened {
        platform::Folder folder;
        int error = 0;
        bool missing = false;
    };
    void TellIfOutside(const std::string& name, const platform::Folder& folder) const;

    const char* what_;
    std::string installation_;                                // its real path, empty when unknown
    std::vector<std::pair<uint64_t, uint64_t>> ownPrograms_;  // device, inode
    std::map<std::string, Opened> folders_;
};

}  // namespace patchrun
