/*
 * Keeps open archives in two maps by path, plain and language, each entry with a user count.
 * OpenArchive adds entries or users, CloseArchive takes users away, and FileExists asks each held
 * archive in turn.
 */
#include "basekit/foundation/files/virtualfilemanager.h"

VirtualFileManager& VirtualFileManager::Instance() {
    static VirtualFileManager manager;
    return manager;
}

bool VirtualFileManager::OpenArchive(std::string path, bool languageArchive) {
    if (path.empty()) return false;
    // The same path may sit in both maps, each with its own count.
    Archives& archives = languageArchive ? language_ : plain_;
    auto found = archives.find(path);
    if (found != archives.end()) {
        found->second->AddRef();
        return true;
    }
    auto archive = std::make_unique<CArchive>();
    // Nothing enters the map until the archive has been read, so a failed open leaves no entry to
    // close.
    if (!archive->CreateSearchTable(path.c_str())) return false;
    auto holder = std::make_unique<ArchiveRef>();
    holder->SetArchive(archive.release());
    holder->AddRef();
    archives.emplace(path, std::move(holder));
    return true;
}

bool VirtualFileManager::CloseArchive(std::string path) {
    for (Archives* archives : {&plain_, &language_}) {
        auto found = archives->find(path);
        // The entry is erased when RemoveRef returns true, which destroys the holder.
        if (found != archives->end() && found->second->RemoveRef()) archives->erase(found);
    }
    return true;
}

bool VirtualFileManager::FileExists(const std::string& fileName) const {
    for (const Archives* archives : {&language_, &plain_}) {
        for (const auto& entry : *archives) {
            if (entry.second->GetArchive()->FileExists(fileName.c_str())) return true;
        }
    }
    return false;
}
