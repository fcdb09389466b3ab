#pragma once
// CComboboxEx: the drop-down list. Its entries are controls (text entries
// are statics it makes); the head shows the selected entry, and the drop
// button at the head's right end opens a framed list below the head, scrolled
// by a SliderEx when there are more entries than fit. Every entry is drawn
// at the head's height. The selection changes by program, by a row click,
// by the keys while the combo box has the focus (the arrows and Home, End,
// Page Up and Page Down; Alt+Down or F4 opens the list, whose marked row
// Return picks and Escape leaves) or by typing an entry's first letter, and
// each change sends GUI message 15.
//
// The parts report to the combo box's id: the slider has the id N itself
// (its arrows and thumb N + 10000 .. N + 10002), the drop button N + 10003.
// The combo box owns its parts and its entries.
#include <memory>
#include <string>
#include <vector>

#include "basekit/gui/controls/button.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/controls/sliderex.h"
#include "basekit/gui/controls/statictext.h"
#include "basekit/export.h"

class BASEKIT_API CComboboxEx : public CControlBase {
public:
    // The drop button's id is the combo box's id plus this.
    static constexpr long kDropButtonId = 10003;

    CComboboxEx();
    CComboboxEx(const CComboboxEx&) = delete;
    CComboboxEx& operator=(const CComboboxEx&) = delete;
    ~CComboboxEx() override;

    long Destroy() override;
    long SetPos(long x, long y) override;
    // The parts keep their places.
    long SetSize(long w, long h) override;
    long SetParent(long id, CWindowBase* window) override;
    MSG_HANDLER_RESPONSE GuiMsgHandler(long msg, long a, long b, long c, void* data) override;
    void Draw(long x, long y) override;
    // The head, the list and its frame, whether the list is open or not.
    void Invalidate() override;
    long SetState(long state) override;
    bool GetCurrentCursor(int x, int y, std::string& name) override;
    bool LiesOverOthers() const override { return m_listOpen; }
    // Released or highlighted and shown.
    bool AcceptsFocus() override;
    // The head.
    bool GetFocusArea(CRect& area) override;
    // The combo box itself, or the entry of that id (entries made from a
    // text have none).
    CControlBase* GetCtrl(long id) override;

    using CControlBase::Create;
    // The list height is rounded down to a whole number of rows. 0, with an
    // error line, for a height or list height that leaves no rows to count.
    long Create(long id, long x, long y, long width, long height, long listHeight, long dropButtonWidth,
                long sliderWidth, long sliderButtonLength, SpecialKey hotkey, long flags);

    // The combo box takes the entry; 0 for null.
    long Add(CControlBase* entry);
    // Takes every entry, then updates the slider and the frame once.
    long Add(std::vector<CControlBase*>& entries);
    // A static entry with the text, in the combo box's font and colour.
    long Add(const char* text);
    long Add(std::vector<std::string> texts);
    // Deletes every entry and clears the selection; sends nothing.
    long RemoveAll();
    long GetItemCount() const { return static_cast<long>(m_entries.size()); }

    // -1 clears the selection; sends 15 when the selection changes. False
    // for an index out of range.
    bool SetSelected(int index);
    // The first entry whose text is exactly text.
    bool SetSelected(const char* text);
    int GetSelectedIndex() const { return m_selectedIndex; }
    CControlBase* GetSelectedControl() const { return m_selectedControl; }

    void SetDroplistFlags(long flags) { m_dropListFlags = flags; }
    long GetDroplistFlags() const { return m_dropListFlags; }
    const CRect& GetDropListArea() const { return m_dropListArea; }
    // The text area of the entry shown in the head; a width of -1 is the
    // head less the drop button, a height of -1 the head's height.
    void SetSelItemTextArea(long x, long y, long w, long h);
    // The same for the rows of the list.
    void SetListItemTextArea(long x, long y, long w, long h);
    // The state bitmaps of every entry, those there and those to come.
    void SetListBitmap(const BitmapClip* released, const BitmapClip* pressed, const BitmapClip* highlight,
                       const BitmapClip* disabled);
    // The list's background; lays out the frame and the slider again.
    void SetFrameBitmap(const BitmapClip* frame);
    // The frame's thickness above and below the list.
    void SetFrameHeight(long height);
    void SetFixedMode(int on);

    bool IsListOpen() const { return m_listOpen; }
    bool IsFocused() const { return m_focused; }
    long GetListHeight() const { return m_listHeight; }
    long GetFirstVisible() const { return m_firstVisible; }
    long GetHoverIndex() const { return m_hoverIndex; }
    bool NeedsSlider() const { return m_needsSlider; }
    SliderEx* GetSlider() const { return m_slider.get(); }
    CButton* GetDropButton() const { return m_dropButton.get(); }
    CStatic* GetFrame() const { return m_frame.get(); }

private:
    // The control's own selection by index or text stands for the base's;
    // a call with a long (the base's form) does not compile.
    using CControlBase::SetSelected;

    struct TextArea {
        long x = 0;
        long y = 0;
        long w = 0;
        long h = 0;
    };

    // The rows the list shows: list height over item height.
    long VisibleRows() const;
    TextArea ResolveTextArea(long x, long y, long w, long h) const;
    // Gives the entry the list bitmaps, the parent and the flags, and keeps it.
    void TakeEntry(CControlBase* entry);
    // The slider's range, whether it is needed and the frame's size, after
    // the entries changed.
    void UpdateRange();
    void OpenList();
    void CloseList();
    MSG_HANDLER_RESPONSE OnKey(const KeyboardEvent* event);
    static constexpr long kNotMoving = -2;
    long RowAfterKey(SpecialKey key, long from) const;
    void MarkRow(long row);
    void ShowRow(long row);
    void TypeAhead(const KeyboardEvent& event);
    MSG_HANDLER_RESPONSE OnMouse(long x, long y, long buttons);
    MSG_HANDLER_RESPONSE OnMouseInList(long y, long buttons);
    void DrawHead(long x, long y);
    void DrawList(long x, long y);

    std::unique_ptr<SliderEx> m_slider;
    std::unique_ptr<CButton> m_dropButton;
    std::unique_ptr<CStatic> m_frame;
    CRect m_dropListArea;
    CControlBase* m_selectedControl = nullptr;  // one of the entries
    long m_listHeight = 0;
    long m_dropButtonWidth = 0;
    long m_sliderWidth = 0;
    int m_selectedIndex = -1;
    long m_firstVisible = 0;
    bool m_needsSlider = false;
    long m_hoverIndex = -1;
    bool m_listOpen = false;
    bool m_focused = false;
    bool m_fixedMode = false;
    long m_dropListFlags = 0;
    long m_frameHeight = 0;
    std::vector<std::unique_ptr<CControlBase>> m_entries;
    TextArea m_selItemArea;
    TextArea m_listItemArea;
    const BitmapClip* m_listBitmaps[4] = {};
    const BitmapClip* m_frameBitmap = nullptr;
    bool m_pressedInList = false;
    // The last pointer state seen, and whether the keys marked the row.
    long m_pointerX = -1;
    long m_pointerY = -1;
    long m_pointerButtons = 0;
    bool m_markedByKeys = false;
};
