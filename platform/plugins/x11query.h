#pragma once
// Small questions to an X server through Xlib, shared by the window
// plug-in and the display tests: errors of requests about windows that went
// meanwhile kept quiet, and the process a window names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform {
namespace x11 {

// While it lives, errors (a window that went while it was asked about) are
// not reported: the request only finds nothing; Xlib's own handler would end
// the process. The handler before it is back afterwards.
class QuietErrors {
public:
    explicit QuietErrors(Display* display) : display_(display), previous_(XSetErrorHandler(&Ignore)) {}
    ~QuietErrors() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    static int Ignore(Display*, XErrorEvent*) { return 0; }

    Display* display_;
    int (*previous_)(Display*, XErrorEvent*);
};

// The process that the window names (its _NET_WM_PID), or 0.
inline unsigned long ProcessOf(Display* display, Window window, Atom pidAtom) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    unsigned long process = 0;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &left, &data) ==
            Success &&
        type == XA_CARDINAL && format == 32 && count == 1 && data) {
        process = *reinterpret_cast<unsigned long*>(data);
    }
    if (data) XFree(data);
    return process;
}

}  // namespace x11
}  // namespace platform
