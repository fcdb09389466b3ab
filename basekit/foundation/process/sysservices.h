#pragma once
// The foundation's functions over the operating system: processes and
// their priority, web pages and the companion web window, windows found by
// title, folders, drives, free space and shell links. Each reports success
// through its result and logs its failures.
#include <string>

#include "basekit/export.h"

class CLList;

// Processes. A process handle is the id of a process started here.
// 0 on success (the handle in process), -1 on failure. "x.exe" is the
// program "x" of the program folder; the parameters are split by the
// Windows command-line rules and passed as arguments, never to a shell.
// http and https addresses, "mailto:" addresses and documents inside the
// program folder open with the desktop's opener (process 0 then).
BASEKIT_API long xExecuteFile(const char* file, const char* parameters, unsigned long& process);
BASEKIT_API long xExecuteFileW(const char* file, const char* parameters, unsigned long& process);
BASEKIT_API long xKillProcess(unsigned long process);
// alive = 1 while the process runs; 1 when the check worked, 0 otherwise.
BASEKIT_API long xIsProcessAlive(unsigned long process, int& alive);
[[noreturn]] BASEKIT_API void xExitProcessHard();

// Priority levels: low 25, normal 50, high 65, highest 90.
constexpr unsigned long PRIORITY_LOW = 25;
constexpr unsigned long PRIORITY_NORMAL = 50;
constexpr unsigned long PRIORITY_HIGH = 65;
constexpr unsigned long PRIORITY_HIGHEST = 90;
BASEKIT_API long xSetPriority(long level);
BASEKIT_API long xGetPriority(long& level);
BASEKIT_API long xIncPriority(long n);
BASEKIT_API long xDecPriority(long n);

// Opens an http or https address, or a file inside the program folder
// (".\" names a file below the current folder), in the user's browser.
BASEKIT_API long xShowURL(const std::string& url);
// The same, with the browser's opener in process (0 when none was started)
// for xIsProcessAlive and platform::GetProcessStatus, which collect it once
// it has ended; it ends with a non-zero code when nothing could show the
// page. The caller asks until it has ended.
BASEKIT_API long xShowURL(const std::string& url, unsigned long& process);
// Starts the companion web window "browser.exe" of the program folder. The
// chat token reaches it through an inherited pipe (descriptor 3, named by
// "/CHATTOKENFD 3"), never on its command line. Without that program the
// page opens in the external web window (platform/browser/externalwindow.h),
// without the chat.
BASEKIT_API int xStartWicket(const std::string& url, bool isOpened, const std::string& config, const std::string& title,
                 unsigned long& process, const std::string& chatConfig, const std::string& messageServer,
                 unsigned long messageServerPort, const std::string& chatUserName, const std::string& partnerId,
                 const std::string& token, const std::string& gameSystemUid, const std::string& gameClientUid);

// Windows found by title or class name. Only this process's own windows
// can be found; windows of other programs are never found.
BASEKIT_API long xFindWindow(const char* title);
BASEKIT_API long xSetForegroundWindow(const char* title);
BASEKIT_API long xSetWindowMiniMized(const char* title);
BASEKIT_API long xSendMessageToApplication(const char* title, unsigned long message, long wParam, long lParam);

// Folders and files.
BASEKIT_API char* xGetWorkingDirectory();  // new[] of 4097 characters; the caller frees it
BASEKIT_API long xSetWorkingDirectory(const char* path);
BASEKIT_API long xDoDirectoryExists(const char* path);
BASEKIT_API long xFolderExists(const char* path);  // 16 (the folder bit) for a folder, else 0
BASEKIT_API long xRemoveDirectory(const char* path);
BASEKIT_API long xRemoveEmptyDirectory(const char* path);
BASEKIT_API void xRemoveReadOnly(const char* path);
// A program or script written from a release (its first bytes the ELF
// magic or "#!") gets the executable bits wherever it can be read: this
// system knows a program by its mode, not by its name. Other files stay as
// they are.
BASEKIT_API void xMarkProgramRunnable(const char* path);
BASEKIT_API bool xGetFreeDiskSpace(const char* root, unsigned long long& bytes);
BASEKIT_API long xSys_SaveCurrDir();
BASEKIT_API long xSys_RestoreCurrDir();
BASEKIT_API long xSys_SetCurrDir(const char* path);
// The start-menu folder (of all users or the current user); buffer holds
// at least 260 characters. 1, or 0 when the folder is missing.
BASEKIT_API long xGetStartMenuForAllUsers(char* buffer);
BASEKIT_API long xGetStartMenuForUser(char* buffer);
// Drives are mount points: "%s (%s)" with the mount folder and the volume
// name or kind, for at most last - first + 1 mount points. The strings are
// new[] arrays owned by the caller.
BASEKIT_API void xAddDrives(CLList* list, char first, char last);
// Names of a folder's entries that match the pattern (Windows wildcards,
// any case), in name order; hidden entries are left out. The strings are
// new[] arrays owned by the caller.
BASEKIT_API void xAddFolderContent(CLList* list, const char* folder, const char* pattern, int files, int folders,
                       int withPath);

// Shell links (desktop entries).
enum eShortCutFlags { SHORTCUT_CHECK = 0, SHORTCUT_UPDATE = 1, SHORTCUT_UPDATE_OR_CREATE = 2 };
enum eShortReturnFlags { SHORTCUT_FAILED = 0, SHORTCUT_DONE = 1, SHORTCUT_POINTS_AT_FILE = 2 };
BASEKIT_API eShortReturnFlags xCreteOrUpdate_ShortCut(const char* link, const char* folder, const char* file,
                                          eShortCutFlags flags);

BASEKIT_API long xGetDebugLevel(long);
