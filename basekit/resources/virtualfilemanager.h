#pragma once
// The packed archives that resource files and modules have opened, searched
// by the media loaders before the disk. Archives are counted by path: each
// open is matched by one close, and an archive goes with its last close.
// Language archives are searched before the plain (module) ones, so a
// language-specific file hides the module's file of the same name.
#include <map>
#include <memory>
#include <string>

#include "basekit/foundation/files/archive.h"
#include "basekit/export.h"

class BASEKIT_API VirtualFileManager {
public:
    static VirtualFileManager& Instance();
    VirtualFileManager(const VirtualFileManager&) = delete;
    VirtualFileManager& operator=(const VirtualFileManager&) = delete;
    virtual ~VirtualFileManager();

    // False for an empty path or an archive that cannot be indexed; an
    // archive open already is counted once more.
    bool OpenArchive(std::string path, bool languageArchive);
    // One count back in each map holding the path; always true.
    bool CloseArchive(std::string path);
    bool FileExists(const std::string& name) const;
    // A new buffer of the caller with the file's bytes (from the sound
    // memory when soundMemory is set, released with AIL_mem_free_lock; else
    // from new[]). Scrambled data is unscrambled in place; the 13 marker
    // bytes stay at its end. False when no archive stores the name.
    bool GetFile(std::string name, unsigned char*& data, long& size, bool soundMemory);

private:
    VirtualFileManager() = default;
    using Archives = std::map<std::string, std::unique_ptr<ArchiveRef>>;

    Archives m_archives;
    Archives m_languageArchives;
};
