#include "patchrun/filechanges.h"

#include "platform/fileidentity.h"
#include "platform/fs.h"

namespace patchrun {
namespace {

FileChangeHook g_hook = nullptr;

}  // namespace

void SetFileChangeHook(FileChangeHook hook) { g_hook = hook; }

bool BeforeFileChange(const char* call, const std::string& path) { return !g_hook || g_hook(call, path); }

namespace change {

bool Rename(const std::string& from, const std::string& to) {
    return BeforeFileChange("rename", to) && platform::RenameOver(from, to);
}

bool Remove(const std::string& path) {
    return BeforeFileChange("remove", path) && platform::RemoveFile(path);
}

bool Link(const std::string& existing, const std::string& newPath) {
    return BeforeFileChange("link", newPath) && platform::MakeHardLink(existing, newPath);
}

bool SetPermissions(const std::string& path, uint32_t permissions) {
    return BeforeFileChange("chmod", path) && platform::SetPermissions(path, permissions);
}

platform::File Create(const std::string& path, uint32_t permissions, bool exclusive) {
    if (!BeforeFileChange("create", path)) return platform::File();
    const unsigned flags = platform::File::kCreate | platform::File::kNoFollow |
                           (exclusive ? platform::File::kExclusive : platform::File::kTruncate);
    return platform::File::Open(path, platform::File::kWrite, flags, permissions);
}

bool SaveLink(const std::string& link, const platform::ShellLink& value) {
    return BeforeFileChange("entry", platform::ShellLinkPath(link)) && platform::SaveShellLink(link, value);
}

}  // namespace change
}  // namespace patchrun
