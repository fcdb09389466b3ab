/*
 * Swaps a dialog's window manager entry for one that points to the settings object, and puts the
 * original back in DestroySettings. While hooked, the resource file supplies layout points and
 * controls, which GetSettingsPosition and GetControl read on request. Ownership runs downwards:
 * the settings delete their groups, a group its options, and an option its control. The hook has
 * to be undone before the object dies, because the entry holds its address as the context.
 */
#include "common/gui/settings.h"

#include <new>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/xstring.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/dialogs/guictrl.h"
#include "basekit/resources/resdata.h"
#include "basekit/gui/windows/windowbase.h"

namespace {

ZR_MODULE_LOG(Logger, "game.general.settings")

// Deletes a record and its control; a control still in a window leaves it first.
void DeleteRecord(TGuiCtrl*& record) {
    if (!record) return;
    if (CControlBase* control = record->control) {
        CWindowBase* window = control->GetParentWindow();
        // Deleting a control that its window still lists would leave the window a dangling
        // pointer, so it is taken out first.
        if (window && window->HasCntrl(control)) window->RemoveCntrl(control);
        delete control;
    }
    delete record;
    // The parameter is a reference, so the caller's pointer is cleared and a second call does
    // nothing.
    record = nullptr;
}

bool FindEntry(CDialog* dialog, TWindowInfo& entry) {
    // Each link is checked because settings can be destroyed when the window manager is already
    // gone.
    return dialog && glb && glb->winCtrl && glb->winCtrl->GetWindowInfo(dialog, entry);
}

}  // namespace

// ---- COptionItem ----

COptionItem::~COptionItem() { COptionItem::Destroy(); }

void COptionItem::Create(TGuiCtrl* control, const std::string& description) {
    // Passing the record already held only changes the description; deleting it here would leave
    // control_ pointing to freed memory.
    if (control != control_) DeleteRecord(control_);
    control_ = control;
    description_ = description;
}

void COptionItem::Destroy() {
    DeleteRecord(control_);
    description_.clear();
}

int COptionItem::IsSelected() {
    CControlBase* control = GetCtrl();
    return control && control->GetState() == XGUI_CHECKED ? 1 : 0;
}

CControlBase* COptionItem::GetCtrl() { return control_ ? control_->control : nullptr; }

// ---- CSettingsGroup ----

CSettingsGroup::~CSettingsGroup() {
    DeleteRecord(groupCtrl_);
    options_.RemoveAll(true);
}

void CSettingsGroup::SetGroupCtrl(TGuiCtrl* record) {
    // Setting the same record again must not delete it.
    if (record != groupCtrl_) DeleteRecord(groupCtrl_);
    groupCtrl_ = record;
}

void CSettingsGroup::AddOptionItem(COptionItem* item) {
    if (item) options_.InsertLast(item);
}

COptionItem* CSettingsGroup::GetOptionItem(long id) {
    for (COptionItem* item : options_) {
        CControlBase* control = item->GetCtrl();
        // Options without a control are passed over, so they can never be found by id.
        if (control && control->GetID() == id) return item;
    }
    return nullptr;
}

void CSettingsGroup::ChangeOptionState(long id, long state) {
    COptionItem* item = GetOptionItem(id);
    if (item && item->GetCtrl()) item->GetCtrl()->SetState(state);
}

void CSettingsGroup::GetSelected(BList<COptionItem>& out, long state) {
    for (COptionItem* item : options_) {
        CControlBase* control = item->GetCtrl();
        if (control && control->GetState() == state) out.InsertLast(item);
    }
}

// ---- CSettings ----

CSettings::~CSettings() {
    // The dialog gets its own entry back while this object is still whole. The qualified name
    // states that this class's version runs, as a virtual call in a destructor would do anyway.
    CSettings::DestroySettings();
    groups_.RemoveAll(true);
}

int CSettings::CreateSettings(CDialog* dialog, char* resourceFile, GUICallback callback) {
    // Settings moved to another dialog give the first one its entry back.
    if (hasSavedEntry_ && dialog != settingsDialog_) DestroySettings();
    descCtrl_ = nullptr;
    installedEntry_ = TWindowInfo{dialog, callback, this};
    settingsDialog_ = dialog;
    TWindowInfo entry;
    if (!FindEntry(dialog, entry))
        return Logger().Error("CSettings::CreateSettings() - Failed to find dialog callback!");
    // Equal callbacks mean the hook is already in place; saving that entry would make
    // DestroySettings restore the settings' own callback.
    if (entry.callback == callback) return Logger().Error("CSettings::CreateSettings() - Callbacks are equal.");
    // A second call on the same dialog keeps the dialog's own entry.
    if (!hasSavedEntry_) {
        // Saved before the entry is overwritten below, since this copy is the only record of the
        // dialog's callback and context.
        savedEntry_ = entry;
        hasSavedEntry_ = true;
    }
    glb->winCtrl->SetWindowInfo(dialog, installedEntry_);

    resources_.reset(new (std::nothrow) CResData);
    if (!resources_) return Logger().Error("CSettings::CreateSettings() - Failed to load create res object");
    if (!resourceFile || !resources_->Load(resourceFile))
        return Logger().Error("CSettings::CreateSettings() - Failed to load resource file");
    return 1;
}

void CSettings::DestroySettings() {
    TWindowInfo entry;
    // The dialog is looked up again because it may have left the window list since CreateSettings;
    // its entry is then not written.
    if (hasSavedEntry_ && FindEntry(settingsDialog_, entry)) {
        glb->winCtrl->SetWindowInfo(settingsDialog_, savedEntry_);
        savedEntry_ = TWindowInfo();
        hasSavedEntry_ = false;
    }
    resources_.reset();
}

int CSettings::GetSettingsPosition(TSettingsCoords& coords) {
    // All points start at 0, 0, so coords holds defined values even when the data chunk cannot be
    // entered.
    coords = TSettingsCoords{};
    if (!resources_ || !resources_->EnterDataChunk())
        return Logger().Error("CSettings::GetSettingsPosition - Failed to enter datachunk!");
    struct Place {
        const char* name;
        TPoint* point;
    };
    const Place places[] = {{"SETTINGSPOS", &coords.settingsPos},
                            {"GROUPOFFSET", &coords.groupOffset},
                            {"OPTIONSOFFSET", &coords.optionsOffset},
                            {"DESCOFFSET", &coords.descOffset},
                            {"LABELOFFSET", &coords.labelOffset}};
    for (const Place& place : places) {
        long values[2] = {};
        // The point is written only when the item was read. An item holding 10 and 20 gives the
        // point 10, 20.
        if (resources_->GetItem(place.name, KLONGARRAY, 2L, values, KEND)) *place.point = TPoint{values[0], values[1]};
    }
    resources_->ExitDataChunk();
    return 1;
}

CControlBase* CSettings::GetControl(const char* kind, const char* name) {
    if (!resources_) {
        Logger().Error("CSettings::GetControl - No resdata object!");
        return nullptr;
    }
    CResData& data = *resources_;
    if (!data.EnterDataChunk()) {
        Logger().Error("CSettings::GetControl - Failed to enter datachunk!");
        return nullptr;
    }
    CControlBase* result = nullptr;
    for (long more = data.FirstItem(); more; more = data.NextItem(0)) {
        // Comments are items of the chunk too and are skipped before their strings are looked at.
        if (data.IsComment()) continue;
        const char* keyword = data.GetKeyword();
        const char* itemKind = data.GetString(0);
        const char* itemName = data.GetString(1);
        if (!keyword || std::string(keyword) != "{" || !kind || !name || !itemKind || !itemName ||
            xStricmp(itemKind, kind) != 0 || xStricmp(itemName, name) != 0)
            continue;
        TGuiCtrl* record = nullptr;
        // GetCntrl reports success with 0. The record is only a wrapper here: it is deleted alone
        // and the control passes to the caller, whereas a failed build frees both.
        if (GetCntrl(&data, record, nullptr) == 0 && record) {
            result = record->control;
            delete record;
        } else {
            DeleteRecord(record);
        }
        // The first match decides, even if its build failed. Leaving by break rather than return
        // lets ExitDataChunk balance the EnterDataChunk above.
        break;
    }
    data.ExitDataChunk();
    return result;
}

void CSettings::ShowDescText(COptionItem* item) {
    if (!descCtrl_ || !descCtrl_->control || !item) return;
    descCtrl_->control->SetText(item->GetDescription());
    descCtrl_->control->SetState(XGUI_RELEASED);
    // Remembers which option the text belongs to; -1 stands for none, also when the item has no
    // control.
    shownOptionId_ = item->GetCtrl() ? item->GetCtrl()->GetID() : -1;
}

void CSettings::HideDescText() {
    if (!descCtrl_ || !descCtrl_->control) return;
    descCtrl_->control->SetState(XGUI_HIDDEN);
    shownOptionId_ = -1;
}

CSettingsGroup* CSettings::GetOptionsGroup(long id) {
    for (CSettingsGroup* group : groups_) {
        if (group->GetId() == id) return group;
    }
    return nullptr;
}
