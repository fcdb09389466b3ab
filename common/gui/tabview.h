#pragma once
// Radio buttons of an owner dialog as tabs: each radio button is paired with
// a page dialog, and checking a button shows its page and hides the page of
// the button checked before. The tab view hooks itself into the owner's
// entry of the window manager, so it sees the buttons' messages first, and
// passes every message on to the owner's own callback: with the window id
// as its fourth value. Runs on the GUI thread.
#include <map>
#include <utility>

#include "basekit/gui/windows/winctrl.h"
#include "common/export.h"

class CDialog;
class CWindowBase;

class COMMON_API TabView {
public:
    typedef std::pair<long, CDialog*> Tab;

    TabView() = default;
    TabView(const TabView&) = delete;
    TabView& operator=(const TabView&) = delete;
    // Unhooks the owner.
    ~TabView();

    // Hooks the owner's window callback (an earlier owner is unhooked
    // first); false when the owner is not in the window list or is hooked
    // already.
    bool Init(CDialog* owner);
    // Pairs a radio button of the owner with a page (not owned); the tab is
    // selected when its button is checked now.
    bool AddTabView(long radioButtonId, CDialog* page);
    // Checks the tab's button and shows its page (when visible).
    bool Select(long radioButtonId);
    // Shows or hides the owner and the selected page.
    void Show(bool visible);
    bool IsVisible() const { return visible_; }
    const Tab& Selected() const { return selected_; }

    static void winCallback(long event, long windowId, long controlId, long parameter, void* userData);

private:
    bool findWindowInfo(CWindowBase* window, TWindowInfo& info) const;
    void setVisibleState(CDialog* dialog) const;
    void cleanup();

    bool visible_ = true;
    std::map<long, CDialog*> tabs_;
    CDialog* owner_ = nullptr;
    TWindowInfo savedInfo_;
    TWindowInfo ownInfo_;
    Tab selected_{0, nullptr};
};
