#pragma once
// The translator's screenshot tool, held in the process globals. The text
// and GUI code call it only through glb->languageTool. Without its debug
// option "showtextframes" it shows nothing: the dialog is not shown, no
// frame is drawn and no text field is recorded.
#include <vector>

class Bitmap;
class CFont;
class CWindowBase;

class LanguageTool {
public:
    LanguageTool() = default;
    virtual ~LanguageTool() = default;
    LanguageTool(const LanguageTool&) = delete;
    LanguageTool& operator=(const LanguageTool&) = delete;

    // "showtextframes" (any case) takes "yes" (any case) as on; true when
    // the name is the tool's.
    bool ParseDebugOptions(const char* name, const char* value);
    // True while text frames are shown: texts are then drawn anew every time.
    bool IsDialogShow() const { return m_showTextFrames; }
    // Frames the text area of a font while the tool shows its frames.
    void DrawBoundingRect(Bitmap* bitmap, short width, short height, CFont* font);
    // Records a text drawn at that screen rectangle while frames are shown.
    void CheckTextFieldIntersect(long x, long y, long width, long height);

    // What the window manager calls: once when it is created, and in every
    // draw pass (the tool's messages, its screen pictures of the windows,
    // whether it highlights, the text frames before each window and the
    // highlight after it). The tool window is not built yet: they do
    // nothing.
    void Create() {}
    void ProcessMessages() {}
    void SaveToScreenToFile(const std::vector<CWindowBase*>&) {}
    bool RedrawScreen() { return false; }
    void ClearTextFrames() {}
    void DrawHighlight(CWindowBase*) {}

private:
    bool m_showTextFrames = false;
};
