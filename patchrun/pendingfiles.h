#pragma once
// Pending files: a file that was in use while the client updated itself is
// written beside its target under the target's name with one underscore
// appended ("casino.dll_"), after its size and CRC check. The updater puts
// each one in its target's place with one atomic rename, keeping the file
// it replaces as "<target>.prev" until the restarted client has shown that
// it runs.
#include <string>
#include <vector>

namespace patchrun {

// The names the pending pass takes: three characters after a dot and the
// underscore ("*.???_"), libraries ("*.so_"), and programs, names without
// a dot that end in one underscore ("casino_").
bool IsPendingName(const std::string& name);

// The files this run replaced, each kept under its name + ".prev".
class PreviousFiles {
public:
    PreviousFiles() = default;
    PreviousFiles(const PreviousFiles&) = delete;
    PreviousFiles& operator=(const PreviousFiles&) = delete;

    // Keeps the file at target as target + ".prev" (a second name, or a
    // copy where the file system has none), replacing an older one. False
    // with a log line when it cannot be kept.
    bool Keep(const std::string& target);
    // Target was not replaced after all: its kept file goes.
    void Forget(const std::string& target);
    bool Empty() const { return targets_.empty(); }
    // The new files stay: the kept files go.
    void Drop();
    // The new files failed: every kept file goes back under its name. True
    // when all went back. Afterwards nothing is kept, so this runs once.
    bool Restore();

private:
    std::vector<std::string> targets_;
};

// Applies every pending file of a folder, in name order: each is put on
// the disk, takes the permissions of the file it replaces (made writable)
// and is renamed over its target, up to 10 times with 200 ms after each
// failure (about two seconds for a target that cannot be replaced); then the
// folder's names are put on the disk. A file that fails is shown in the
// "Update error" box, whatever the settings, and stays for the next run,
// with its target as it was. False when any failed.
bool ApplyPendingFilesInDir(const std::string& folder, PreviousFiles& previous);

} // namespace patchrun
