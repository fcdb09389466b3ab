#pragma once
// One open folder, owned, and the names in it. Each call names an entry of
// this very folder, the one that was opened, whatever its path names
// meanwhile (a folder renamed, or swapped for a link to another), so that
// a check and the change after it meet the same folder. A name is one
// component: no '/', not empty, not "." or ".." (EINVAL), so it never
// leaves the folder, and a symbolic link under it counts as itself, never
// followed. A name that is not there is found as platform/fs.h finds the
// components of a path: the first name of the folder (in name order) that
// equals it without regard to ASCII case, else as given. Its files are
// opened and looked at with File::OpenIn and StatEntry (platform/file.h).
// One thread at a time uses a Folder.
#include <string>
#include <utility>
#include <vector>

#include "platform/export.h"

namespace platform {

class PLATFORM_API Folder {
public:
    Folder() = default;
    // Takes ownership of an open folder's descriptor; path is what Path
    // gives.
    explicit Folder(int fd, std::string path = std::string()) : fd_(fd), path_(std::move(path)) {}
    ~Folder();
    Folder(Folder&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // Opens the folder at path (resolved), links on the way and at its end
    // followed: a link to a folder elsewhere opens that folder. A Folder
    // that is not open, with the last error set (ENOTDIR for something
    // else than a folder), when that fails.
    static Folder Open(const std::string& path);

    bool IsOpen() const { return fd_ >= 0; }
    // The path it was opened with, for log lines.
    const std::string& Path() const { return path_; }
    // The descriptor, for File::OpenIn and StatEntry; the Folder keeps it.
    int Descriptor() const { return fd_; }
    // The folder's absolute path now, every link followed. false (last
    // error set) when the system cannot tell it.
    bool RealPath(std::string& real) const;

    // The name as it stands in the folder: itself when it is there, else
    // the first name equal to it without regard to case, else itself.
    // Empty (EINVAL) for a name that is no component.
    std::string Resolve(const std::string& name) const;
    // The first name of the folder (in name order) equal to name without
    // regard to ASCII case; empty when there is none.
    std::string FindNoCase(const std::string& name) const;
    // The names in the folder, without "." and "..", in the order the file
    // system gives them. false (last error set) when they cannot be read.
    bool List(std::vector<std::string>& names) const;

    // Renames from to to, replacing to at once. false (last error set) on
    // failure.
    bool RenameOver(const std::string& from, const std::string& to) const;
    // Removes a file (a link itself). false (last error set) on failure.
    bool Remove(const std::string& name) const;
    // Gives the file at existing the second name newName (of the link
    // itself when existing is a symbolic link). false (last error set) on
    // failure: EEXIST when newName is there, EPERM, EMLINK or EOPNOTSUPP
    // where the file system does not allow it.
    bool MakeHardLink(const std::string& existing, const std::string& newName) const;
    // Puts the folder's names on the disk.
    bool Sync() const;
    // Puts everything written to the folder's file system on the disk.
    bool SyncFileSystem() const;

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace platform
