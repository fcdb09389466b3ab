// The translator tool's start and its window: the resource file, the tool
// window "Duruvi Language Tool Dialog" with its window procedure (clicks on
// the buttons become commands), its painting and its message loop.
#include <cstring>
#include <map>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/languagetool.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/gui/translator/languagetoolpanel.h"
#include "basekit/resources/resdata.h"
#include "basekit/render/bitmapmanager.h"
#include "platform/error.h"
#include "platform/gdi.h"
#include "platform/window.h"

namespace {

ZR_MODULE_LOG(Logger, "gui.languagetool")

const char kClassName[] = "NavigationDialog";
const char kTitle[] = "Duruvi Language Tool Dialog";

// The tool of each tool window, for its window procedure (main thread only).
std::map<HWND, LanguageTool*>& Tools() {
    static std::map<HWND, LanguageTool*> tools;
    return tools;
}

LanguageTool::Colour ToColour(const TRGBA& c) { return {c.red, c.green, c.blue, c.alpha}; }

} // namespace

// Does nothing unless text frames are switched on and the tool is not created yet. The resources
// come first, so a missing file opens no window; after a failure m_created is still unset and a
// later call tries again.
void LanguageTool::Create() {
    if (!m_showTextFrames || m_created) return;
    if (!LoadResources()) return;
    if (!CreateToolWindow()) return;
    platform::ShowWindow(m_window, platform::SW_SHOW);
    m_created = 1;
    PaintToolWindow();
    // Subscribed last, so a failed start leaves no subscription behind.
    m_hookup = std::make_unique<msgcoord::SubscriptionHookup<LanguageTool>>(this);
    m_hookup->Subscribe(kScreenshotsMessage, &LanguageTool::OnScreenshots);
}

// Fails only when the file cannot be loaded. A missing chunk or item is accepted: the highlight
// colour then keeps its value and the frame colours get a default.
bool LanguageTool::LoadResources() {
    CResData resources;
    if (!resources.Load(kResourceFile)) {
        return Logger().Error("LanguageTool: could not load %s; the tool stays closed.", kResourceFile) != 0;
    }
    m_frameColours.clear();
    if (resources.EnterDataChunk()) {
        TRGBA colour;
        if (resources.FindItem("HighlightColor") && resources.GetColor(0, &colour)) {
            m_highlightColour = ToColour(colour);
        }
        if (resources.FindSubChunk("FrameColors") && resources.EnterChunk()) {
            for (long more = resources.FirstItem(); more; more = resources.NextItem(0)) {
                // The colours are repeated items with the keyword "c"; their order in the file is
                // the order in which DrawBoundingRect hands them to fonts.
                if (resources.IsComment() || std::strcmp(resources.GetKeyword(), "c") != 0) continue;
                if (resources.GetColor(0, &colour)) m_frameColours.push_back(ToColour(colour));
            }
        }
    }
    // Opaque white stands in, so the list has at least one colour after a successful load.
    if (m_frameColours.empty()) m_frameColours.push_back({255, 255, 255, 255});
    return true;
}

bool LanguageTool::CreateToolWindow() {
    platform::WindowClass windowClass;
    windowClass.proc = &LanguageTool::WindowProc;
    windowClass.instance = ThisInstance;
    windowClass.name = kClassName;
    // A second tool of the process finds the class registered already.
    platform::RegisterWindowClass(windowClass);
    m_window = platform::CreateWindowEx(0, kClassName, kTitle, platform::WS_BORDER, 0, 0, kWindowWidth,
                                        kWindowHeight, nullptr, ThisInstance);
    if (!m_window) {
        Logger().Error("LanguageTool: could not create the tool window (error %d).", platform::GetLastError());
        return false;
    }
    // WindowProc finds its tool through this entry; a message handled before it exists gets the
    // default treatment.
    Tools()[m_window] = this;
    return true;
}

// The entry goes before the window does, so messages sent during the destruction no longer reach
// this tool. A second call finds no window and returns.
void LanguageTool::DestroyToolWindow() {
    if (!m_window) return;
    Tools().erase(m_window);
    platform::DestroyWindow(m_window);
    m_window = nullptr;
    m_created = 0;
}

// Empties the window's queue without waiting for new messages. m_window is tested before each
// peek, so the loop ends if a handled message destroyed the window.
void LanguageTool::ProcessMessages() {
    if (!m_created) return;
    platform::MSG message;
    while (m_window && platform::PeekMessage(&message, m_window, 0, 0, platform::PM_REMOVE)) {
        platform::TranslateMessage(&message);
        platform::DispatchMessage(&message);
    }
}

// Marks the whole window as stale and has it painted at once instead of when the queue is next
// processed. The background need not be erased, because DrawPanel fills the whole picture.
void LanguageTool::PaintToolWindow() {
    if (!m_window) return;
    platform::InvalidateRect(m_window, nullptr, false);
    platform::UpdateWindow(m_window);
}

// Mouse messages go to the tool and then on to the default procedure as well; a paint message is
// finished here with 0.
LRESULT LanguageTool::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto it = Tools().find(window);
    LanguageTool* tool = it != Tools().end() ? it->second : nullptr;
    if (tool) {
        // The position is packed as two signed 16-bit halves, x in the low one: 0x00280064 gives x
        // 100 and y 40. The casts keep the sign, so 0xFFFF becomes -1 and not 65535.
        const int x = static_cast<int16_t>(lParam & 0xFFFF), y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
        switch (message) {
        case platform::WM_LBUTTONDOWN:
        case platform::WM_LBUTTONUP:
            tool->OnMouse(message, x, y);
            break;
        case platform::WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = platform::BeginPaint(window, &paint);
            Bitmap* picture = BitmapManager::Instance().Create(kWindowWidth, kWindowHeight);
            if (dc && picture) {
                // While this is set, DrawBoundingRect and CheckTextFieldIntersect return at once,
                // so the tool's own captions get no frames or highlight.
                tool->m_ownDrawing = 1;
                languagetool::DrawPanel(*tool, picture);
                tool->m_ownDrawing = 0;
                BITMAPINFO info{};
                info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
                info.bmiHeader.biWidth = kWindowWidth;
                // A negative height makes the rows run from the top down, as they do in the
                // picture.
                info.bmiHeader.biHeight = -kWindowHeight;
                info.bmiHeader.biPlanes = 1;
                info.bmiHeader.biBitCount = 32;
                info.bmiHeader.biCompression = platform::BI_RGB;
                HDC memory = platform::CreateCompatibleDC(dc);
                void* bits = nullptr;
                HBITMAP dib = platform::CreateDIBSection(memory, &info, platform::DIB_RGB_COLORS, &bits);
                if (memory && dib && bits) {
                    // At 32 bits a pixel the rows have no padding, so one copy moves the whole
                    // picture.
                    std::memcpy(bits, picture->GetImage(), static_cast<size_t>(kWindowWidth) * kWindowHeight * 4);
                    HGDIOBJ previous = platform::SelectObject(memory, dib);
                    platform::BitBlt(dc, 0, 0, kWindowWidth, kWindowHeight, memory, 0, 0, platform::SRCCOPY);
                    // The section must be selected out of the memory context before it is deleted.
                    platform::SelectObject(memory, previous);
                }
                if (dib) platform::DeleteObject(dib);
                if (memory) platform::DeleteDC(memory);
            }
            BitmapManager::Instance().Destroy(picture);
            // Pairs with BeginPaint even when nothing could be drawn; otherwise the window would
            // go on asking to be painted.
            platform::EndPaint(window, &paint);
            return 0;
        }
        default:
            break;
        }
    }
    return platform::DefWindowProc(window, message, wParam, lParam);
}

void LanguageTool::OnMouse(UINT message, int x, int y) {
    const int button = languagetool::ButtonAt(x, y);
    if (message == platform::WM_LBUTTONDOWN) {
        m_pressedButton = button;
        return;
    }
    // A click is a press and a release on the same button.
    const int pressed = m_pressedButton;
    // Forgotten on each release, so a release without a new press runs no command. The test for
    // button >= 0 covers a press and a release that both missed the buttons, where -1 equals -1.
    m_pressedButton = -1;
    if (button >= 0 && button == pressed) OnCommand(languagetool::kToolButtons[button].command);
}
