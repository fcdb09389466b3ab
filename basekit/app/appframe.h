#pragma once
// The application frame: the program's main window and its message pump.
// The program creates the process globals and its thread's record, calls
// InitClientGUI (or xInit) once, then xHandler once per pass of its main
// loop, and xExit at the end. Everything here runs on the main thread.
#include <cstdint>

#include "basekit/foundation/messaging/winmsg.h"  // the handlers of the main window
#include "platform/wintypes.h"
#include "basekit/export.h"

class CResData;

// Device objects and, with createWindow, a 1 by 1 main window; 1 when the
// screen object exists.
BASEKIT_API long xInit(int argc, char** argv, bool createWindow);
// Device objects, main window and renderer at the given size.
BASEKIT_API bool InitClientGUI(int width, int height);
// One frame; the exit code of a quit message, else 0.
BASEKIT_API long xHandler();
BASEKIT_API void xExit();

BASEKIT_API void SetMinimumFrameTime(long ms);
// The wait callback (null clears it): with a nonzero wait mode it waits the
// rest of the frame itself, otherwise it is called with 0 to poll.
BASEKIT_API void SetWaitTimeOrSocketsCallback(void (*callback)(uint32_t ms));
BASEKIT_API void xSetXHandlerWaitMode(long mode);
// The next frame sleeps no longer than ms (negative: 20).
BASEKIT_API void xSetXHandlerMaxWaitTime(long ms);
BASEKIT_API void xSleep(unsigned long ms);

BASEKIT_API void xSetUserWantToQuit(unsigned char value);
BASEKIT_API long xDoUserWantToQuit();
BASEKIT_API void xEnableUserWantToQuit(unsigned char value);
BASEKIT_API unsigned char xIsEnableUserWantToQuit();

// What hangs off the process globals: xCreateGlobals makes the window
// manager; xFreeGlobals frees it, the message registrations, this thread's
// lists and pools and the program's own file name.
BASEKIT_API int xCreateGlobals();
BASEKIT_API void xFreeGlobals();

// The screen window's look from the data chunk of the kit's common main
// resource file: a title bar with "WINDOW_TITLEBAR", a frame with
// "WINDOW_FRAME", full screen unless "WINDOW_NO_FULLSCREEN". The given
// values stand where the chunk cannot be entered; a debug screen is never
// full screen.
BASEKIT_API void SetScreenWindowPropertiesFrom(CResData& main, bool titleBar, bool frame, bool fullScreen);

BASEKIT_API void xShowSystemWindow();
BASEKIT_API void ShowScreenWindow();

// The programs started from now on learn where the main window stands (as
// the screen shows it, else where it was made), so that a window of theirs
// can stand over it (the updater's sign over the installer's or the lobby's
// window); nothing without a main window.
BASEKIT_API void xPassWindowPlaceToStartedPrograms();
