/*
 * Wraps operating-system services in plain functions: processes and priorities, addresses, the
 * browser companion, folders, disks and shortcuts. They check their arguments, call the platform
 * namespace and turn the outcome into a number, with failures often logged together with the last
 * error. The numbers differ: xExecuteFile gives 0 for success and -1 for failure, while
 * xKillProcess and xSetPriority give 1 and 0. Programs start through Execute, and addresses open
 * through ShowURL. The saved directory is state shared between calls, kept behind a lock, so
 * xSys_SaveCurrDir has to run before xSys_RestoreCurrDir.
 */
#include "basekit/foundation/process/sysservices.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "basekit/foundation/logging/errortext.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/containers/llist.h"
#include "basekit/foundation/logging/log.h"
#include "platform/browser/externalwindow.h"
#include "platform/cmdline.h"
#include "platform/disk.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/shelllink.h"

namespace {

ZR_MODULE_LOG(ProcessLog, "system.process")

ZR_MODULE_LOG(FileLog, "system.file")

ZR_MODULE_LOG(AppLog, "application.normal")

// Copies text into a new[] array; null when memory runs out.
char* NewText(const std::string& text) {
    // The extra byte holds the terminator, which the copy below includes. Whoever ends up with the
    // array releases it with delete[].
    char* s = new (std::nothrow) char[text.size() + 1];
    if (s) std::memcpy(s, text.c_str(), text.size() + 1);
    return s;
}

// Ignores case by lowering only the text, since the scheme is already lower case. The text must
// not be null.
bool StartsWithMailto(const char* text) {
    static const char kScheme[] = "mailto:";
    // sizeof counts the terminator, so the loop compares the seven characters of the scheme. A
    // shorter text differs at its own terminator, so nothing past its end is read. The cast is
    // needed because tolower is undefined for negative char values.
    for (size_t i = 0; i + 1 < sizeof kScheme; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != kScheme[i]) return false;
    }
    return true;
}

// Starts a program or opens a document; false with the last error set.
bool Execute(const char* file, const char* parameters, unsigned long& process) {
    if (!file || !*file) {
        platform::SetLastError(ENOENT);
        return false;
    }
    // A mail address goes to the desktop's mail program, never to a
    // program of that name.
    if (StartsWithMailto(file)) {
        // The desktop does the opening, so there is no process to report and the caller gets 0.
        if (!platform::OpenWithDesktop(file)) return false;
        process = 0;
        return true;
    }
    std::string program = platform::MapProgramName(file);
    if (program.find('/') == std::string::npos) {
        // A bare name is looked for in the program folder first, then on PATH.
        std::string own = platform::ProgramFolder() + "/" + program;
        // When the program folder has no such executable, the name stays bare, and the missing
        // slash below means that PATH decides.
        if (platform::IsExecutableFile(own)) program = own;
    } else {
        program = platform::ResolvePath(program);
    }
    // A bare name is started without a check, while a name with a path must be an executable file.
    // Any other path falls through and is treated as a document.
    if (program.find('/') == std::string::npos || platform::IsExecutableFile(program)) {
        std::vector<std::string> argv = platform::SplitCommandLine(parameters ? parameters : "");
        // The program itself becomes argument 0, ahead of the split parameters.
        argv.insert(argv.begin(), program);
        return platform::StartProcess(program, argv, process);
    }
    std::string target;
    // This tries the name as the caller gave it, not the mapped or resolved program. The
    // parameters play no part when a document is opened.
    if (platform::IsOpenableTarget(file, target) && platform::OpenWithDesktop(target)) {
        process = 0;
        return true;
    }
    // An error already recorded is kept, and ENOEXEC fills in only when there is none. Otherwise
    // ExecuteAndLog would see 0 and report a lack of memory or resources.
    if (platform::GetLastError() == 0) platform::SetLastError(ENOEXEC);
    return false;
}

// Gives 0 on success and -1 after logging a failure. The last error is cleared first, so that what
// is read afterwards comes from this attempt and not from an earlier call.
long ExecuteAndLog(const char* file, const char* parameters, unsigned long& process) {
    platform::SetLastError(0);
    if (Execute(file, parameters, process)) return 0;
    // Null arguments become empty texts, because passing null for %s is undefined.
    const char* f = file ? file : "";
    const char* p = parameters ? parameters : "";
    if (platform::GetLastError() == ENOMEM || platform::GetLastError() == 0) {
        ProcessLog().Error("Unable to execute file (%s %s) The operating system is out of memory or resources.", f, p);
    } else {
        ProcessLog().Error("xExecuteFile: Unable to execute %s %s. ShellExecuteEx failed: %s", f, p,
                           Windows_GetLastErrorString());
    }
    return -1;
}

// Sorts a level into one of four classes. Anything above PRIORITY_LOW and below PRIORITY_HIGH is
// Normal, so different levels can give the same class. The highest bound is tested before
// PRIORITY_HIGH, which would otherwise catch those levels too.
platform::PriorityClass ClassOfLevel(unsigned long level) {
    if (level <= PRIORITY_LOW) return platform::PriorityClass::Idle;
    if (level >= PRIORITY_HIGHEST) return platform::PriorityClass::Realtime;
    if (level >= PRIORITY_HIGH) return platform::PriorityClass::High;
    return platform::PriorityClass::Normal;
}

// Reads the current level, adds n and sets the result. xGetPriority knows only four levels, so
// steps do not add up: from Normal, a step that stays below PRIORITY_HIGH leaves the class as it
// was, and the next call starts from PRIORITY_NORMAL again.
long ChangePriority(long n, const char* name) {
    long level = 0;
    if (!xGetPriority(level)) {
        ProcessLog().Error("%s: xGetPriority failed.", name);
        return 0;
    }
    // The lower bound matters because xSetPriority converts its level to unsigned, where a
    // negative sum would turn into a huge number and select the top class.
    level = std::clamp(level + n, 0L, 100L);
    if (!xSetPriority(level)) {
        ProcessLog().Error("%s: xSetPriority failed.", name);
        return 0;
    }
    return 1;
}

// The title of this process's main window: the frame names it after the
// application.
std::string MainWindowTitle() {
    // Without a main window or the globals the title is empty, which xFindWindow takes as no
    // match. strnlen stops at the end of the array even if the name fills it without a terminator.
    if (!sglb || !sglb->mainWindow || !glb) return std::string();
    return std::string(glb->applicationName, strnlen(glb->applicationName, sizeof glb->applicationName));
}

// Guards g_savedDir, the single slot of the whole process. A second save replaces the first, so
// saves do not nest.
std::mutex g_savedDirLock;
char g_savedDir[512];

// The buffer must have room for 260 bytes: a text of 259 characters fits with its terminator, one
// of 260 is refused. On refusal the buffer is left untouched.
bool CopyToBuffer(char* buffer, const std::string& text) {
    constexpr size_t kMaxPath = 260;
    if (!buffer || text.size() >= kMaxPath) return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// XDG_DATA_HOME counts only when it is an absolute path; a relative or empty value falls back to
// HOME. The result is empty when neither can be used, and the folder need not exist.
std::string UserApplicationsFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/') return std::string(data) + "/applications";
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::string();
    return std::string(home) + "/.local/share/applications";
}

} // namespace

long xExecuteFile(const char* file, const char* parameters, unsigned long& process) {
    return ExecuteAndLog(file, parameters, process);
}

// Parameters and names are UTF-8 throughout: the wide form is the same call.
long xExecuteFileW(const char* file, const char* parameters, unsigned long& process) {
    return ExecuteAndLog(file, parameters, process);
}

long xKillProcess(unsigned long process) {
    if (platform::KillProcess(process)) return 1;
    ProcessLog().Error("xKillProcess: Unable to kill process %lu. TerminateProcess failed: %s", process,
                       Windows_GetLastErrorString());
    return 0;
}

// When the check itself fails, the result is 0 and alive keeps its old value, so callers must look
// at the result first.
long xIsProcessAlive(unsigned long process, int& alive) {
    bool running = false;
    if (!platform::IsProcessAlive(process, running)) {
        ProcessLog().Error("xIsProcessAlive: Unable to check process %lu. GetExitCodeProcess failed: %s", process,
                           Windows_GetLastErrorString());
        return 0;
    }
    alive = running ? 1 : 0;
    return 1;
}

// std::exit still runs atexit handlers and the destructors of static objects, but not those of
// locals on the stack. The exit status is 0.
void xExitProcessHard() { std::exit(0); }

long xSetPriority(long level) {
    if (!platform::SetPriorityClass(ClassOfLevel(static_cast<unsigned long>(level)))) {
        ProcessLog().Error("xSetPriority: Failed to set priority class. SetPriorityClass failed: %s",
                           Windows_GetLastErrorString());
        return 0;
    }
    return 1;
}

// The inverse of ClassOfLevel, as far as four classes allow: a level set between two bounds is
// read back as the fixed level of its class. Classes not listed count as normal.
long xGetPriority(long& level) {
    switch (platform::GetPriorityClass()) {
    case platform::PriorityClass::Idle: level = PRIORITY_LOW; break;
    case platform::PriorityClass::High: level = PRIORITY_HIGH; break;
    case platform::PriorityClass::Realtime: level = PRIORITY_HIGHEST; break;
    default: level = PRIORITY_NORMAL; break;
    }
    return 1;
}

long xIncPriority(long n) { return ChangePriority(n, "xIncPriority"); }

long xDecPriority(long n) { return ChangePriority(-n, "xDecPriority"); }

namespace {

// Opens the address; with watched, the opener's process goes to process.
long ShowURL(const std::string& url, unsigned long* watched) {
    // Only an address starting with a dot and a slash or backslash is made absolute; anything else
    // is passed on unchanged. With the working directory "/opt/app", the address "./help.html"
    // becomes "/opt/app/help.html".
    std::string full = url;
    if (url.compare(0, 2, ".\\") == 0 || url.compare(0, 2, "./") == 0) {
        std::string cwd;
        if (!platform::GetCurrentDirectory(cwd)) {
            AppLog().Error("xShowURL: Failed to get current work dir. %s", GetOSErrnoString().c_str());
            return 0;
        }
        full = cwd;
        // A working directory of "/" already ends in a slash and must not get a second one.
        if (full.back() != '/') full += '/';
        full += platform::NormalizePath(url.substr(2));
    }
    if (watched ? platform::OpenWithDesktop(full, *watched) : platform::OpenWithDesktop(full)) return 1;
    // EACCES gets its own message because the address was refused by rule, which the general error
    // text would not explain.
    if (platform::GetLastError() == EACCES) {
        AppLog().Error("xShowURL: Refused to open '%s': only http and https addresses and files of the program "
                       "folder are opened.", full.c_str());
    } else {
        AppLog().Error("xShowURL: Unable to open '%s'. %s", full.c_str(), Windows_GetLastErrorString());
    }
    return 0;
}

}  // namespace

long xShowURL(const std::string& url) { return ShowURL(url, nullptr); }

long xShowURL(const std::string& url, unsigned long& process) {
    // Set before the attempt, so that process holds a defined value even when ShowURL returns
    // early.
    process = 0;
    return ShowURL(url, &process);
}

int xStartWicket(const std::string& url, bool isOpened, const std::string& config, const std::string& title,
                 unsigned long& process, const std::string& chatConfig, const std::string& messageServer,
                 unsigned long messageServerPort, const std::string& chatUserName, const std::string& partnerId,
                 const std::string& token, const std::string& gameSystemUid, const std::string& gameClientUid) {
    // Until a start succeeds, process holds the all-ones value. The failure paths return whatever
    // the log call returns, while success is 1.
    process = static_cast<unsigned long>(-1);
    if (url.empty()) return AppLog().Error("xStartWicket: No URL.");

    std::string program = platform::MapProgramName("browser.exe");
    if (!platform::IsExecutableFile(program)) {
        // Without the companion program the page opens in the external web
        // window, without the cashier chat (its token stays here).
        platform::web::ExternalWindowStart start;
        unsigned long handle = 0;
        if (platform::web::StartExternalWindow(url, nullptr, start, handle)) {
            AppLog().Info("xStartWicket: '%s' does not exist; the page opens in the external web window '%s'.",
                          program.c_str(), start.program.c_str());
            process = handle;
            return 1;
        }
        return AppLog().Error("xStartWicket: '%s' does not exist. The external web window '%s' did not start. %s",
                              program.c_str(), start.program.c_str(), Windows_GetLastErrorString());
    }

    // The buddy title is cut to 255 bytes. It is empty without a main window, but still goes in as
    // an argument, so that each switch keeps its value behind it; the same holds for the empty
    // value of /ISOPENED.
    std::string buddy = MainWindowTitle().substr(0, 255);
    std::vector<std::string> argv = {program,  "/URL",    url,    "/BUDDY",    buddy,
                                     "/TITLE", title,     "/CONFIG", config,   "/ISOPENED",
                                     isOpened ? "isOpened" : ""};
    platform::File tokenPipe;
    // Chat is all or nothing: one empty field leaves out every chat switch, and the page still
    // opens. The port is compared in 32 bits, so an unsigned long made from -1 also counts as
    // absent where that type has 64 bits.
    bool chat = !chatConfig.empty() && !messageServer.empty() && !chatUserName.empty() && !partnerId.empty() &&
                !token.empty() && !gameSystemUid.empty() && !gameClientUid.empty() &&
                static_cast<uint32_t>(messageServerPort) != 0xFFFFFFFFu;
    if (chat) {
        // The token is a secret: it goes through a pipe the child inherits
        // as descriptor 3, written completely before the child starts.
        if (!platform::MakeFilledPipe(token, tokenPipe)) {
            return AppLog().Error("xStartWicket: Failed to hand over the chat token.");
        }
        char port[24];
        // The port is printed as a signed 32-bit number: 8080 gives "8080", while 4294967294 gives
        // "-2".
        std::snprintf(port, sizeof port, "%ld", static_cast<long>(static_cast<int32_t>(messageServerPort)));
        for (const std::string& a : {std::string("/CHATCONFIG"), chatConfig, std::string("/GPMESSAGESERVER"),
                                     messageServer, std::string("/GPMESSAGESERVERPORT"), std::string(port),
                                     std::string("/CHATUSERNAME"), chatUserName, std::string("/CHATQTSPARTNERID"),
                                     partnerId, std::string("/CHATTOKENFD"), std::string("3"),
                                     std::string("/QTSGAMESYSTEMUID"), gameSystemUid,
                                     std::string("/QTSGAMECLIENTUID"), gameClientUid}) {
            argv.push_back(a);
        }
    } else {
        AppLog().Info("xStartWicket: Cashier chat configuration not included.");
    }

    unsigned long handle = 0;
    // With chat, the pipe's reading end becomes descriptor 3 in the child, matching the "3" after
    // /CHATTOKENFD. Without chat the pipe is not open and -1 is passed instead.
    bool started = platform::StartProcess(program, argv, handle, tokenPipe.Descriptor(), tokenPipe.IsOpen() ? 3 : -1);
    // The child has its own copy by now, so this process gives up its end whether or not the start
    // succeeded.
    tokenPipe.Close();
    if (!started) {
        // The program name is skipped because the message names it separately. The line shows the
        // descriptor number, not the token.
        std::string line = platform::JoinCommandLine(std::vector<std::string>(argv.begin() + 1, argv.end()));
        return AppLog().Error("xStartWicket: Failed to execute '%s' with command line '%s'.", program.c_str(),
                              line.c_str());
    }
    process = handle;
    return 1;
}

// Compares only with this process's own title, exactly and with case; windows of other programs
// are not searched.
long xFindWindow(const char* title) {
    std::string own = MainWindowTitle();
    return title && !own.empty() && own == title ? 1 : 0;
}

// Bringing forward, minimising and messaging go through the window layer,
// which does not offer them: they report that nothing was done.
long xSetForegroundWindow(const char* /*title*/) { return 0; }
long xSetWindowMiniMized(const char* /*title*/) { return 0; }
long xSendMessageToApplication(const char* /*title*/, unsigned long /*message*/, long /*wParam*/, long /*lParam*/) {
    return 0;
}

// The caller owns the result and releases it with delete[]. Null means that the buffer could not
// be allocated; a directory that cannot be read, or that is longer than 4096 bytes, gives an empty
// text.
char* xGetWorkingDirectory() {
    char* buffer = new (std::nothrow) char[4097];
    if (!buffer) return nullptr;
    std::string cwd;
    if (!platform::GetCurrentDirectory(cwd) || cwd.size() >= 4097) cwd.clear();
    std::memcpy(buffer, cwd.c_str(), cwd.size() + 1);
    return buffer;
}

long xSetWorkingDirectory(const char* path) {
    if (path && platform::SetCurrentDirectory(path)) return 1;
    FileLog().Error("xSetWorkingDirectory: Unable to set the directory");
    return 0;
}

long xDoDirectoryExists(const char* path) {
    if (!path) return 0;
    return platform::CanEnterDirectory(path) ? 1 : 0;
}

// A folder answers 16, not 1, so callers should not compare the result with 1.
long xFolderExists(const char* path) {
    if (!path) return FileLog().Error("xFolderExists: No path.");
    return platform::IsDirectory(path) ? 16 : 0;
}

long xRemoveDirectory(const char* path) {
    return path && platform::RemoveDirectory(path) ? 1 : 0;
}

namespace {

// Collects folder and every folder below it, deeper ones first; links to
// folders are not followed.
void CollectFolders(const std::string& folder, std::vector<std::string>& out) {
    // A folder is entered before those below it, giving for example a, a/b, a/b/c, a/d. A folder
    // that cannot be listed stays in the list without its contents.
    out.push_back(folder);
    std::vector<std::string> names;
    if (!platform::ListDirectory(folder, names)) return;
    std::vector<std::string> subs;
    for (const std::string& name : names) {
        std::string sub = folder + "/" + name;
        platform::FileStatus st;
        if (platform::StatPath(sub, st, false) && st.directory) subs.push_back(sub);
    }
    std::sort(subs.begin(), subs.end());
    for (const std::string& sub : subs) CollectFolders(sub, out);
}

} // namespace

// Removes a tree that consists only of folders.
long xRemoveEmptyDirectory(const char* path) {
    if (!path) return 0;
    std::vector<std::string> folders;
    CollectFolders(platform::ResolvePath(path), folders);
    // Walking backwards reaches every folder after those below it: a/d, a/b/c, a/b, a. The first
    // failure ends the walk, and folders removed up to then stay removed.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        if (!platform::RemoveDirectory(*it)) {
            FileLog().Error("Remove Directory %s Failure, Reason: %d.\n", it->c_str(), platform::GetLastError());
            return 0;
        }
        FileLog().Info("Remove Directory %s\n", it->c_str());
    }
    return 1;
}

void xRemoveReadOnly(const char* path) {
    if (!path) return;
    platform::FileStatus st;
    if (!platform::StatPath(path, st)) return;
    // Adds reading and writing for the owner and keeps the other bits: 0444 becomes 0644.
    if (!platform::SetPermissions(path, st.permissions | 0600)) {
        FileLog().Error("xRemoveReadOnly: Unable to remove readonly for %s. chmod failed: %s", path,
                        GetOSErrnoString().c_str());
    }
}

// Gives execute permission to files that start like a program; others, and files that cannot be
// opened, are left alone without a message.
void xMarkProgramRunnable(const char* path) {
    if (!path) return;
    char head[4] = {};
    FILE* in = platform::OpenFile(path, "rb");
    if (!in) return;
    const size_t got = std::fread(head, 1, sizeof head, in);
    std::fclose(in);
    // The literal is split because E is a hex digit and would otherwise be read as part of the \x
    // escape. Four bytes are needed for the ELF mark, but two are enough for a script's "#!".
    const bool program =
        (got == 4 && std::memcmp(head, "\x7f" "ELF", 4) == 0) || (got >= 2 && head[0] == '#' && head[1] == '!');
    platform::FileStatus st;
    if (!program || !platform::StatPath(path, st)) return;
    // Shifting the read bits by two puts them on the execute bits, so whoever may read may also
    // run: 0644 becomes 0755, and 0640 becomes 0750.
    if (!platform::SetPermissions(path, st.permissions | ((st.permissions & 0444) >> 2))) {
        FileLog().Error("xMarkProgramRunnable: Unable to make %s runnable. chmod failed: %s", path,
                        GetOSErrnoString().c_str());
    }
}

// A null root is passed on as an empty text. On failure bytes is not changed.
bool xGetFreeDiskSpace(const char* root, unsigned long long& bytes) {
    uint64_t free = 0;
    if (!platform::FreeDiskBytes(root ? root : "", free)) return false;
    bytes = free;
    return true;
}

long xSys_SaveCurrDir() {
    std::lock_guard<std::mutex> guard(g_savedDirLock);
    std::string cwd;
    // A directory of up to 511 bytes fits with its terminator.
    if (platform::GetCurrentDirectory(cwd) && cwd.size() < sizeof g_savedDir) {
        std::memcpy(g_savedDir, cwd.c_str(), cwd.size() + 1);
        return 1;
    }
    // A directory was read but is too long for the slot, so errno is set by hand to give the log
    // line below a fitting reason.
    if (!cwd.empty()) errno = ERANGE;
    // Emptied so that a later restore cannot return to a directory from an earlier save.
    g_savedDir[0] = '\0';
    FileLog().Error("xSys_SaveCurrDir: GetCurrentDirectory failed: %s", GetOSErrnoString().c_str());
    return 0;
}

long xSys_RestoreCurrDir() {
    std::lock_guard<std::mutex> guard(g_savedDirLock);
    if (platform::SetCurrentDirectory(g_savedDir)) return 1;
    FileLog().Error("xSys_RestoreCurrDir: SetCurrentDirectory failed (%s): %s", g_savedDir,
                    GetOSErrnoString().c_str());
    return 0;
}

long xSys_SetCurrDir(const char* path) {
    if (path && platform::SetCurrentDirectory(path)) return 1;
    FileLog().Error("xSys_SetCurrDir: SetCurrentDirectory failed (%s): %s", path ? path : "",
                    GetOSErrnoString().c_str());
    return 0;
}

// There is no start menu of all users that a user may write to: both
// answer the user's applications folder.
long xGetStartMenuForAllUsers(char* buffer) { return xGetStartMenuForUser(buffer); }

// The buffer must hold 260 bytes. It is written only when the folder exists and its path fits;
// otherwise the result is 0.
long xGetStartMenuForUser(char* buffer) {
    std::string folder = UserApplicationsFolder();
    return !folder.empty() && platform::IsDirectory(folder) && CopyToBuffer(buffer, folder) ? 1 : 0;
}

void xAddDrives(CLList* list, char first, char last) {
    if (!list || last < first) return;
    // The letters only set how many entries may be added, they do not select drives: 'C' to 'E'
    // allows three mount points, whichever are listed first.
    size_t room = static_cast<size_t>(last - first) + 1;
    for (const platform::MountPoint& mp : platform::ListMountPoints()) {
        if (room-- == 0) break;
        const char* kind = mp.remote ? "Remote Disk" : mp.optical ? "Compact Disc"
                           : mp.removable ? "Removable Disk" : "Fixed Disk";
        // The label wins over the kind of disk, so an unlabelled removable disk at /media/usb
        // reads "/media/usb (Removable Disk)".
        std::string text = mp.folder + " (" + (mp.label.empty() ? std::string(kind) : mp.label) + ")";
        char* entry = NewText(text);
        if (!entry) return;
        // The list takes the raw new[] pointer; nothing here frees it. If memory runs out, the
        // entries added so far stay.
        list->InsertLast(entry);
    }
}

void xAddFolderContent(CLList* list, const char* folder, const char* pattern, int files, int folders,
                       int withPath) {
    // An empty folder name lists the current directory.
    if (!list || !folder) return;
    std::string dirName = platform::ResolvePath(*folder ? folder : ".");
    std::vector<std::string> entries;
    if (!platform::ListDirectory(dirName, entries)) return;
    entries.push_back("..");  // listed as on Windows
    std::string glob = pattern && *pattern ? pattern : "*";
    if (glob == "*.*") glob = "*";  // as on Windows, names without a point match too
    std::vector<std::string> names;
    for (const std::string& name : entries) {
        if (name[0] == '.' && name != "..") continue;  // hidden entries start with '.'
        if (!platform::MatchFileNamePattern(glob, name)) continue;
        platform::FileStatus st;
        // The parent entry counts as a folder without being looked up. An entry whose status
        // cannot be read counts as a file.
        bool isDir = name == ".." || (platform::StatPath(dirName + "/" + name, st) && st.directory);
        if (isDir ? !folders : !files) continue;
        names.push_back(name);
    }
    // Sorted by byte value, so upper case comes before lower case.
    std::sort(names.begin(), names.end());
    std::string prefix;
    if (withPath) {
        prefix = folder;
        if (prefix.empty() || (prefix.back() != '/' && prefix.back() != '\\')) prefix += '/';
    }
    for (const std::string& name : names) {
        char* entry = NewText(prefix + name);
        if (!entry) return;
        list->InsertLast(entry);
    }
}

// SHORTCUT_CHECK only looks and writes nothing. The other flags rewrite a link that points
// elsewhere, but a link that cannot be loaded is made new only with SHORTCUT_UPDATE_OR_CREATE.
eShortReturnFlags xCreteOrUpdate_ShortCut(const char* link, const char* folder, const char* file,
                                          eShortCutFlags flags) {
    std::string linkName = link ? link : "";
    std::string fileName = file ? file : "";
    platform::ShellLink current;
    if (platform::LoadShellLink(linkName, current)) {
        if (current.target.empty()) return SHORTCUT_DONE;
        // The file name may stand anywhere in the target, so "tool" is found in "/opt/app/tool".
        // An empty file name is found in every target.
        bool points = current.target.find(fileName) != std::string::npos;
        // For a check, SHORTCUT_DONE means that the link loaded but does not point at the file.
        if (flags == SHORTCUT_CHECK) return points ? SHORTCUT_POINTS_AT_FILE : SHORTCUT_DONE;
        if (points) return SHORTCUT_DONE;
    } else if (flags != SHORTCUT_UPDATE_OR_CREATE) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(platform::GetLastError()));
        FileLog().Error("Can't do Load in class IPersistFile On Shortcut %s Error(%s)", linkName.c_str(), code);
        return SHORTCUT_FAILED;
    }
    // Starts from an empty link, so nothing of the loaded one is carried over.
    platform::ShellLink value;
    value.workingFolder = platform::NormalizePath(folder ? folder : "");
    // Adds a slash only where one is missing: "/opt/app" and "tool" give "/opt/app/tool". Without
    // a folder the target is the file name alone.
    value.target = value.workingFolder.empty() || value.workingFolder.back() == '/'
                       ? value.workingFolder + platform::NormalizePath(fileName)
                       : value.workingFolder + "/" + platform::NormalizePath(fileName);
    if (!platform::SaveShellLink(linkName, value)) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(platform::GetLastError()));
        FileLog().Error("Can't do Save in class IPersistFile On Shortcut %s Error(%s)", linkName.c_str(), code);
        return SHORTCUT_FAILED;
    }
    return SHORTCUT_DONE;
}

// The level is fixed, whatever the argument.
long xGetDebugLevel(long) { return 1; }
