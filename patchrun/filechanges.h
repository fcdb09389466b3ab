#pragma once
// The calls through which the updater changes the installation's files and
// names. Each one tells the hook first, so that a test can count them, stop
// the updater dead at any one of them, as a kill or a power cut would, or
// make one of them fail.
#include <cstdint>
#include <string>

#include "platform/file.h"
#include "platform/folder.h"
#include "platform/shelllink.h"

namespace patchrun {

// Called with the call's name ("rename", "remove", ...) and the path it
// changes, before the change. False: the change fails without being made,
// with the last error the hook set.
using FileChangeHook = bool (*)(const char* call, const std::string& path);
// Null: no hook (the program's own state).
void SetFileChangeHook(FileChangeHook hook);
// Tells the hook of a change made by other means (a write); false when the
// hook makes it fail.
bool BeforeFileChange(const char* call, const std::string& path);

// The path of name in folder ("gfx/a.bmp"), for the hook and log lines.
std::string InFolder(const platform::Folder& folder, const std::string& name);

namespace change {

// platform::RenameOver.
bool Rename(const std::string& from, const std::string& to);
// platform::RemoveFile.
bool Remove(const std::string& path);
// A new file (or one emptied) opened for writing without following a link
// at its end.
platform::File Create(const std::string& path, uint32_t permissions, bool exclusive);
// platform::SaveShellLink ("entry", the path of the link's file).
bool SaveLink(const std::string& link, const platform::ShellLink& value);

// The same in one open folder (platform/folder.h), whatever its path names
// meanwhile, never through a link at the name; the hook is told the
// folder's path and the name ("gfx/a.bmp").
bool Rename(const platform::Folder& folder, const std::string& from, const std::string& to);
bool Remove(const platform::Folder& folder, const std::string& name);
platform::File Create(const platform::Folder& folder, const std::string& name, uint32_t permissions, bool exclusive);
// platform::Folder::MakeHardLink.
bool Link(const platform::Folder& folder, const std::string& existing, const std::string& newName);
// platform::File::SetPermissions of a file open as path.
bool SetPermissions(platform::File& file, const std::string& path, uint32_t permissions);

}  // namespace change
}  // namespace patchrun
