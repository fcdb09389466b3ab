/*
 * Puts one gate in front of each change to the disk: a wrapper gives the hook the call's name and
 * the path, and goes on to the platform call only if the hook returns true or none is set. A
 * refused change touches nothing, and the caller gets the same false or closed file as after a
 * real failure. Writing a file's contents is not wrapped here; the code that writes asks
 * BeforeFileChange itself.
 */
#include "patchrun/filechanges.h"

#include "platform/fileidentity.h"

namespace patchrun {
namespace {

// Not synchronised, so it must not be set while another thread changes files.
FileChangeHook g_hook = nullptr;

}  // namespace

std::string InFolder(const platform::Folder& folder, const std::string& name) { return folder.Path() + "/" + name; }

void SetFileChangeHook(FileChangeHook hook) { g_hook = hook; }

bool BeforeFileChange(const char* call, const std::string& path) { return !g_hook || g_hook(call, path); }

namespace change {

bool Rename(const std::string& from, const std::string& to) {
    return BeforeFileChange("rename", to) && platform::RenameOver(from, to);
}

bool Remove(const std::string& path) {
    return BeforeFileChange("remove", path) && platform::RemoveFile(path);
}

// An exclusive create fails when the name is taken; otherwise a file already there is emptied.
platform::File Create(const std::string& path, uint32_t permissions, bool exclusive) {
    if (!BeforeFileChange("create", path)) return platform::File();
    const unsigned flags = platform::File::kCreate | platform::File::kNoFollow |
                           (exclusive ? platform::File::kExclusive : platform::File::kTruncate);
    return platform::File::Open(path, platform::File::kWrite, flags, permissions);
}

platform::File Create(const platform::Folder& folder, const std::string& name, uint32_t permissions, bool exclusive) {
    if (!BeforeFileChange("create", InFolder(folder, name))) return platform::File();
    const unsigned flags =
        platform::File::kCreate | (exclusive ? platform::File::kExclusive : platform::File::kTruncate);
    return platform::File::OpenIn(folder, name, platform::File::kWrite, flags, permissions);
}

// The hook hears of the new name only; from is not passed to it.
bool Rename(const platform::Folder& folder, const std::string& from, const std::string& to) {
    return BeforeFileChange("rename", InFolder(folder, to)) && folder.RenameOver(from, to);
}

bool Remove(const platform::Folder& folder, const std::string& name) {
    return BeforeFileChange("remove", InFolder(folder, name)) && folder.Remove(name);
}

bool Link(const platform::Folder& folder, const std::string& existing, const std::string& newName) {
    return BeforeFileChange("link", InFolder(folder, newName)) && folder.MakeHardLink(existing, newName);
}

// path serves the hook alone; the permissions change on the open file.
bool SetPermissions(platform::File& file, const std::string& path, uint32_t permissions) {
    return BeforeFileChange("chmod", path) && file.SetPermissions(permissions);
}

bool SaveLink(const std::string& link, const platform::ShellLink& value) {
    return BeforeFileChange("entry", platform::ShellLinkPath(link)) && platform::SaveShellLink(link, value);
}

}  // namespace change
}  // namespace patchrun
