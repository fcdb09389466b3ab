#include "basekit/foundation/files/virtualfilemanager.h"

VirtualFileManager& VirtualFileManager::Instance() {
    static VirtualFileManager manager;
    return manager;
}

bool VirtualFileManager::FileExists(const std::string& /*fileName*/) const {
    // No archive is held open yet.
    return false;
}
