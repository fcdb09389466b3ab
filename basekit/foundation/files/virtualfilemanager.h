#pragma once
// The process-wide virtual file layer: files inside the open archives seen
// as one tree. Archives are counted by path: every open is matched by one
// close, and an archive goes with its last close. Language archives are
// searched before the plain ones.
#include <map>
#include <memory>
#include <string>

#include "basekit/foundation/files/archive.h"

class VirtualFileManager {
public:
    static VirtualFileManager& Instance();

    VirtualFileManager(const VirtualFileManager&) = delete;
    VirtualFileManager& operator=(const VirtualFileManager&) = delete;

    // Opens the archive (or counts one more user of it); false for an empty
    // path or an archive that cannot be read.
    bool OpenArchive(std::string path, bool languageArchive);
    // One user less in each map that holds the path; always true.
    bool CloseArchive(std::string path);

    // True when one of the archives held open (the language ones first)
    // has an entry of that name. Changes nothing.
    bool FileExists(const std::string& fileName) const;

private:
    VirtualFileManager() = default;
    ~VirtualFileManager() = default;

    using Archives = std::map<std::string, std::unique_ptr<ArchiveRef>>;
    Archives plain_;
    Archives language_;
};
