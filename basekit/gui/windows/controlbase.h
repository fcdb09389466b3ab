#pragma once
// CControlBase: the base of every control of the GUI toolkit. A control is a
// rectangle inside a window that draws itself into the renderer's current
// layer, receives the GUI messages its window passes on, reports what the
// user did with GUI notices through the window manager and answers hit
// tests and cursor queries. It holds identity, geometry, the state with one
// bitmap and one animation per state, flags, text with its font, colour,
// area and overflow rule, background and border, opacity, hot key, cursor
// name, enter and leave messages and the "Gui" command entry point.
//
// Copies copy every field (bitmaps, animations, the font and windows
// shallowly) except the animation lines, which the control owns; timers are
// not copied.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "basekit/device/keyboardevent.h"
#include "basekit/foundation/threads/timer.h"
#include "basekit/gui/windows/guidefs.h"
#include "basekit/render/color.h"
#include "basekit/render/rect.h"
#include "basekit/render/rectangle.h"
#include "basekit/export.h"

class Bitmap;
class BitmapClip;
class CFont;
class CLList;
class CTooltip;
class CWindowBase;
struct TAnimLine;
struct TCntrlAnim;
struct TGuiCtrl;
struct TPMode;

// The horizontal alignment by which a window realigns its controls.
enum PositionAligmentX { POSITION_ALIGMENT_LEFT = 0, POSITION_ALIGMENT_RIGHT = 1 };
// 1 for exactly "right", 0 for every other text.
BASEKIT_API PositionAligmentX CreatePositionAligmentXFromString(const std::string& text);

// The fields of a control, apart from its timers; copied member-wise.
struct BASEKIT_API ControlBaseFields {
    // Index of the state bitmaps, animations and animation lines.
    enum { STATE_RELEASED_INDEX = 0, STATE_PRESSED_INDEX = 1, STATE_HIGHLIGHT_INDEX = 2, STATE_DISABLED_INDEX = 3 };

    uint32_t m_flags = 0;
    std::string m_text;  // UTF-8
    int m_mouseOver = 0;
    long m_savedState = XGUI_NOSTATE;
    long m_highlightIfInactive = 0;
    long m_state = XGUI_RELEASED;
    long m_parentId = 0;
    long m_id = 0;
    SpecialKey m_hotkey = XKEY_NONE;
    CWindowBase* m_parentWindow = nullptr;  // not owned
    long m_x = 0;  // relative to the window
    long m_y = 0;
    long m_width = 0;
    long m_height = 0;
    bool m_resizeRotated = false;
    long m_rotation = 0;
    class CControlBase* m_clipParent = nullptr;  // not owned
    std::string m_resId;
    int m_opacity = 255;
    PositionAligmentX m_alignX = POSITION_ALIGMENT_LEFT;
    CRect m_mouseArea;  // window coordinates; right and bottom excluded
    // 0 idle, 1 armed (the pointer came over it, button up), 2 pressed by hot key.
    long m_pressState = 0;
    const BitmapClip* m_stateBitmap[4] = {};  // released, pressed, highlight, disabled; not owned
    TCntrlAnim* m_stateAnim[4] = {};          // not owned
    TAnimLine* m_currentLine[4] = {};
    CLList* m_animLines[4] = {};  // owned, made on first use; not copied
    long m_animMode[3] = {ANIM_LOOP, ANIM_LOOP, ANIM_LOOP};  // released, pressed, highlight
    long m_pingPong[3] = {};
    long m_bitmapX = 0;
    long m_bitmapY = 0;
    long m_textX = 0;  // relative to the control
    long m_textY = 0;
    long m_textWidth = 0;
    long m_textHeight = 0;
    TRGBA m_textColor = TRGBA(255, 255, 255, 0);
    CFont* m_font = nullptr;  // not owned
    CRect m_bkgClip;
    long m_enabledRecord = 1;
    long m_messagingTarget = 0;
    Rgba m_backgroundColor;
    int m_borderWidth = 0;
    Rgba m_borderColor;
    int m_textOverflow = 0;
    unsigned long m_userData = 0;
    std::string m_userStr;
    std::string m_cursor;  // the arrow cursor's name after construction
    int m_ellipsisStart = 0;
    int m_ellipsisLength = -1;
    std::vector<std::string> m_enterMessages;
    std::vector<std::string> m_leaveMessages;
};

class BASEKIT_API CControlBase : public CTimer, protected ControlBaseFields {
public:
    enum TextOverflow { TEXT_OVERFLOW_NONE = 0, TEXT_OVERFLOW_ELLIPSIS = 1 };

    CControlBase();
    CControlBase(const CControlBase& other);
    CControlBase& operator=(const CControlBase& other);

    // ---- Slots, in order ----
    void TimerHandler(unsigned long period, unsigned long index, bool last) override;
    ~CControlBase() override;
    virtual long Create(long id, long x, long y, long width, long height, long flags);
    virtual long Create(long id);
    virtual long Destroy();
    virtual CControlBase* Clone();
    virtual long LoseHotKey();
    virtual long SetFont(CFont* font, TRGBA* colour);
    virtual long SetTextColor(TRGBA colour);
    virtual TRGBA GetTextColor();
    virtual long SetBitmap(Bitmap* released, Bitmap* pressed, Bitmap* highlight, Bitmap* disabled);
    virtual long SetBitmap(const BitmapClip* released, const BitmapClip* pressed, const BitmapClip* highlight,
                           const BitmapClip* disabled);
    virtual long RotateText(int angle, bool force);
    virtual CTooltip* GetTooltip();
    virtual CControlBase* GetCtrl(long id);
    virtual TGuiCtrl* GetGuiCtrl(long id);
    virtual long SetDefault();
    virtual void SetID(long id);
    virtual long GetID() const;
    virtual long GetPos(long& x, long& y);
    virtual long GetX() const;
    virtual long GetY() const;
    virtual long SetPos(long x, long y);
    virtual long GetSize(long& w, long& h);
    virtual long SetSize(long w, long h);
    virtual long GetWidth() const;
    virtual long GetHeight() const;
    virtual long SetHotkey(SpecialKey key);
    virtual SpecialKey GetHotkey();
    virtual long SetFlag(long flags);
    virtual long GetFlags();
    virtual long GetParent(long* id, CWindowBase** window);
    virtual long GetParentId() const;
    virtual long SetParent(long id, CWindowBase* window);
    virtual CWindowBase* GetParentWindow() const;
    virtual long RemoveFlag(long flags);
    virtual MSG_HANDLER_RESPONSE GuiMsgHandler(long msg, long a, long b, long c, void* data);
    virtual MSG_HANDLER_RESPONSE InternalMsgHandler(long id, long msg, long a, long b, long c, void* data);
    virtual void Draw(long x, long y);
    virtual void InvalidateRect(const render::Rectangle<int>& r);
    virtual void InvalidateRect(CRect* r);
    virtual void Invalidate();
    virtual long SetState(long state);
    virtual long GetState();
    virtual long SetCntrlMessagingSystem(long target);
    virtual long DrawBitmap(const Bitmap* bitmap, long x, long y);
    virtual long DrawBitmap(const BitmapClip* clip, long x, long y);
    virtual long SetAnimBitmap(TCntrlAnim* anim, long state, long mode);
    virtual long SetAnimLine(long type, char* name, unsigned long minBefore, unsigned long maxBefore,
                             TCntrlAnim* anim, unsigned long minAfter, unsigned long maxAfter, char* next1,
                             char* next2, char* next3, char* next4, char* next5);
    virtual long SetAnimLine_InsertNewAnimLine(CLList* list, char* name);
    virtual std::string GetText();
    virtual bool SetText(const char* text);
    virtual bool SetText(const std::string& text);
    virtual bool HighLightIfInactive();
    virtual long SetFrameRate(long state, long delay);
    virtual long GetSelected();
    virtual long SetSelected(long selected);
    virtual long GetMouseArea(CRect* area);
    virtual void AnimLineHandler(const BitmapClip*& stateBitmap, TCntrlAnim*& stateAnim, TAnimLine*& currentLine,
                                 CLList*& lines, TPMode& mode, long flag);
    virtual void AnimLineHandlerAll();
    virtual long SetMouseAreaXYWH(long x, long y, long w, long h);
    virtual long SetTextArea(long x, long y, long w, long h);
    virtual long GetTextArea(long& x, long& y, long& w, long& h);
    virtual long GetTextWidth();
    virtual long GetTextXOffset();
    virtual long GetTextYOffset();
    virtual long SetBitmapCoords(long x, long y);
    virtual long GetBitmapCoords(long& x, long& y);
    virtual void HandlePasteFromClipboard(const char* text);
    virtual void SetCursor(const std::string& name);
    virtual bool GetCurrentCursor(int x, int y, std::string& name);
    virtual bool IsVisible();
    virtual void OnGuiCommandMsg(std::string command, const std::list<std::string>& args);
    virtual HitTestResponse HitTest(long x, long y);
    // Whether part of the control now lies over the controls after it (an
    // open drop list): the window then draws it last and gives it the mouse
    // first.
    virtual bool LiesOverOthers() const { return false; }
    // Whether Tab may give the control the keyboard focus: a tab stop
    // (CNTRL_TABSTOP) in a state that takes input (bit value 2: released,
    // highlighted, checked or unchecked). Controls that are worked by keys
    // (buttons, check boxes, group boxes, combo boxes) take it on their own.
    virtual bool AcceptsFocus();
    // Where the window shows that the control has the focus, in window
    // coordinates; false for a control that shows it itself (an edit field's
    // caret) or not at all.
    virtual bool GetFocusArea(CRect& area);
    // The window gave the control back the focus that it had before another
    // window was activated over it (after the focus message).
    virtual void OnFocusGivenBack() {}

    // ---- Plain operations ----
    long SetX(long x) { return SetPos(x, m_y); }
    long SetY(long y) { return SetPos(m_x, y); }
    long MoveX(long d) { return SetX(m_x + d); }
    long MoveY(long d) { return SetY(m_y + d); }
    void SetOpacity(int opacity) { m_opacity = opacity; }
    int GetOpacity() const { return m_opacity; }
    void SetMouseOver(int on) { m_mouseOver = on; }
    int GetMouseOver() const { return m_mouseOver; }
    void SetUserData(unsigned long data) { m_userData = data; }
    unsigned long GetUserData() const { return m_userData; }
    void SetUserStrData(const std::string& text) { m_userStr = text; }
    std::string GetUserStrData() const { return m_userStr; }
    void SetResID(const std::string& resId) { m_resId = resId; }
    std::string GetResID() const { return m_resId; }
    void set_resize_rotated(bool on) { m_resizeRotated = on; }
    bool get_resize_rotated() const { return m_resizeRotated; }
    void set_position_aligment_x(PositionAligmentX align) { m_alignX = align; }
    PositionAligmentX get_position_aligment_x() const { return m_alignX; }
    void SetBackgroundColor(const Rgba& colour);
    Rgba GetBackgroundColor() const { return m_backgroundColor; }
    void SetBorderWidth(int width);
    int GetBorderWidth() const { return m_borderWidth; }
    void SetBorderColor(const Rgba& colour);
    Rgba GetBorderColor() const { return m_borderColor; }
    void SetTextOverflow(TextOverflow overflow);
    CFont* GetFont() const { return m_font; }
    TextOverflow GetTextOverflow() const { return static_cast<TextOverflow>(m_textOverflow); }
    void SetEllipsisPart(int start, int length);
    void GetEllipsisPart(int& start, int& length) const {
        start = m_ellipsisStart;
        length = m_ellipsisLength;
    }
    long SetBkgClip(CRect* clip);
    CRect GetBkgClip() const { return m_bkgClip; }
    void SetClipParent(CControlBase* parent) { m_clipParent = parent; }
    CControlBase* GetClipParent() const { return m_clipParent; }
    void AddEnterMessage(const std::string& word) { m_enterMessages.push_back(word); }
    void AddLeaveMessage(const std::string& word) { m_leaveMessages.push_back(word); }
    void Copy(CControlBase& other);
    // A "Gui" command: the command and its arguments.
    void OnGuiMsg(const std::list<std::string>& args);
    long GetMessagingTarget() const { return m_messagingTarget; }
    long GetRotation() const { return m_rotation; }
    long GetPressState() const { return m_pressState; }
    long GetSavedState() const { return m_savedState; }
    std::string GetCursor() const { return m_cursor; }
    const BitmapClip* GetStateBitmap(int index) const { return index >= 0 && index < 4 ? m_stateBitmap[index] : nullptr; }
    // Gives the control the focus of the window it is in (nothing without one).
    void TakeFocus();
    // Whether the control is the focused control of its window.
    bool HasFocus() const;
    // The validity test of the dialog's control records.
    operator int() const;

protected:
    // Reports to the window manager as (msg, parent window, a, b, data);
    // parentId is not used.
    long SendGUIMessage(long msg, long parentId, long a, long b, void* data);
    void DrawTiledBitmap(int x, int y, int w, int h, const BitmapClip* clip);
    // Whether the event is the control's hot key (pressed or released);
    // false for a control without one.
    bool IsHotKey(const KeyboardEvent& event) const {
        return m_hotkey != XKEY_NONE && event.IsSpecial() && event.GetSpecialKey() == m_hotkey;
    }

private:
    // Starts the frame timer of a state's animation at its first frame.
    void StartStateAnimation(int index);
    long DrawSource(const BitmapClip* clip, long x, long y, bool mayTile);
    void PublishWords(const std::vector<std::string>& words);
    // Deletes the animation-line lists with their records.
    void DeleteAnimLines();

    // The look that RotateText made, freed when replaced and with the
    // control; copies do not own it.
    Bitmap* m_rotated = nullptr;
};
