#pragma once
// Edit: the one-line text entry control. Its text stands kTextMargin pixels
// in from the field's left and right edges. It shows a blinking caret, scrolls
// by steps of four characters, masks its text in password mode, refuses
// characters that its input filter or regular expression rejects, limits
// the text's length, pastes from the clipboard on Ctrl+V and tells its
// window about focus (17), clicks (1, 2), typed keys (0), every change of
// its text (21) and its return to released (28). Given the focus, it puts
// its caret behind its text.
#include <list>
#include <string>

#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/controls/edittext.h"
#include "basekit/gui/windows/fontdrawingcache.h"
#include "basekit/export.h"

class BitmapClip;

class BASEKIT_API Edit : public CControlBase {
public:
    static constexpr unsigned long kBlinkPeriod = 200;
    // The room between the field's edges and its text.
    static constexpr long kTextMargin = 4;

    Edit();
    Edit(const Edit&) = delete;
    Edit& operator=(const Edit&) = delete;

    using CControlBase::Create;
    // Creates the control with the flags plus CNTRL_TABSTOP, the window
    // manager's default font and caret, and starts the caret's blink timer.
    long Create(long id, const std::string& text, long x, long y, long width, long height, long maxLength, long flags);

    void TimerHandler(unsigned long period, unsigned long index, bool last) override;
    ~Edit() override;
    long SetPos(long x, long y) override;
    long SetSize(long width, long height) override;
    MSG_HANDLER_RESPONSE GuiMsgHandler(long msg, long a, long b, long c, void* data) override;
    void Draw(long x, long y) override;
    // The caret goes back where it stood when the field lost the focus.
    void OnFocusGivenBack() override;
    long SetState(long state) override;
    std::string GetText() override;
    // Replace the text without any check or message; caret and view go to 0.
    bool SetText(const char* text) override;
    bool SetText(const std::string& text) override;
    // "settext" with at least one argument sets the text.
    void OnGuiCommandMsg(std::string command, const std::list<std::string>& args) override;
    virtual unsigned long GetTextLength();

    void SetCaretPos(int index);
    int GetCaretPos() const { return m_edit.GetCaret(); }
    void ActivateCaret();
    int GetMaxLength() const { return m_edit.GetMaxLength(); }
    bool IsCaretActive() const { return m_caretActive; }
    int GetFirstVisible() const { return m_edit.GetFirstVisible(); }
    // False, keeping the previous filter, when ValidInput has no such name.
    bool SetValidInputFilter(const std::string& name);
    // An empty pattern switches the check off.
    bool SetRegularExpression(const std::string& pattern);

private:
    virtual void FormatText() {}

    MSG_HANDLER_RESPONSE HandleKey(const KeyboardEvent* event);
    MSG_HANDLER_RESPONSE TypingPath(const KeyboardEvent* event);
    MSG_HANDLER_RESPONSE HandleMouse(long x, long y, long buttons);
    void HandleFocus(long gained);
    // Input recording writes placeholders while a password field takes keys.
    void SetCaretActive(bool on);
    void Notify(long message, void* data = nullptr);
    bool IsFlag(uint32_t flag) const { return (m_flags & flag) != 0; }
    int MeasureWidth(const int* text);
    // The width the text is laid out in: the field's, less the margins.
    int TextWidth() const;

    EditText m_edit;
    bool m_caretActive = false;
    int m_caretAtFocusLoss = 0;
    // Ctrl+A selected the whole text: the next character replaces it,
    // BSPACE and DELETE remove it, any other key or a click ends it.
    bool m_allSelected = false;
    bool m_blinkOn = false;
    const BitmapClip* m_caretBitmap = nullptr;
    FontDrawingCache m_cache;
};
