#include "patchrun/filechanges.h"

#include "platform/fileidentity.h"
#include "platform/fs.h"

namespace patchrun {
namespace {

FileChangeHook g_hook = nullptr;

}  // namespace

void SetFileChangeHook(FileChangeHook hook) { g_hook = hook; }

void BeforeFileChange(const char* call, const std::string& path) {
    if (g_hook) g_hook(call, path);
}

namespace change {

bool Rename(const std::string& from, const std::string& to) {
    BeforeFileChange("rename", to);
    return platform::RenameOver(from, to);
}

bool Remove(const std::string& path) {
    BeforeFileChange("remove", path);
    return platform::RemoveFile(path);
}

bool Link(const std::string& existing, const std::string& newPath) {
    BeforeFileChange("link", newPath);
    return platform::MakeHardLink(existing, newPath);
}

bool SetPermissions(const std::string& path, uint32_t permissions) {
    BeforeFileChange("chmod", path);
    return platform::SetPermissions(path, permissions);
}

platform::File Create(const std::string& path, uint32_t permissions, bool exclusive) {
    BeforeFileChange("create", path);
    const unsigned flags = platform::File::kCreate | platform::File::kNoFollow |
                           (exclusive ? platform::File::kExclusive : platform::File::kTruncate);
    return platform::File::Open(path, platform::File::kWrite, flags, permissions);
}

}  // namespace change
}  // namespace patchrun
