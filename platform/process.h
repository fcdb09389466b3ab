#pragma once
// Processes: started with posix_spawn and an argument vector (never
// through a shell), watched and stopped through the handle the start gave,
// the process priority, and the desktop's opener for web addresses.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dynlib.h"  // ProgramFolder
#include "platform/file.h"
#include "platform/export.h"

namespace platform {

// The id of this process.
PLATFORM_API unsigned long CurrentProcessId();

// A variable that the processes started from now on find in their
// environment besides this process's own (which stays as it is); an empty
// value takes it back. Names with '=' or NUL are refused.
PLATFORM_API bool SetStartedProcessVariable(const std::string& name, const std::string& value);
// The value of a variable of this process's environment; false when it has
// none.
PLATFORM_API bool GetEnvironmentVariable(const std::string& name, std::string& value);

// A pipe that already holds all of content, for a child to read (hand
// readEnd's descriptor to StartProcess); the write end is closed. false when
// the pipe cannot be made or cannot hold the content at once.
PLATFORM_API bool MakeFilledPipe(const std::string& content, File& readEnd);

// The program a Windows program name stands for: "x.exe" is the program
// "x" (a bare name in the program folder, a path as given); separators may
// be '\' or '/'. Other names stay as they are.
PLATFORM_API std::string MapProgramName(const std::string& file);

// Starts path with the argument vector (argv[0] included); with passFd >= 0
// that descriptor is handed to the child as descriptor childFd and nothing
// else is inherited beyond the standard three. A path without a separator
// is searched on PATH. The handle is the child's process id. False with the
// last error set when the program cannot be started.
PLATFORM_API bool StartProcess(const std::string& path, const std::vector<std::string>& argv, unsigned long& handle,
                  int passFd = -1, int childFd = -1);
// A descriptor of ours handed to the child as its descriptor childFd (0 to 2
// replace a standard one).
struct PLATFORM_API HandOver {
    int fd = -1;
    int childFd = -1;
};
// The same with several descriptors: each is handed over, and the child
// inherits nothing else beyond the standard three. False (EBADF) for a
// descriptor or a child number below 0.
PLATFORM_API bool StartProcess(const std::string& path, const std::vector<std::string>& argv, unsigned long& handle,
                               const std::vector<HandOver>& handOver);
// The same, the child leading a process group of its own: what it starts
// in turn (the real program behind a wrapper script that does not exec it)
// stays in the group, where EndProcessGroup reaches it.
PLATFORM_API bool StartProcessGroup(const std::string& path, const std::vector<std::string>& argv,
                                    unsigned long& handle, const std::vector<HandOver>& handOver);
// Ends every process of the group that a process started with
// StartProcessGroup leads (SIGKILL), waits up to timeoutMs until the
// leader has ended and no other member runs, and collects the leader then.
// Until then the leader is never collected, even once it has ended (the
// calls below report its end): its zombie keeps the group's number from
// being given to another group. False when a member still runs at the end
// (ETIMEDOUT; a later call signals the group again), or (ESRCH) for a
// handle that was not started here as a group's leader. A leader that
// something else collected (a wait for any child) is never signalled, as
// its number may name another group by now: false (ECHILD) while
// processes of that group run.
PLATFORM_API bool EndProcessGroup(unsigned long handle, uint32_t timeoutMs);

// Runs path with the argument vector (argv[0] included) in place of this
// process, as StartProcess would start it (the standard three descriptors
// only, default signal handling, an empty mask, PATH searched for a bare
// name): returns only when it cannot (false, last error set), and this
// process then goes on as it was.
PLATFORM_API bool ReplaceProcess(const std::string& path, const std::vector<std::string>& argv);

// Whether a process started here still runs. A process that has ended is
// reaped here (a group's leader by EndProcessGroup) and remembered, so its
// id is never mistaken for a later process that reuses it. False with the last error set for a handle that
// was not started here.
PLATFORM_API bool IsProcessAlive(unsigned long handle, bool& alive);
// How a process started here stands: still running, or ended with an exit
// status (0..255) or by a signal. Same handles and errors as IsProcessAlive.
struct PLATFORM_API ProcessStatus {
    bool ended = false;
    int exitCode = 0;  // when it ended without a signal
    int signal = 0;    // the signal that ended it; 0 when it exited
};
PLATFORM_API bool GetProcessStatus(unsigned long handle, ProcessStatus& status);
// Ends a process started here (SIGKILL). A process that has already ended
// is left alone and counts as success. False for a handle that was not
// started here.
PLATFORM_API bool KillProcess(unsigned long handle);

// Waits up to timeoutMs for a process started here to end (after
// KillProcess it soon does) and reaps it. False when it still runs then, or
// for a handle that was not started here.
PLATFORM_API bool WaitForProcessEnd(unsigned long handle, uint32_t timeoutMs);

// Removes the file once the process started here has ended and at least
// notBeforeMs have passed since this call: when a call of this layer next
// finds both (asking about it, or starting or opening anything). False
// (ESRCH) for a handle that was not started here.
PLATFORM_API bool RemoveFileWhenEnded(unsigned long handle, const std::string& path, uint32_t notBeforeMs = 0);

// Opens an http or https address, a "mailto:" address, or a file inside
// the program folder, with the desktop's opener ("xdg-open" found on PATH,
// one argument). False (last error EACCES) for anything else.
PLATFORM_API bool OpenWithDesktop(const std::string& target);
// The same, with the opener kept as a process started here: handle is its
// id, for IsProcessAlive and GetProcessStatus, which reap it once it has
// ended (the desktop's opener ends with a non-zero code when nothing could
// show the target). The caller asks until it has ended.
PLATFORM_API bool OpenWithDesktop(const std::string& target, unsigned long& handle);
// Whether target is an http or https address, a "mailto:" address, or names
// a file inside the program folder; a file comes back as its absolute path
// in resolved.
PLATFORM_API bool IsOpenableTarget(const std::string& target, std::string& resolved);
// "mailto:" followed by at least one character, none of them a control
// character or a blank.
PLATFORM_API bool IsMailAddress(const std::string& target);

// Windows priority classes. The class is remembered and applied to the
// nice value of every thread as far as the process is allowed to.
enum class PriorityClass { Idle, Normal, High, Realtime };
PLATFORM_API bool SetPriorityClass(PriorityClass priority);
PLATFORM_API PriorityClass GetPriorityClass();

} // namespace platform
