#pragma once
// The translator's screenshot tool, one per process, held in the process
// globals. The text and GUI code call it only through glb->languageTool.
// With the debug option "showtextframes" = "yes" the window manager's
// Create opens a small tool window beside the program: frames around every
// drawn text (one colour or a colour per font, one or two pixels), a
// highlight around the text fields under the pointer, and screenshots of
// every open window with an HTML index page. Without the option no window
// exists and every per-frame call returns at once.
//
// This file and languagetool.cpp hold the state; the operations that
// draw, capture and read resources are the GUI's (basekit/gui/translator/:
// languagetoolframes.cpp, languagetoolwindow.cpp, languagetoolpanel.cpp,
// languagetoolshots.cpp).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/wintypes.h"
#include "basekit/export.h"

class Bitmap;
class CFont;
class CWindowBase;

namespace msgcoord {
class Message;
template <class T>
class SubscriptionHookup;
} // namespace msgcoord

class BASEKIT_API LanguageTool {
public:
    // The commands of the tool window's buttons.
    enum Command : int {
        CMD_SCREENSHOTS = 0,
        CMD_CHANGE_FRAME_COLOR = 1,
        CMD_SHOW_FRAMES = 2,
        CMD_FONT_VARIABLE_COLOR = 4,
        CMD_BOLD_FRAMES = 6,
    };

    // A colour as red, green, blue and alpha bytes.
    struct Colour {
        uint8_t red = 0;
        uint8_t green = 0;
        uint8_t blue = 0;
        uint8_t alpha = 0;
        bool operator==(const Colour& o) const {
            return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
        }
    };
    // A text field on the screen.
    struct Area {
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
    };

    // The message that asks for screenshots, from anyone.
    static constexpr const char* kScreenshotsMessage = "LanguageTool.Screenshots";
    // The tool window's place and size, and its resource file.
    static constexpr int kWindowWidth = 220;
    static constexpr int kWindowHeight = 160;
    static constexpr const char* kResourceFile = "xrs/languagetool.xrs";

    LanguageTool();
    virtual ~LanguageTool();
    LanguageTool(const LanguageTool&) = delete;
    LanguageTool& operator=(const LanguageTool&) = delete;

    // "showtextframes" (any case) takes "yes" (any case) as on; true when
    // the name is the tool's.
    bool ParseDebugOptions(const char* name, const char* value);
    // True while the option is on, whether or not the window could be made:
    // texts are then laid out anew every time they are drawn.
    bool IsDialogShow() const { return m_showTextFrames != 0; }

    // Once, when the window manager starts: reads the tool's resources and
    // opens the tool window (only with the option).
    void Create();

    // The window manager's draw pass calls, in this order: ProcessMessages,
    // SaveToScreenToFile with its windows, RedrawScreen; then per window,
    // from the last to the first, ClearTextFrames, the window's drawing
    // (during which the text code calls CheckTextFieldIntersect and
    // DrawBoundingRect) and DrawHighlight when RedrawScreen answered true.
    void ProcessMessages();
    void SaveToScreenToFile(const std::vector<CWindowBase*>& windows);
    bool RedrawScreen();
    void ClearTextFrames();
    void CheckTextFieldIntersect(long x, long y, long width, long height);
    void DrawBoundingRect(Bitmap* bitmap, short width, short height, CFont* font);
    void DrawHighlight();

    // A button of the tool window was clicked (also what its window
    // procedure calls).
    void OnCommand(int command);

    // State, as the tool window shows it.
    bool IsCreated() const { return m_created != 0; }
    HWND GetWindow() const { return m_window; }
    bool AreScreenshotsRequested() const { return m_screenshotsRequested != 0; }
    bool ShowsFrames() const { return m_showFrames != 0; }
    bool HasFontVariableColours() const { return m_fontVariableColours != 0; }
    int GetFrameThickness() const { return m_frameThickness; }
    const Colour& GetFrameColour() const { return m_frameColour; }
    const Colour& GetHighlightColour() const { return m_highlightColour; }
    const std::vector<Colour>& GetFrameColours() const { return m_frameColours; }
    const std::vector<Area>& GetHighlightAreas() const { return m_highlightAreas; }

    // The colours that "Change frame color" steps through.
    static const std::vector<Colour>& FrameColourChoices();

private:
    bool Active() const { return m_created && m_showFrames; }
    void OnScreenshots(const msgcoord::Message& message);
    // Reads the resource file; false when it cannot be loaded.
    bool LoadResources();
    // Makes the tool window; false when it cannot be made.
    bool CreateToolWindow();
    void DestroyToolWindow();
    // Draws the buttons into the window's picture and shows it.
    void PaintToolWindow();
    // The renderer's clip region unlocked and cleared, the screen
    // invalidated: everything is drawn again.
    static void ForceFullRepaint();
    // The pointer's position from the mouse device; false without one.
    static bool MousePosition(long& x, long& y);

    // Left clicks on the buttons become commands; painting shows the
    // buttons. Every message then goes on to the default handling.
    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnMouse(UINT message, int x, int y);

    HWND m_window = nullptr;
    uint8_t m_created = 0;
    uint8_t m_screenshotsRequested = 0;
    std::vector<Area> m_highlightAreas;
    std::vector<const CFont*> m_seenFonts;
    std::vector<Colour> m_frameColours;
    Colour m_highlightColour{255, 0, 0, 255};
    int32_t m_frameThickness = 1;
    int32_t m_fontVariableColours = 0;
    int32_t m_showTextFrames = 0;
    Colour m_frameColour{255, 255, 255, 255};
    int32_t m_showFrames = 0;
    std::unique_ptr<msgcoord::SubscriptionHookup<LanguageTool>> m_hookup;

    // The pointer position of the previous RedrawScreen, and the button
    // under a held left button (-1: none).
    long m_lastMouseX = -1;
    long m_lastMouseY = -1;
    int m_pressedButton = -1;
    // Set while the tool draws its own captions: they pass by its hooks.
    uint8_t m_ownDrawing = 0;
};
