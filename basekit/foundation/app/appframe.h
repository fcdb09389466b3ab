#pragma once
// The application frame: the program's main window and its message pump.
// The program creates the process globals and its thread's record, calls
// InitClientGUI (or xInit) once, then xHandler once per pass of its main
// loop, and xExit at the end. Everything here runs on the main thread.
#include <cstdint>

#include "basekit/foundation/messaging/winmsg.h"  // the handlers of the main window
#include "platform/wintypes.h"

// Device objects and, with createWindow, a 1 by 1 main window; 1 when the
// screen object exists.
long xInit(int argc, char** argv, bool createWindow);
// Device objects, main window and renderer at the given size.
bool InitClientGUI(int width, int height);
// One frame; the exit code of a quit message, else 0.
long xHandler();
void xExit();

void SetMinimumFrameTime(long ms);
// The wait callback (null clears it): with a nonzero wait mode it waits the
// rest of the frame itself, otherwise it is called with 0 to poll.
void SetWaitTimeOrSocketsCallback(void (*callback)(uint32_t ms));
void xSetXHandlerWaitMode(long mode);
// The next frame sleeps no longer than ms (negative: 20).
void xSetXHandlerMaxWaitTime(long ms);
void xSleep(unsigned long ms);

void xSetUserWantToQuit(unsigned char value);
long xDoUserWantToQuit();
void xEnableUserWantToQuit(unsigned char value);
unsigned char xIsEnableUserWantToQuit();

void xShowSystemWindow();
void ShowScreenWindow();
