#pragma once
// The translator tool window's picture: five buttons drawn in software
// (framed push buttons, check boxes with their marks, DejaVu captions),
// and which button a point of the window hits.
#include "basekit/foundation/process/languagetool.h"
#include "basekit/export.h"

class Bitmap;

namespace languagetool {

struct BASEKIT_API ToolButton {
    int command;
    const char* caption;
    int x, y, width, height;
    bool checkBox;
};

// In the order they were made: where they overlap, the earlier one is on
// top (it takes the click and is drawn last).
BASEKIT_API extern const ToolButton kToolButtons[5];

// The index of the topmost button at the point; -1 for none.
BASEKIT_API int ButtonAt(int x, int y);
// Whether the tool shows the check box of that command checked.
BASEKIT_API bool IsChecked(const LanguageTool& tool, int command);

// Draws the whole window (kWindowWidth × kWindowHeight) into the bitmap;
// the captions are drawn only when the font could be loaded.
BASEKIT_API void DrawPanel(const LanguageTool& tool, Bitmap* picture);

} // namespace languagetool
