/*
 * Watches an X display through its own connection and copies parts of the screen into pictures.
 * Open subscribes to the windows that appear under the root; AwaitMapOf then works through the
 * queued events until one belongs to the wanted process. Both it and Grab read from the root
 * window, so a picture holds what the screen shows there, including other windows lying on top.
 * Without a successful Open they return false.
 */
#include "tests/support/xscreen.h"

#include <poll.h>

#include <X11/Xutil.h>

#include <chrono>
#include <cstdint>
#include <cstring>

#include "platform/plugins/x11query.h"

namespace testenv {

// Defined here so that the header needs no Xlib; root and pid mean something only once display is
// set.
struct XScreen::State {
    Display* display = nullptr;
    Window root = 0;
    Atom pid = 0;
};

namespace {

using platform::x11::ProcessOf;
using platform::x11::QuietErrors;

// The part (x, y, width, height) of the root window as a picture.
bool GrabPart(Display* display, Window root, int x, int y, int width, int height, Picture& picture) {
    XImage* image =
        XGetImage(display, root, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return false;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    // 24-bit true colour as 32-bit pixels, the picture's own layout: row by
    // row; any other layout pixel by pixel.
    const bool same = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000 &&
                      image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
    for (int row = 0; row < height; ++row) {
        uint8_t* out = &picture.pixels[static_cast<size_t>(row) * width * 4];
        // The image's rows may be padded, so the source steps by bytes_per_line and the target by
        // width * 4.
        if (same) std::memcpy(out, image->data + static_cast<size_t>(row) * image->bytes_per_line, width * 4u);
        for (int column = 0; column < width; ++column) {
            const uint32_t colour =
                same ? picture.At(column, row) : static_cast<uint32_t>(XGetPixel(image, column, row));
            // The top byte of a 24-bit pixel carries no colour, so every pixel is made opaque:
            // 0x00123456 becomes 0xFF123456.
            picture.Set(column, row, 0xFF000000u | (colour & 0xFFFFFF));
        }
    }
    XDestroyImage(image);
    return true;
}

}  // namespace

XScreen::XScreen() : state_(std::make_unique<State>()) {}

XScreen::~XScreen() {
    if (state_->display) XCloseDisplay(state_->display);
}

bool XScreen::Open(const std::string& display) {
    // A second call keeps the first connection, whatever display it names.
    if (state_->display) return true;
    state_->display = XOpenDisplay(display.c_str());
    if (!state_->display) return false;
    state_->root = DefaultRootWindow(state_->display);
    state_->pid = XInternAtom(state_->display, "_NET_WM_PID", False);
    XSelectInput(state_->display, state_->root, SubstructureNotifyMask);
    // The round trip makes sure the server has taken the selection before Open returns, so no
    // later map is missed; False keeps events already queued.
    XSync(state_->display, False);
    return true;
}

bool XScreen::AwaitMapOf(pid_t pid, int ms, Picture& picture) {
    Display* display = state_->display;
    if (!display) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        // XNextEvent would block with nothing queued, so the socket is polled in steps of 20 ms
        // and the deadline is checked in between.
        if (!XPending(display)) {
            pollfd ready{ConnectionNumber(display), POLLIN, 0};
            poll(&ready, 1, 20);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != MapNotify) continue;
        // The window can be gone again before the requests below reach the server, and Xlib's
        // default error handler would end the process.
        QuietErrors quiet(display);
        const Window window = event.xmap.window;
        if (ProcessOf(display, window, state_->pid) != static_cast<unsigned long>(pid)) continue;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes)) continue;
        int x = 0, y = 0;
        Window child = 0;
        // The window's own x and y count from its parent, so its origin is translated to root
        // coordinates for the grab.
        XTranslateCoordinates(display, window, state_->root, 0, 0, &x, &y, &child);
        return GrabPart(display, state_->root, x, y, attributes.width, attributes.height, picture);
    }
    return false;
}

bool XScreen::Grab(int x, int y, int width, int height, Picture& picture) {
    Display* display = state_->display;
    if (!display) return false;
    QuietErrors quiet(display);
    return GrabPart(display, state_->root, x, y, width, height, picture);
}

}  // namespace testenv
