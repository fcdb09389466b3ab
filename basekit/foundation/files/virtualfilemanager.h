#pragma once
// The process-wide virtual file layer: files inside the open archives seen
// as one tree. Only the existence check that the language selection needs
// lives here; the archives themselves are opened by the file layer of the
// device library, and until then the manager holds none.
#include <string>

class VirtualFileManager {
public:
    static VirtualFileManager& Instance();

    VirtualFileManager(const VirtualFileManager&) = delete;
    VirtualFileManager& operator=(const VirtualFileManager&) = delete;

    // True when one of the archives held open (the priority group first)
    // has an entry of that name, compared without case. Changes nothing.
    bool FileExists(const std::string& fileName) const;

private:
    VirtualFileManager() = default;
    ~VirtualFileManager() = default;
};
