#pragma once
// Shell links are desktop entries (".desktop" files): a link's target is
// the program of its Exec key and its arguments the rest of that key, its
// working folder the Path key, its description the Comment key and its
// icon the Icon key. A link name ending in ".lnk" stands for the same name
// ending in ".desktop"; the entry's Name is the file name without it.
#include <string>

#include "platform/export.h"

namespace platform {

struct PLATFORM_API ShellLink {
    std::string target;         // the program the link starts
    std::string workingFolder;  // empty when the entry has none
    std::string arguments;      // the program's parameters, a Windows parameter string
    std::string description;    // what the desktop shows beside the name
    std::string icon;           // an icon file or an icon theme's name
};

// The file a link name stands for.
PLATFORM_API std::string ShellLinkPath(const std::string& link);

// Reads an existing desktop entry. False with the last error set when the
// file cannot be read (ENOENT for a missing one) or is no desktop entry
// (EINVAL); a readable entry without an Exec key gives an empty target.
// The Exec key's field codes (%f, %U, ...) are dropped from the arguments.
PLATFORM_API bool LoadShellLink(const std::string& link, ShellLink& out);
// Writes the desktop entry whole: into a new hidden file beside it, put on
// the disk and renamed over it, so that a write that fails or is stopped
// half way leaves the entry as it was (and the new file no ".desktop" name).
// A new entry gets mode 0700 under the umask (desktops start only
// executable entries); a replaced one keeps its mode, and one that is a
// symbolic link stays one: the file it names is replaced (made, where the
// link leads nowhere yet). The hidden files that killed saves of the entry
// left go at its next save. Names with line breaks are refused (EINVAL).
PLATFORM_API bool SaveShellLink(const std::string& link, const ShellLink& value);

} // namespace platform
