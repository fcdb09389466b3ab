// The translator tool window's picture and its buttons' places.
#include "basekit/gui/translator/languagetoolpanel.h"

#include "basekit/fontsystem/font.h"
#include "basekit/fontsystem/truetypefont.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/render/bitmap.h"

namespace languagetool {

namespace {

ZR_MODULE_LOG(Logger, "gui.languagetool")

const Rgba kFace(240, 240, 240, 255);
const Rgba kButton(225, 225, 225, 255);
const Rgba kEdge(112, 112, 112, 255);
const Rgba kBox(255, 255, 255, 255);
const Rgba kMark(0, 0, 0, 255);
// CheckMark's fixed offsets fit this size: the mark spans x + 3 to x + 9 and y to y + 9.
constexpr int kBoxSize = 13;
constexpr long kCaptionSize = 12;

// The lines lie inside the rectangle, hence the - 1: a box of 13 at x 7 has its right line at 19.
void Frame(Bitmap* picture, int x, int y, int width, int height, const Rgba& colour) {
    picture->FillRect(render::Rectangle<int>(x, y, width, 1), colour);
    picture->FillRect(render::Rectangle<int>(x, y + height - 1, width, 1), colour);
    picture->FillRect(render::Rectangle<int>(x, y, 1, height), colour);
    picture->FillRect(render::Rectangle<int>(x + width - 1, y, 1, height), colour);
}

// A tick inside the box at (x, y): down from the left, then up to the right.
void CheckMark(Bitmap* picture, int x, int y) {
    // Columns three pixels high: their tops go down through y + 5, y + 6 and y + 7, then up
    // through y + 6, y + 4, y + 2 and y.
    for (int i = 0; i < 3; ++i) picture->FillRect(render::Rectangle<int>(x + 3 + i, y + 5 + i, 1, 3), kMark);
    for (int i = 0; i < 4; ++i) picture->FillRect(render::Rectangle<int>(x + 6 + i, y + 6 - 2 * i, 1, 3), kMark);
}

} // namespace

// The order decides who wins an overlap: entry 2 covers y 55 to 74 and entry 3 covers y 70 to 94,
// so they share the rows 70 to 74. ButtonAt and DrawPanel count to five by literal numbers, which
// must change together with the table.
const ToolButton kToolButtons[5] = {
    {LanguageTool::CMD_SCREENSHOTS, "Screenshots", 5, 5, 200, 25, false},
    {LanguageTool::CMD_SHOW_FRAMES, "Show frames", 5, 35, 200, 20, true},
    {LanguageTool::CMD_BOLD_FRAMES, "Bold frames", 5, 55, 200, 20, true},
    {LanguageTool::CMD_FONT_VARIABLE_COLOR, "Font-variable frame color", 5, 70, 250, 25, true},
    {LanguageTool::CMD_CHANGE_FRAME_COLOR, "Change frame color", 5, 95, 200, 25, false},
};

// Takes the first entry that contains the point, right and bottom edges excluded. The point (10,
// 72) lies in entries 2 and 3 and gives 2.
int ButtonAt(int x, int y) {
    for (int i = 0; i < 5; ++i) {
        const ToolButton& b = kToolButtons[i];
        if (x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height) return i;
    }
    return -1;
}

// The state is read from the tool each time, so no copy of it can go stale here. Bold means a
// thickness of exactly 2; the push buttons' commands give false.
bool IsChecked(const LanguageTool& tool, int command) {
    switch (command) {
    case LanguageTool::CMD_SHOW_FRAMES: return tool.ShowsFrames();
    case LanguageTool::CMD_BOLD_FRAMES: return tool.GetFrameThickness() == 2;
    case LanguageTool::CMD_FONT_VARIABLE_COLOR: return tool.HasFontVariableColours();
    default: return false;
    }
}

// Repaints the whole picture from the tool's present state and loads the font anew on each call. A
// null picture is ignored.
void DrawPanel(const LanguageTool& tool, Bitmap* picture) {
    if (!picture) return;
    picture->FillRect(render::Rectangle<int>(0, 0, picture->GetWidth(), picture->GetHeight()), kFace);
    TrueTypeFont font(kCaptionSize);
    const bool captions = font.Load("DejaVuSans.ttf", 0) != 0;
    if (!captions) Logger().Error("The tool window's font DejaVuSans.ttf could not be loaded.");
    TRGBA ink(0, 0, 0, 255);
    // The last made lies lowest: draw it first.
    for (int i = 4; i >= 0; --i) {
        const ToolButton& b = kToolButtons[i];
        // Wipes what a lower button drew in the shared rows before this one is drawn over it.
        picture->FillRect(render::Rectangle<int>(b.x, b.y, b.width, b.height), kFace);
        if (!b.checkBox) {
            picture->FillRect(render::Rectangle<int>(b.x, b.y, b.width, b.height), kButton);
            Frame(picture, b.x, b.y, b.width, b.height, kEdge);
            if (captions) {
                font.Text(picture, b.caption, static_cast<short>(b.x), static_cast<short>(b.y),
                          static_cast<short>(b.width), static_cast<short>(b.height), &ink, nullptr,
                          TEXT_NOWORDWRAP | TEXT_CENTERH | TEXT_CENTERV);
            }
            continue;
        }
        // The box is centred in the button's height: for entry 3, (25 - 13) / 2 = 6 puts it at y
        // 76, below the rows that entry 2 wipes afterwards.
        const int boxX = b.x + 2, boxY = b.y + (b.height - kBoxSize) / 2;
        picture->FillRect(render::Rectangle<int>(boxX, boxY, kBoxSize, kBoxSize), kBox);
        Frame(picture, boxX, boxY, kBoxSize, kBoxSize, kEdge);
        if (IsChecked(tool, b.command)) CheckMark(picture, boxX, boxY);
        if (captions) {
            // With b.x 5 the box starts at 7 and the caption at 7 + 13 + 5 = 25, which leaves 180
            // of a width of 200.
            const int textX = boxX + kBoxSize + 5;
            font.Text(picture, b.caption, static_cast<short>(textX), static_cast<short>(b.y),
                      static_cast<short>(b.x + b.width - textX), static_cast<short>(b.height), &ink, nullptr,
                      TEXT_NOWORDWRAP | TEXT_CENTERV);
        }
    }
}

} // namespace languagetool
