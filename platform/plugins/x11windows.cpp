// What the window plug-in asks of the X server itself, through Xlib. Apart
// from the rest of the plug-in, whose names Xlib's macros (None, Window)
// would spoil.
#include "platform/plugins/x11windows.h"

#include <X11/Xutil.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/plugins/x11query.h"
#include "platform/plugins/x11sdl.h"

namespace platform {
namespace detail {
namespace {

using x11::ProcessOf;
using x11::QuietErrors;
using x11::XWindowOf;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

// The window's area on the screen when it is viewable.
bool ViewableArea(Display* display, Window window, Window root, RECT& area) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return false;
    int x = 0, y = 0;
    Window child = None;
    if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child)) return false;
    area = RECT{x, y, x + attributes.width, y + attributes.height};
    return attributes.width > 0 && attributes.height > 0;
}

// The children of the window, bottom first.
std::vector<Window> ChildrenOf(Display* display, Window window) {
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<Window> list;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && children) {
        list.assign(children, children + count);
    }
    if (children) XFree(children);
    return list;
}

bool IsX11() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && SDL_strcmp(driver, "x11") == 0;
}

}  // namespace

bool X11ProcessWindowArea(unsigned long processId, RECT& area) {
    if (!IsX11()) return false;
    // A connection of its own: the question needs no window of this process.
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) return false;
    const Atom pidAtom = XInternAtom(display.get(), "_NET_WM_PID", True);
    if (pidAtom == None) return false;
    QuietErrors quiet(display.get());
    const Window root = DefaultRootWindow(display.get());
    bool found = false;
    int64_t largest = 0;
    const auto consider = [&](Window window) {
        RECT place;
        if (ProcessOf(display.get(), window, pidAtom) != processId || !ViewableArea(display.get(), window, root, place))
            return;
        const int64_t size = int64_t(place.right - place.left) * (place.bottom - place.top);
        if (size > largest) {
            largest = size;
            area = place;
            found = true;
        }
    };
    // The windows on the root, and the ones a window manager framed.
    for (const Window top : ChildrenOf(display.get(), root)) {
        consider(top);
        for (const Window framed : ChildrenOf(display.get(), top)) consider(framed);
    }
    return found;
}

bool X11SetFirstPicture(SDL_Window* window, const uint8_t* pixels, int width, int height) {
    Display* display = nullptr;
    Window xwindow = None;
    if (!pixels || width < 1 || height < 1 || !XWindowOf(window, display, xwindow)) return false;
    QuietErrors quiet(display);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, xwindow, &attributes) || !attributes.visual) return false;
    // Only the layout of the picture itself: 32 bits a pixel, red, green and
    // blue in the low three bytes (24-bit true colour).
    const Visual* visual = attributes.visual;
    if (attributes.depth != 24 || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 ||
        visual->blue_mask != 0xFF) {
        return false;
    }
    XImage* image =
        XCreateImage(display, attributes.visual, 24, ZPixmap, 0, reinterpret_cast<char*>(const_cast<uint8_t*>(pixels)),
                     static_cast<unsigned>(width), static_cast<unsigned>(height), 32, width * 4);
    if (!image) return false;
    const bool fits = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
    bool set = false;
    if (fits) {
        const Pixmap pixmap =
            XCreatePixmap(display, xwindow, static_cast<unsigned>(width), static_cast<unsigned>(height), 24);
        const GC gc = XCreateGC(display, pixmap, 0, nullptr);
        XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XFreeGC(display, gc);
        // The window keeps the pixmap while it is its background.
        XSetWindowBackgroundPixmap(display, xwindow, pixmap);
        XFreePixmap(display, pixmap);
        set = true;
    }
    // The pixels are the caller's: the image only borrowed them.
    image->data = nullptr;
    XDestroyImage(image);
    return set;
}

void X11ClearBackground(SDL_Window* window) {
    Display* display = nullptr;
    Window xwindow = None;
    if (!XWindowOf(window, display, xwindow)) return;
    QuietErrors quiet(display);
    XSetWindowBackgroundPixmap(display, xwindow, None);
}

}  // namespace detail
}  // namespace platform
