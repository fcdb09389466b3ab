/*
 * Builds a hidden window with two tabbed pages and a check box on each, and keeps two choices in
 * step with those boxes. Create works in dependent steps and stops at the first failure; until it
 * has succeeded, Show does nothing. After that, control arrives through two static callbacks that
 * recover the object from their context pointer: one hides the window, the other stores the
 * changed choice and hands both choices to the caller's function.
 */
#include "demo/games/wheel/wheeloptions.h"

#include "basekit/foundation/logging/log.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/dialogs/guictrl.h"
#include "basekit/gui/windows/guidefs.h"
#include "basekit/resources/resdata.h"

namespace wheel {
namespace {

ZR_MODULE_LOG(Logger, "game.wheel.options")

char kOptionsFile[] = "xrs/wheel_options.xrs";
constexpr long kTableGroup = 1, kSeatsGroup = 2;

}  // namespace

WheelOptions::~WheelOptions() {
    // The tabs' hook goes before the settings' own.
    tabs_.reset();
}

bool WheelOptions::Create(CResData& resources, Changed changed) {
    changed_ = std::move(changed);
    if (!window.Create(&resources, kWindow, nullptr, 1, nullptr) ||
        !pages[0].Create(&resources, kTablePage, &WheelOptions::OnPage, 1, this) ||
        !pages[1].Create(&resources, kSeatsPage, &WheelOptions::OnPage, 1, this))
        return Logger().Error("Couldn't create the options' windows");
    if (!CreateSettings(&window, kOptionsFile, &WheelOptions::OnWindow))
        return Logger().Error("Couldn't set the options up from %s", kOptionsFile);
    tabs_ = std::make_unique<TabView>();
    if (!tabs_->Init(&window) || !tabs_->AddTabView(kTableTab, &pages[0]) || !tabs_->AddTabView(kSeatsTab, &pages[1]))
        return Logger().Error("Couldn't make the options' tabs");
    // Both groups must be registered before the AddOption calls, which look their group up by
    // number and use the result untested.
    auto* table = new CSettingsGroup(kTableGroup);
    auto* seats = new CSettingsGroup(kSeatsGroup);
    AddOptionsGroup(table);
    AddOptionsGroup(seats);
    if (!AddOption(kTableGroup, pages[0], "IDC_OPT_NEWS", choices_.news) ||
        !AddOption(kSeatsGroup, pages[1], "IDC_OPT_BUBBLES", choices_.bubbles))
        return Logger().Error("Couldn't build the options of %s", kOptionsFile);
    tabs_->Select(kTableTab);
    tabs_->Show(false);
    // Set last, so that after a failed step GetWindow and GetPage still give null and Show leaves
    // the tabs alone.
    created_ = true;
    return true;
}

bool WheelOptions::AddOption(long group, CDialog& page, const char* name, bool checked) {
    CControlBase* control = GetControl("Checkbox", name);
    if (!control) return false;
    auto* record = new TGuiCtrl;
    record->type = GUICTRL_CHECKBOX;
    record->id = control->GetID();
    record->control = control;
    auto* item = new COptionItem;
    item->Create(record, name);
    GetOptionsGroup(group)->AddOptionItem(item);
    page.AddCntrl(control, 0);
    control->SetState(checked ? XGUI_CHECKED : XGUI_UNCHECKED);
    return true;
}

void WheelOptions::Show(bool show) {
    if (created_) tabs_->Show(show);
}

// The cast goes through CSettings because it is not the first base: its address can differ from
// the object's, and a direct cast from the void pointer would miss the adjustment.
void WheelOptions::OnWindow(long event, long, long control, long, void* self) {
    // The settings' context is the settings part of the options.
    auto* options = self ? static_cast<WheelOptions*>(static_cast<CSettings*>(self)) : nullptr;
    if (options && event == GUIMSG_CLICKED && control == kClose) options->Show(false);
}

void WheelOptions::OnPage(long event, long, long control, long, void* self) {
    auto* options = static_cast<WheelOptions*>(self);
    if (!options || (event != GUIMSG_CHECKED && event != GUIMSG_UNCHECKED)) return;
    const bool on = event == GUIMSG_CHECKED;
    if (control == kNews)
        options->choices_.news = on;
    else if (control == kBubbles)
        options->choices_.bubbles = on;
    else
        return;
    // Reached only for the two known boxes. Unchecking kBubbles while news is on passes news true,
    // bubbles false.
    if (options->changed_) options->changed_(options->choices_);
}

}  // namespace wheel
