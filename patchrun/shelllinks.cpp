/*
 * Finds the desktop links that an installation log names and either renames them to a new product
 * name or redirects them to the updater. UpdateShellLinks passes one list of paths through its
 * steps: the log gives the links, the links give the old name, the customer strings give the new
 * one, and then folders, links, link contents and log are changed in that order. The two renaming
 * steps rewrite the paths in that list, so that the later steps look for the links under their new
 * names. A failed rename or save is logged and the rest goes on.
 */
#include "patchrun/shelllinks.h"

#include <cstdio>
#include <map>
#include <set>

#include "patchrun/filechanges.h"
#include "patchrun/log.h"
#include "patchrun/wholefile.h"
#include "platform/dynlib.h"
#include "platform/file.h"
#include "platform/fileidentity.h"
#include "platform/fs.h"
#include "platform/shelllink.h"

namespace patchrun {
namespace {

const Log& Logger() {
    static const Log log("patchrun.shelllinks");
    return log;
}

constexpr char kInstallLog[] = "INSTALL.LOG";
constexpr char kLinkTag[] = "Shell Link: ";
constexpr char kLinkEnding[] = ".lnk";
constexpr size_t kLinkEndingLength = sizeof kLinkEnding - 1;
constexpr char kCustomerStrings[] = "xrs\\string_customer.xrs";
constexpr char kLongNameKey[] = "WISE_CASINO_LONGNAME";
constexpr size_t kMaxPathLength = 4096;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The quoted value of one line of the customer strings, as
// ParseProductLongName describes it.
bool ReadLongNameLine(const std::string& line, std::string& value) {
    const size_t key = line.find(kLongNameKey);
    // When none of the three characters occurs, find_first_of gives npos, which is not below key,
    // so the line passes.
    if (line.find_first_of(";=\"") < key) return false;
    size_t next = key + sizeof kLongNameKey - 1;
    while (next < line.size() && (line[next] == ' ' || line[next] == '\t')) ++next;
    if (next < line.size() && line[next] != '=') return false;
    const size_t open = line.find('"', next);
    if (open == std::string::npos) return false;
    const size_t close = line.find('"', open + 1);
    if (close == std::string::npos) return false;
    // Two quotes side by side give an empty value that counts as found; IsPlainName turns it down
    // later.
    value = line.substr(open + 1, close - open - 1);
    return true;
}

// A long name becomes part of folder and file names.
bool IsPlainName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // As unsigned char, the bytes from 0x80 up stay above 0x20, so names with UTF-8 letters pass.
    for (unsigned char c : name) {
        if (IsSeparator(static_cast<char>(c)) || c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// The first place of name in path that a separator follows.
size_t FindFolderName(const std::string& path, const std::string& name) {
    // With the name "Club" in "/m/Clubs/Club/Club.lnk", place 3 is followed by an 's' and passed
    // over, and place 9 is returned. A name that ends the path is no folder; the length test also
    // keeps the index inside the path.
    for (size_t at = path.find(name); at != std::string::npos; at = path.find(name, at + 1)) {
        if (at + name.size() < path.size() && IsSeparator(path[at + name.size()])) return at;
    }
    return std::string::npos;
}

} // namespace

std::vector<std::string> FindShellLinkPaths(const std::string& log) {
    std::vector<std::string> paths;
    size_t ending = 0;  // the first ".lnk" at or after the path in hand, once looked for
    bool looked = false;
    for (size_t tag = log.find(kLinkTag); tag != std::string::npos; tag = log.find(kLinkTag, tag + 1)) {
        const size_t start = tag + sizeof kLinkTag - 1;
        // The ending is searched for again only once the tags have moved past it, so the text is
        // not scanned anew for each tag. Once there is no ".lnk" ahead, there is none for later
        // tags either. In "Shell Link: a.lnk", start is 12, ending 13 and end 17, which gives
        // "a.lnk".
        if (!looked || (ending != std::string::npos && ending < start)) ending = log.find(kLinkEnding, start);
        looked = true;
        const size_t end = ending == std::string::npos ? log.size() : ending + kLinkEndingLength;
        if (end - start <= kMaxPathLength) paths.push_back(log.substr(start, end - start));
    }
    return paths;
}

bool CollectInstallLogLinks(std::vector<std::string>& links) {
    links.clear();
    std::string log;
    if (!ReadWholeFile(kInstallLog, log, false)) {
        Logger().Info("No installation log %s: %s", kInstallLog, LastErrorText().c_str());
        return false;
    }
    std::set<std::string> kept;
    for (const std::string& path : FindShellLinkPaths(log)) {
        platform::ShellLink link;
        // The log may name a path several times or name links that are gone; a repeat of a kept
        // path is dropped before it is loaded again.
        if (kept.count(path) || !platform::LoadShellLink(path, link)) continue;
        kept.insert(path);
        links.push_back(path);
    }
    return true;
}

bool FindOldProductName(const std::vector<std::string>& links, std::string& name) {
    for (const std::string& link : links) {
        const size_t slash = link.find_last_of("\\/");
        // The file name must be longer than the ending, so the old name is never empty.
        if (slash == std::string::npos || link.size() - slash - 1 <= kLinkEndingLength) continue;
        const std::string file = link.substr(slash + 1, link.size() - slash - 1 - kLinkEndingLength);
        // For a slash at 0, slash - 1 would wrap round to npos and search the whole path. For
        // "menu/Club/Club.lnk", slash is 9, before is 4, and the four characters from 5 equal the
        // file's name "Club".
        const size_t before = slash == 0 ? std::string::npos : link.find_last_of("\\/", slash - 1);
        const size_t folderStart = before == std::string::npos ? 0 : before + 1;
        if (link.compare(folderStart, slash - folderStart, file) == 0) {
            name = file;
            return true;
        }
    }
    return false;
}

bool ParseProductLongName(const std::string& text, std::string& name) {
    name.clear();
    // Each line after a "\r\n" that holds the key; the text before the
    // first "\r\n" is no line.
    for (size_t start = text.find("\r\n"); start != std::string::npos;) {
        start += 2;
        const size_t end = text.find("\r\n", start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.find(kLongNameKey) != std::string::npos && ReadLongNameLine(line, name)) return true;
        // This "\r\n" closes the line just read and opens the next; npos ends the loop.
        start = end;
    }
    return false;
}

bool ReadProductLongName(std::string& name) {
    std::string text;
    if (!ReadWholeFile(kCustomerStrings, text, true)) {
        return Logger().Error("Cannot read %s: %s", kCustomerStrings, LastErrorText().c_str());
    }
    if (!ParseProductLongName(text, name)) return Logger().Error("No %s in %s", kLongNameKey, kCustomerStrings);
    if (!IsPlainName(name)) {
        Logger().Error("The long name \"%s\" of %s cannot name folders and links", name.c_str(), kCustomerStrings);
        name.clear();
        return false;
    }
    return true;
}

bool RenameProductFolders(std::vector<std::string>& links, const std::string& oldName, const std::string& newName) {
    // Links in one folder share one entry, so the folder is renamed once.
    std::map<std::string, std::string> folders;  // old path → new path, in ascending order of the old
    for (std::string& link : links) {
        const size_t at = FindFolderName(link, oldName);
        if (at == std::string::npos) continue;
        const std::string oldFolder = link.substr(0, at + oldName.size());
        const std::string newFolder = link.substr(0, at) + newName;
        folders.emplace(oldFolder, newFolder);
        // The path changes before the rename is tried: "m/Old/Old.lnk" becomes "m/New/Old.lnk",
        // and the link's own name is left to RenameProductLinks.
        link = newFolder + link.substr(at + oldName.size());
    }
    for (const auto& folder : folders) {
        if (platform::RenameNoReplace(folder.first, folder.second)) {
            Logger().Info("Renamed %s to %s", folder.first.c_str(), folder.second.c_str());
        } else {
            Logger().Warning("Cannot rename %s to %s: %s", folder.first.c_str(), folder.second.c_str(),
                             LastErrorText().c_str());
        }
    }
    return true;
}

bool RenameProductLinks(std::vector<std::string>& links, const std::string& oldName, const std::string& newName) {
    std::map<std::string, std::string> files;  // old path → new path, in ascending order of the old
    for (std::string& link : links) {
        const size_t at = link.find(oldName);
        if (at == std::string::npos) continue;
        const std::string renamed = link.substr(0, at) + newName + link.substr(at + oldName.size());
        files.emplace(link, renamed);
        link = renamed;
    }
    for (const auto& file : files) {
        // The list holds ".lnk" names; ShellLinkPath turns them into the names of the desktop
        // entries on disk.
        if (platform::RenameNoReplace(platform::ShellLinkPath(file.first), platform::ShellLinkPath(file.second))) {
            Logger().Info("Renamed %s to %s", file.first.c_str(), file.second.c_str());
        } else {
            Logger().Warning("Cannot rename %s to %s: %s", file.first.c_str(), file.second.c_str(),
                             LastErrorText().c_str());
        }
    }
    return true;
}

void RecreateShellLinks(const std::vector<std::string>& links) {
    for (const std::string& path : links) {
        platform::ShellLink link;
        if (!platform::LoadShellLink(path, link)) {
            Logger().Warning("Cannot read the link %s: %s", path.c_str(), LastErrorText().c_str());
            continue;
        }
        // Written beside and renamed over: the entry stands whole at every
        // moment (a kill leaves the old one), and the rename is the change
        // desktops notice.
        if (!change::SaveLink(path, link)) {
            Logger().Error("Cannot write the link %s: %s", path.c_str(), LastErrorText().c_str());
        }
    }
}

bool AppendInstallLogLinks(const std::vector<std::string>& links) {
    FILE* log = platform::OpenFileForAppend(kInstallLog, 0666);
    if (!log) return Logger().Error("Cannot open %s: %s", kInstallLog, LastErrorText().c_str());
    for (const std::string& link : links) std::fprintf(log, "%s%s\n", kLinkTag, link.c_str());
    // Buffered lines may be written only at the flush, so its result counts as well as the
    // stream's error mark.
    const bool written = std::fflush(log) == 0 && !std::ferror(log);
    std::fclose(log);
    return written || Logger().Error("Cannot write %s", kInstallLog);
}

int PointLinksAtStartCommand(const std::string& client, const std::string& updater) {
    std::vector<std::string> links;
    if (!CollectInstallLogLinks(links)) return 0;
    // Stays open for the whole loop, because each link's target is compared with this very file
    // and not with its spelling: another path to the same file matches as well.
    const platform::File program = platform::File::Open(client, platform::File::kRead);
    if (!program.IsOpen()) return 0;
    int written = 0;
    for (const std::string& path : links) {
        platform::ShellLink link;
        if (!platform::LoadShellLink(path, link) || link.target.empty() ||
            !platform::PathNamesOpenFile(link.target, program.Descriptor())) {
            continue;
        }
        link.target = updater;
        // Arguments "-x" become "start -x". The target is the updater by now, so a later run does
        // not take this link for one of the client's and add the word twice.
        link.arguments = link.arguments.empty() ? kStartWord : std::string(kStartWord) + " " + link.arguments;
        if (link.workingFolder.empty()) link.workingFolder = platform::ProgramFolder();
        if (!change::SaveLink(path, link)) {
            Logger().Error("Cannot write the link %s: %s", path.c_str(), LastErrorText().c_str());
            continue;
        }
        Logger().Info("The link %s starts the client through %s %s", path.c_str(), updater.c_str(), kStartWord);
        ++written;
    }
    return written;
}

bool UpdateShellLinks() {
    std::vector<std::string> links;
    std::string oldName, newName;
    if (!CollectInstallLogLinks(links)) return false;
    if (!FindOldProductName(links, oldName)) {
        Logger().Info("No link of %s is named after its folder", kInstallLog);
        return false;
    }
    if (!ReadProductLongName(newName)) return false;
    // Equal names end here, before the log gets lines it already has.
    if (oldName == newName) return true;
    Logger().Info("The long name changes from \"%s\" to \"%s\"", oldName.c_str(), newName.c_str());
    // Folders go first: the new path of a link's file runs through the renamed folder.
    RenameProductFolders(links, oldName, newName);
    RenameProductLinks(links, oldName, newName);
    RecreateShellLinks(links);
    AppendInstallLogLinks(links);
    return true;
}

} // namespace patchrun
