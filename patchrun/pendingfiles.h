#pragma once
// Pending files: a file that was in use while the client updated itself is
// written beside its target under the target's name with one underscore
// appended ("casino.dll_"), after its size and CRC check. The updater puts
// each one in its target's place with one atomic rename, keeping the file
// it replaces as "<target>.prev" until the restarted client has shown that
// it runs. The update's journal (journal.h), on the disk before the first
// rename, lets a later run finish an update whose run was stopped.
#include <string>
#include <vector>

#include "patchrun/journal.h"
#include "platform/folder.h"

namespace patchrun {

// The folders whose pending files are applied, in this order.
constexpr const char* kPendingFolders[] = {".", "gfx", "sfx", "xrs"};
// The installation's own programs in the program folder: the updater and
// the client that its start command starts. An update replaces them, so a
// journal that says it added one is not believed: they are never removed
// as added.
constexpr char kUpdaterProgram[] = "patchrun";
constexpr char kClientProgram[] = "casino";

// The names the pending pass takes: three characters after a dot and the
// underscore ("*.???_"), libraries ("*.so_"), and programs, names without
// a dot that end in one underscore ("casino_").
bool IsPendingName(const std::string& name);

// The files this run replaces, each kept under its name + ".prev", and the
// journal of the update.
class PreviousFiles {
public:
    PreviousFiles() = default;
    PreviousFiles(const PreviousFiles&) = delete;
    PreviousFiles& operator=(const PreviousFiles&) = delete;

    // Starts the update of the targets: its journal is written. False,
    // logged, when it cannot be: then no target may change.
    bool Begin(std::vector<JournalEntry> entries);
    bool Begun() const { return begun_; }
    // Keeps the file target of folder as target + ".prev" (a second name,
    // or a copy where the file system has none), replacing an older one.
    // False with a log line when it cannot be kept or the update has not
    // begun.
    bool Keep(const platform::Folder& folder, const std::string& target);
    // Target was not replaced after all: its kept file goes.
    void Forget(const platform::Folder& folder, const std::string& target);
    // Whether nothing was replaced.
    bool Empty() const { return targets_.empty(); }
    // The new files stay: the journal says so, the kept files go, then
    // the journal.
    void Drop();
    // The new files failed: every kept file goes back under its name, the
    // update's pending files that are left and the files it added go, then
    // the journal. True when all went back; else each file left wrong is
    // shown in the "Update error" box and the journal stays (and with it
    // the kept files) for the next run of the updater. Afterwards this
    // object keeps nothing, so this runs once.
    bool Restore();
    // The update is over without a verdict (it replaced nothing): its
    // journal goes.
    void End();

private:
    Journal journal_;
    bool begun_ = false;
    std::vector<std::string> targets_;
};

// Applies every pending file of the folders, folder by folder, each in name
// order, each folder opened once (pendingfolders.h: one that is a link to a
// folder elsewhere is updated as the installation's). Kept files that an
// earlier update left are removed first, then the update's journal begins.
// Each file is put on the disk, takes the permissions of the file it
// replaces (made writable) and is renamed over its target, up to 10 times
// with 200 ms after each failure (about two seconds for a target that
// cannot be replaced); then each folder's names are put on the disk. A
// file that fails is shown in the "Update error" box, whatever the settings
// ("no space left on the disk" when that stopped it), and stays for the
// next run, with its target as it was; so do all of them when the journal
// cannot be written. False when any failed. previous is that of this run,
// which applies the files once.
bool ApplyPendingFiles(const std::vector<std::string>& folders, PreviousFiles& previous);

// Finishes the update of a journal that a stopped run left: unless it was
// confirmed, every kept file goes back, and the pending files left and the
// files the update added go; else the kept files go. A damaged journal
// counts as unconfirmed, for every kept file and pending file found in the
// pending folders. Then the journal goes; but when the update could not be
// taken back all the way (each file left wrong is shown in the "Update
// error" box), the journal and the kept files stay for the next run.
// Each pending folder is opened once and taken back as the update was
// applied (one that is a link to a folder elsewhere as the installation's,
// pendingfolders.h), and whatever the journal says, the own programs are
// never removed as added (nor the same file under another name or in
// another folder): each such name is logged and passed over.
enum class LeftUpdate { kNone, kFinished, kUnfinished };
LeftUpdate FinishInterruptedUpdate();

} // namespace patchrun
