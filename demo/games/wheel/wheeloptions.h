#pragma once
// The demo wheel's options: a window of the table's resources with two tabs
// (radio buttons) over two pages, "Table" with the news line and "Seats"
// with the think bubbles, each a check box built from the options' own file
// "xrs/wheel_options.xrs". While the options exist the window's events come
// to them (their settings callback under the tabs' hook); every change is
// told to the table.
#include <functional>
#include <memory>

#include "basekit/gui/dialogs/dialog.h"
#include "common/gui/settings.h"
#include "common/gui/tabview.h"

class CResData;

namespace wheel {

// The windows of the options, made before and destroyed after the settings
// (whose option controls leave the pages when they go).
struct WheelOptionsWindows {
    CDialog window;
    CDialog pages[2];
};

class WheelOptions : private WheelOptionsWindows, public CSettings {
public:
    enum : long {
        kWindow = 101,
        kTablePage = 102,
        kSeatsPage = 103,
        kTableTab = 61,
        kSeatsTab = 62,
        kClose = 63,
        kNews = 70,
        kBubbles = 71,
    };
    struct Choices {
        bool news = true;
        bool bubbles = true;
    };
    using Changed = std::function<void(const Choices&)>;

    WheelOptions() = default;
    ~WheelOptions() override;

    // Builds the hidden options from the table's resources; false (logged)
    // when they cannot be built.
    bool Create(CResData& resources, Changed changed);
    // Shows the window with the selected tab's page, or hides both.
    void Show(bool show);
    bool IsShowing() const { return created_ && window.IsShowing(); }
    const Choices& GetChoices() const { return choices_; }
    CDialog* GetWindow() { return created_ ? &window : nullptr; }
    CDialog* GetPage(int index) { return created_ ? &pages[index] : nullptr; }
    const TabView* GetTabs() const { return tabs_.get(); }

private:
    static void OnWindow(long event, long windowId, long control, long, void* self);
    static void OnPage(long event, long windowId, long control, long, void* self);
    bool AddOption(long group, CDialog& page, const char* name, bool checked);

    std::unique_ptr<TabView> tabs_;
    Choices choices_;
    Changed changed_;
    bool created_ = false;
};

}  // namespace wheel
