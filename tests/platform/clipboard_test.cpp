// The clipboard's text: in memory without a screen, SDL's with the SDL
// window backend (its dummy video driver keeps a clipboard of its own).
#include "platform/clipboard.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/error.h"
#include "platform/window.h"

namespace {

using namespace platform;

// The clipboard belongs to the process, so whatever another test left in it would show here; the
// test clears it before the first read and again at the end.
TEST(ClipboardTest, MemoryClipboardHoldsTextUpToTheLimit) {
    SetWindowBackend(WindowBackend::Memory);
    ClearClipboard();
    // Starts non-empty so that the check for "" below proves a failed read empties the output.
    std::string text = "left over";
    EXPECT_FALSE(GetClipboardText(text));
    EXPECT_EQ(GetLastError(), ENOENT);
    EXPECT_EQ(text, "");

    ASSERT_TRUE(SetClipboardText(""));  // empty text is still text
    EXPECT_TRUE(GetClipboardText(text));
    EXPECT_EQ(text, "");

    const std::string full(kMaxClipboardText, 'x');
    ASSERT_TRUE(SetClipboardText(full));
    EXPECT_TRUE(GetClipboardText(text));
    EXPECT_EQ(text.size(), kMaxClipboardText);

    // One byte over the limit is still accepted by the write; it is the read that refuses it, with
    // E2BIG and an emptied output.
    ASSERT_TRUE(SetClipboardText(full + "y"));
    EXPECT_FALSE(GetClipboardText(text));
    EXPECT_EQ(GetLastError(), E2BIG);
    EXPECT_EQ(text, "");
    ClearClipboard();
}

TEST(ClipboardTest, SdlBackendUsesTheScreensClipboard) {
    // SDL looks at this variable when its video starts, so it has to be set before the window is
    // created.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SetWindowBackend(WindowBackend::Sdl);
    WindowClass wc;
    wc.name = "ClipboardTest";
    wc.proc = &DefWindowProc;
    ATOM atom = RegisterWindowClass(wc);
    HWND window = CreateWindowEx(0, "ClipboardTest", "clipboard", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr);
    ASSERT_NE(window, nullptr) << "SDL's dummy video driver did not start";
    ASSERT_EQ(GetWindowBackend(), WindowBackend::Sdl);

    ClearClipboard();
    ASSERT_TRUE(SetClipboardText("from us \xE2\x82\xAC"));
    // SDL hands out an allocated copy that has to go back through SDL_free. The three bytes E2 82
    // AC are one UTF-8 character and must arrive unchanged.
    char* seen = SDL_GetClipboardText();
    EXPECT_STREQ(seen, "from us \xE2\x82\xAC");
    SDL_free(seen);

    ASSERT_EQ(SDL_SetClipboardText("from the screen"), 0);
    std::string text;
    EXPECT_TRUE(GetClipboardText(text));
    EXPECT_EQ(text, "from the screen");

    // Put there through SDL directly, as another program would, so the limit has to hold for text
    // that did not pass through SetClipboardText.
    ASSERT_EQ(SDL_SetClipboardText(std::string(kMaxClipboardText + 1, 'z').c_str()), 0);
    EXPECT_FALSE(GetClipboardText(text));
    EXPECT_EQ(GetLastError(), E2BIG);

    DestroyWindow(window);
    UnregisterWindowClass(atom, nullptr);
    SetWindowBackend(WindowBackend::Memory);
    unsetenv("SDL_VIDEODRIVER");
    // Without the screen the memory clipboard answers again.
    EXPECT_FALSE(GetClipboardText(text));
    EXPECT_EQ(GetLastError(), ENOENT);
}

} // namespace
