#pragma once
// CWinCtrl: the one window manager of the process, owned by the process
// globals. It keeps the top-level windows front to back in four priority
// classes, routes the mouse and the keyboard to them once per frame, moves
// dragged windows, queues GUI messages for the owners' callbacks, routes
// the named message "Gui" to windows by resource id, draws every window on
// the renderer's draw message 2 and holds the default look that controls
// take when they are created.
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "basekit/device/keyboardevent.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/gui/windows/guidefs.h"
#include "basekit/gui/windows/guimessage.h"
#include "basekit/render/color.h"
#include "basekit/render/msgsys.h"
#include "basekit/export.h"

class BitmapClip;
class CFont;
class CRect;
class CWindowBase;

// One entry of the window list as its owner sees it: the window, the owner's
// callback and the callback's user data.
struct BASEKIT_API TWindowInfo {
    CWindowBase* window = nullptr;
    GUICallback callback = nullptr;
    void* userData = nullptr;
};

class BASEKIT_API CWinCtrl : public CMsgSys {
public:
    CWinCtrl();
    ~CWinCtrl() override;
    CWinCtrl(const CWinCtrl&) = delete;
    CWinCtrl& operator=(const CWinCtrl&) = delete;

    // Connects drawing (message 2 at priority 100) and the translator tool;
    // once, before the first frame. Returns 1.
    long Create();

    // ---- Windows ----
    // 0 for a null window or one already in the list, else 1.
    long AddWindow(CWindowBase* window, GUICallback callback, void* userData);
    // 1 when an entry was deleted; the window object is not deleted.
    long RemoveWindow(CWindowBase* window);
    long RemoveAll();
    // The window at the list cursor (null at the end); GetWindow(id) leaves
    // the cursor on the window it finds.
    CWindowBase* GetWindow();
    CWindowBase* GetWindow(long id);
    int IsValidWindow(CWindowBase* window);
    int SetWindowCallback(long id, GUICallback callback, void* userData);
    int GetWindowCallback(long id, GUICallback& callback, void*& userData);
    // The entry of exactly this window (ids need not be unique); false when
    // it is not in the list.
    bool GetWindowInfo(const CWindowBase* window, TWindowInfo& info);
    // Gives the window's entry the callback and user data of info (the
    // entry's window stays); false when the window is not in the list.
    bool SetWindowInfo(const CWindowBase* window, const TWindowInfo& info);
    long MoveBefore(long id, long otherId);
    long MoveAfter(long id, long otherId);
    long GetWndBefore(long id);
    CWindowBase* GetTopmostWindowAtPoint(long x, long y);
    CWindowBase* GetTopmostModalWindow();
    // The window that holds the keys: the first shown window, from the
    // front, that has a focused control or is the one last brought to the
    // front and takes input (a window of buttons that Tab has not entered
    // yet keeps the keys from the windows behind it).
    CWindowBase* GetActiveWindow();
    void RemoveFocusFromAllWindowsBut(CWindowBase* keep);
    // When no shown window holds the keys (a box or question that had them
    // has gone or been hidden), the front-most shown window that lost its
    // focus to another one is activated again and so takes its focus back;
    // one behind the window in front that takes input does not.
    void GiveBackFocus();
    void Invalidate();
    void InvalidateRect(CRect* r);
    void PrintWinList();
    TRGBA* MakeCol(unsigned char r, unsigned char g, unsigned char b, unsigned char a, TRGBA& colour);
    // Writes the classes back in order 0 to 3; the front entry leads its class.
    void SortWindowListByPriority();
    // The number of windows in the list, and the windows front to back.
    long NumWindows() const { return static_cast<long>(m_entries.size()); }
    std::vector<CWindowBase*> GetWindowList() const;

    // ---- The default look; each setter stores its arguments and returns 1.
    // The four clips are in the order of a control's four state clips.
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

    // ---- Messages and input ----
    // b != 0 (message != 0): delivered at once, 1; otherwise queued, 0.
    long SendGUIMessage(long message, CWindowBase* window, long a, long b, void* data);
    void DispatchGUIMessages();
    // Once per frame, before the flip: 0 without windows or mouse, else 1.
    // Virtual so that tests of the frame can stand in for it.
    virtual long GuiMsgHandler();
    // Nonzero while a window is being dragged.
    int HandleDragging(CWindowBase* window, long x, long y, signed char buttons);
    // Window resource id, then control resource id, command and arguments.
    void OnGuiMsg(const std::list<std::string>& arguments);
    // Draws on message 2; always 1.
    long MsgHandler(unsigned long message, long a, long b) override;

    // The window being dragged (null when none) and the last clicked window.
    CWindowBase* GetDraggedWindow() const { return m_dragWindow; }
    CWindowBase* GetLastClickedWindow() const { return m_lastClicked; }
    // True while a key event is offered to the windows: a focus that moves
    // now moves by that key.
    bool IsDispatchingKey() const { return m_dispatchingKey; }
    // The number of queued GUI messages.
    size_t GetQueueSize() const { return m_queue.size(); }

private:
    struct Entry {
        CWindowBase* window = nullptr;
        GUICallback callback = nullptr;
        void* userData = nullptr;
        bool removed = false;  // taken out of the list while a walk held it
    };
    using EntryPtr = std::shared_ptr<Entry>;
    using EntryList = std::vector<EntryPtr>;

    long ToFront(CWindowBase* window);
    long Move(long id, long otherId, bool after);
    void GfxHandler();
    void HandleMouse();
    // One pointer state offered to the windows front to back; whether a
    // window took it. The cursor asked for is given back where one is
    // wanted (not for the rest shown before a press).
    bool OfferMouse(long x, long y, signed char buttons, std::string* cursor);
    void HandleKeyboard();
    // Offers one key event to the windows; true when one took it.
    bool DispatchKeyEvent(KeyboardEvent* event);
    void OnGuiArguments(const msgcoord::Message::ArgumentList& arguments);

    // A copy of the list for walks that callbacks may change: entries
    // removed meanwhile are marked and skipped.
    EntryList Snapshot() const { return m_entries; }
    EntryList::iterator Find(const CWindowBase* window);
    EntryList::iterator FindId(long id);
    // Sends message 11 (a = own id or the given one) to every window of the walk.
    void SendActivation(const CWindowBase* activated, long c);

    std::unique_ptr<msgcoord::SubscriptionHookup<CWinCtrl>> m_hookup;
    EntryList m_entries;          // front-most first
    size_t m_cursor = 0;          // the list cursor of GetWindow()
    int m_walkDepth = 0;          // nested lookups; 32 at most
    int m_inputDepth = 0;         // GuiMsgHandler calls under way
    CWindowBase* m_lastClicked = nullptr;
    Entry* m_frontEntry = nullptr;
    std::deque<GUIMessage> m_queue;
    // The key events of this frame: queued key notices point at them.
    std::deque<KeyboardEvent> m_keyEvents;

    long m_dragX = 0;
    long m_dragY = 0;
    long m_dragButtons = 0;
    CWindowBase* m_dragWindow = nullptr;
    // The buttons of the last state offered to the windows.
    signed char m_lastButtons = 0;
    bool m_dispatchingKey = false;

    CFont* m_defaultFont = nullptr;
    const BitmapClip* m_defaultCaret = nullptr;
    const BitmapClip* m_defaultCheck = nullptr;
    const BitmapClip* m_defaultClose[4] = {};
    const BitmapClip* m_defaultDrop[4] = {};
    const BitmapClip* m_defaultArrowUp[4] = {};
    const BitmapClip* m_defaultArrowDown[4] = {};
};
