#pragma once
// The mouse of the process: follows the main window's mouse messages,
// owns the current cursor (chosen by name from the cursor manager) and
// offers a simulation in which named messages, not the real mouse, move
// the pointer and press the buttons. Main thread only.
#include <deque>
#include <memory>
#include <string>

#include "basekit/device/cursor.h"
#include "basekit/device/mousebase.h"
#include "basekit/foundation/messaging/subscriptionhookup.h"
#include "basekit/foundation/messaging/winmsg.h"
#include "basekit/render/msgsys.h"
#include "basekit/export.h"

class BASEKIT_API CMouse : public CMouseBase, public CWinMsg, public CMsgSys {
public:
    static const char* const CURSOR_ARROW;
    static const char* const CURSOR_IBEAM;
    static const char* const CURSOR_WAIT;
    static const char* const CURSOR_SIZEALL;
    static const char* const CURSOR_HAND;

    CMouse();
    ~CMouse() override;

    bool Init() override;
    void SetCursor(const std::string& name) override;
    // Presents the next simulated action first when the last state was
    // consumed: one action per IsDirty/GetState/Clean round. A button
    // pressed and released again before a read (a tap, a fast click) still
    // reads as held once; the release shows in the next round.
    void GetState(long* x, long* y, signed char* buttons, long* wheel) override;
    void Exit() override;
    bool IsDirty() override;
    // Also drops the simulated action that GetState presented.
    void Clean() override;
    void MakeDirty() override { m_dirty = true; }
    bool IsArrow() override;
    void Show() override;
    void Hide() override;
    bool InsideClientArea() override { return m_inside; }
    void Draw() override;
    void Invalidate() override;

    virtual void OnLeftButtonDown();
    virtual void OnLeftButtonUp();
    virtual void OnRightButtonDown();
    virtual void OnRightButtonUp();
    virtual void OnMouseWheel(int notches);
    // Window coordinates.
    virtual void OnMouseMove(int x, int y);
    virtual void OnMouseLeave();
    virtual void OnAppActivate(bool active);
    // True when the cursor was set here; false leaves it to the default
    // procedure.
    virtual bool OnSetCursor(bool inClient);

    // Ignores every message while the simulation runs (and answers 0).
    long WinMsgHandler(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) override;

protected:
    // The cursor manager's cursor of that name.
    virtual Cursor* GetCursor(const std::string& name);

private:
    enum ActionType { ACTION_MOVE = 0, ACTION_LEFT_DOWN, ACTION_LEFT_UP, ACTION_RIGHT_DOWN, ACTION_RIGHT_UP };
    struct Action {
        long type;
        long x;
        long y;
    };

    void PublishActivity();
    void Press(signed char button);
    void Release(signed char button);
    void ApplyAction(const Action& action);
    void QueueAction(long type, const msgcoord::Message& message);

    void OnActivateSimulation(const msgcoord::Message& message);
    void OnEndSimulation(const msgcoord::Message& message);
    void OnSetPos(const msgcoord::Message& message);
    void OnSimLeftDown(const msgcoord::Message& message);
    void OnSimLeftUp(const msgcoord::Message& message);
    void OnSimRightDown(const msgcoord::Message& message);
    void OnSimRightUp(const msgcoord::Message& message);
    void OnMakeDirty(const msgcoord::Message& message);

    bool m_dirty = false;
    bool m_visible = true;
    Cursor* m_cursor = nullptr;  // the cursor manager's
    bool m_inside = false;
    std::unique_ptr<msgcoord::SubscriptionHookup<CMouse>> m_hookup;
    bool m_simulation = false;
    std::deque<Action> m_actions;
    bool m_frontApplied = false;
    // Buttons pressed since the last read of the buttons.
    signed char m_unreadPress = 0;
    // Buttons released before the press was read: still held for that read.
    signed char m_lateRelease = 0;
    // A late release was applied by the last read: dirty again after Clean.
    bool m_releaseAfterRead = false;
};
