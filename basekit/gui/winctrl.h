#pragma once
// The GUI window controller, owned by the process globals. So far it holds
// what the frame calls and the default look that resource files give it:
// the font and bitmaps that controls take when they are created.
class BitmapClip;
class CFont;

class CWinCtrl {
public:
    CWinCtrl() = default;
    virtual ~CWinCtrl() = default;
    CWinCtrl(const CWinCtrl&) = delete;
    CWinCtrl& operator=(const CWinCtrl&) = delete;

    // Once per frame: processes the queued GUI messages. The frame ignores
    // the result.
    virtual long GuiMsgHandler() { return 0; }

    // The default look; each setter stores its arguments and returns 1. The
    // four clips are in the order of a control's four state clips.
    long SetDefaultFont(CFont* font);
    long SetDefaultCaret(const BitmapClip* caret);
    long SetDefaultCheck(const BitmapClip* check);
    long SetDefaultClose(const BitmapClip* a, const BitmapClip* b, const BitmapClip* c, const BitmapClip* d);
    long SetDefaultDrop(const BitmapClip* a, const BitmapClip* b, const BitmapClip* c, const BitmapClip* d);
    long SetDefaultArrowUp(const BitmapClip* a, const BitmapClip* b, const BitmapClip* c, const BitmapClip* d);
    long SetDefaultArrowDown(const BitmapClip* a, const BitmapClip* b, const BitmapClip* c, const BitmapClip* d);

    CFont* GetDefaultFont() const { return m_defaultFont; }
    const BitmapClip* GetDefaultCaret() const { return m_defaultCaret; }
    const BitmapClip* GetDefaultCheck() const { return m_defaultCheck; }
    const BitmapClip* const* GetDefaultClose() const { return m_defaultClose; }
    const BitmapClip* const* GetDefaultDrop() const { return m_defaultDrop; }
    const BitmapClip* const* GetDefaultArrowUp() const { return m_defaultArrowUp; }
    const BitmapClip* const* GetDefaultArrowDown() const { return m_defaultArrowDown; }

private:
    CFont* m_defaultFont = nullptr;
    const BitmapClip* m_defaultCaret = nullptr;
    const BitmapClip* m_defaultCheck = nullptr;
    const BitmapClip* m_defaultClose[4] = {};
    const BitmapClip* m_defaultDrop[4] = {};
    const BitmapClip* m_defaultArrowUp[4] = {};
    const BitmapClip* m_defaultArrowDown[4] = {};
};
