#pragma once
// Shell-link repair: when an update brings a new product long name, the
// folders and links of the installation that bear the old name are renamed,
// every link is written again and the new links are added to the
// installation log "INSTALL.LOG". Links are desktop entries (a ".lnk" name
// stands for the same name ending in ".desktop"); '\' and '/' both separate
// the parts of their paths.
#include <string>
#include <vector>

namespace patchrun {

// Every path that follows "Shell Link: " in the text of the installation
// log, up to and including the next ".lnk" (or to the end of the text), in
// the log's order; paths too long for any file are left out.
std::vector<std::string> FindShellLinkPaths(const std::string& log);
// The links of "INSTALL.LOG" that exist and load, each once, in the log's
// order. False when the log cannot be read.
bool CollectInstallLogLinks(std::vector<std::string>& links);

// The old long name: that of the first link whose name without its last
// four characters (".lnk") is the name of the folder that holds it.
bool FindOldProductName(const std::vector<std::string>& links, std::string& name);

// The long name in the text of the customer strings: the quoted value of
// the first line (after a "\r\n") that holds "WISE_CASINO_LONGNAME" with no
// ';', '=' or '"' before it and only blanks, tabs and an '=' between it and
// the value.
bool ParseProductLongName(const std::string& text, std::string& name);
// The new long name, from "xrs\string_customer.xrs" (scrambled or not).
// False when there is none, or when it could not be a file name (empty,
// "." or "..", or with separators or control characters).
bool ReadProductLongName(std::string& name);

// Renames the folders named oldName that hold links (the first such folder
// of each path), in ascending order of their old paths, and updates the
// paths.
bool RenameProductFolders(std::vector<std::string>& links, const std::string& oldName, const std::string& newName);
// Renames the links whose paths hold oldName (its first occurrence), in
// ascending order of their old paths, and updates the paths.
bool RenameProductLinks(std::vector<std::string>& links, const std::string& oldName, const std::string& newName);
// Writes every link that loads again, beside it and renamed over it.
void RecreateShellLinks(const std::vector<std::string>& links);
// Adds a "Shell Link: " line for each path to "INSTALL.LOG".
bool AppendInstallLogLinks(const std::vector<std::string>& links);

// The whole repair. False when the log, an old or a new name is missing
// (then nothing changes); true otherwise, also when the names are equal.
bool UpdateShellLinks();

// The word of the updater's command line that makes it the installation's
// start command: "patchrun start [the client's arguments]".
constexpr char kStartWord[] = "start";
// Every link of the log that starts the client program itself is written
// again to start it through the updater's start command ("start", then the
// link's arguments; the program folder as its working folder where it named
// none), so that a person's start finishes an update that a stopped run
// left before the client runs, whatever state the client is in. Links that
// start anything else stay as they are. The number of links written.
int PointLinksAtStartCommand(const std::string& client, const std::string& updater);

} // namespace patchrun
