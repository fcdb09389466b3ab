#pragma once
// Replacing a file by another under its name, second names of a file, and
// telling whether a name still names a file one has open (it may have been
// replaced meanwhile).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/export.h"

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
// Puts size bytes in the place of the file at path (as given, not
// resolved) in one rename, so that no reader, and no writer stopped half
// way, ever leaves a short file there: they go into a new hidden file
// beside it ("." + its name + "." + six random characters), made with
// createMode under the umask and then given exactly exactMode when that is
// not negative, which is put on the disk, closed and renamed over path;
// then the folder's names are put on the disk where the file system lets
// them. false (last error set) on failure: path stays as it was and the new
// file goes.
PLATFORM_API bool ReplaceFileWhole(const std::string& path, const void* data, size_t size, uint32_t createMode,
                                   int exactMode = -1);
// Puts the names of a folder (resolved) on the disk, so that files created
// or renamed in it keep their names after a power cut.
PLATFORM_API bool SyncFolder(const std::string& path);
// Puts everything written to the file system of a folder (resolved) on the
// disk: one call for many files.
PLATFORM_API bool SyncFileSystem(const std::string& path);

} // namespace platform
