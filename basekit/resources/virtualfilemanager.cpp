/*
 * Keeps opened archives by path in two tables, one for language archives and one for the others,
 * and finds files by name across them. Opening a path again in the same table adds a reference
 * instead of reading the archive a second time, and closing drops the entry once RemoveRef reports
 * true. Lookups go through the language archives first, so a language version of a file hides the
 * ordinary one.
 */
#include "basekit/resources/virtualfilemanager.h"

#include "basekit/foundation/files/fileutil.h"

VirtualFileManager& VirtualFileManager::Instance() {
    // The manager is never deleted, so destructors of static objects can still close archives at
    // program exit.
    static VirtualFileManager* manager = new VirtualFileManager;
    return *manager;
}

VirtualFileManager::~VirtualFileManager() = default;

bool VirtualFileManager::OpenArchive(std::string path, bool languageArchive) {
    if (path.empty()) return false;
    Archives& archives = languageArchive ? m_languageArchives : m_archives;
    auto found = archives.find(path);
    if (found != archives.end()) {
        found->second->AddRef();
        return true;
    }
    auto archive = std::make_unique<CArchive>();
    // On failure the tables are unchanged and the unique_ptr frees the archive.
    if (!archive->CreateSearchTable(path.c_str())) return false;
    auto holder = std::make_unique<ArchiveRef>();
    holder->SetArchive(archive.release());
    holder->AddRef();
    archives.emplace(path, std::move(holder));
    return true;
}

bool VirtualFileManager::CloseArchive(std::string path) {
    for (Archives* archives : {&m_archives, &m_languageArchives}) {
        auto found = archives->find(path);
        if (found != archives->end() && found->second->RemoveRef()) archives->erase(found);
    }
    // True is also the answer for a path that is not open.
    return true;
}

bool VirtualFileManager::FileExists(const std::string& name) const {
    for (const Archives* archives : {&m_languageArchives, &m_archives}) {
        for (const auto& entry : *archives) {
            if (entry.second->GetArchive()->FileExists(name.c_str())) return true;
        }
    }
    return false;
}

// data and size are set when a file is found and keep their old values otherwise. Scrambled
// content is unscrambled in the buffer itself.
bool VirtualFileManager::GetFile(std::string name, unsigned char*& data, long& size, bool soundMemory) {
    for (Archives* archives : {&m_languageArchives, &m_archives}) {
        for (auto& entry : *archives) {
            char* buffer = nullptr;
            long length = 0;
            if (!entry.second->GetArchive()->GetFile(name.c_str(), &buffer, &length, soundMemory)) continue;
            if (length > 0 && xIsCrypt(buffer, static_cast<unsigned long>(length))) {
                xDecrypt(buffer, static_cast<unsigned long>(length));
            }
            data = reinterpret_cast<unsigned char*>(buffer);
            size = length;
            return true;
        }
    }
    return false;
}
