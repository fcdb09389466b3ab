#pragma once
// Replacing a file by another under its name or by a new content saved
// whole (wholefile.cpp), second names of a file, and telling whether a name
// still names a file one has open (it may have been replaced meanwhile).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/export.h"
#include "platform/file.h"

namespace platform {

// Renames from to to, replacing to at once. false (last error set) on failure.
PLATFORM_API bool RenameOver(const std::string& from, const std::string& to);
// True when path names the very file open on fd; false when it names
// another file or none (last error set then).
PLATFORM_API bool PathNamesOpenFile(const std::string& path, int fd);
// Removes a file; false (last error set) on failure.
PLATFORM_API bool RemoveFile(const std::string& path);
// Gives the file at existing (resolved) the second name newPath: a hard
// link, of the link itself when existing is a symbolic link. false (last
// error set) on failure: EEXIST when newPath exists, EPERM or EXDEV where
// the file system or the folders do not allow it.
PLATFORM_API bool MakeHardLink(const std::string& existing, const std::string& newPath);
// How a whole-file save treats the file it puts in place.
struct PLATFORM_API WholeFileOptions {
    // The mode of a new file, under the umask.
    uint32_t createMode = 0666;
    // When not negative, the file's exact mode, new or replaced; else a
    // replaced file keeps its mode.
    int exactMode = -1;
    // A file that is there already stays: the save fails with EEXIST.
    bool keepExisting = false;
    // false: a symbolic link at path is taken for the file there (kept with
    // keepExisting, else replaced by the new file), never followed.
    bool followLinks = true;
    // When given, gets the new file once it has the name: open for reading
    // and writing, its exclusive lock (TakeShareLock) held.
    File* keepOpen = nullptr;
};
// The step at which a whole-file save failed: making the new file beside,
// writing it (its content, its mode, putting it on the disk, closing it), or
// putting it in the place of the old one.
enum class WholeFileStep { kCreate, kWrite, kPlace };

// Saves a file whole under path (resolved), so that no reader, and no
// writer stopped at any point (killed, or a full disk), ever leaves a cut
// file there: write fills a new hidden file beside it ("." + its name + "."
// + six random characters, locked while it is written), which is put on the
// disk, closed and renamed over path; then the folder's names are put on the
// disk where the file system lets them. A path that is a symbolic link stays
// one: the file it leads to (through every link, also one that does not
// exist yet) is replaced. Hidden files of that pattern that killed saves of
// the same name left are removed first; one that another save still writes
// stays. false (last error set; failedAt, if given, says at which step) on
// failure: the file stays as it was and the new one goes.
PLATFORM_API bool SaveFileWhole(const std::string& path, const std::function<bool(File&)>& write,
                                const WholeFileOptions& options = WholeFileOptions(),
                                WholeFileStep* failedAt = nullptr);
// SaveFileWhole of size bytes: a new file gets createMode under the umask,
// and exactMode, when not negative, is the mode of the file new or
// replaced (a replaced file keeps its mode otherwise).
PLATFORM_API bool ReplaceFileWhole(const std::string& path, const void* data, size_t size, uint32_t createMode,
                                   int exactMode = -1, WholeFileStep* failedAt = nullptr);
// Puts the data of a file (resolved) on the disk.
PLATFORM_API bool SyncFile(const std::string& path);
// Puts the names of a folder (resolved) on the disk, so that files created
// or renamed in it keep their names after a power cut.
PLATFORM_API bool SyncFolder(const std::string& path);
// Puts everything written to the file system of a folder (resolved) on the
// disk: one call for many files.
PLATFORM_API bool SyncFileSystem(const std::string& path);

} // namespace platform
