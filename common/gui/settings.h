#pragma once
// The base of a game's options dialog (sound, speed and the like). The game
// creates its dialog with its own callback, then CreateSettings puts the
// settings' callback into the dialog's entry of the window manager, with the
// settings object as the context, and loads the settings' resource file;
// DestroySettings gives the dialog its own callback back. The options come
// in groups (CSettingsGroup), each option a control of the settings'
// resource data with a description text (COptionItem).
//
// Option controls belong to their option items: an item that goes takes its
// control out of the window it was added to, so that window must still be
// there.
#include <memory>
#include <string>

#include "basekit/foundation/containers/blist.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/gui/windows/guidefs.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/render/rect.h"
#include "common/export.h"

class CControlBase;
class CResData;
struct TGuiCtrl;

// One option: its control (the record and control are owned) and the text
// shown while the option is pointed at.
class COMMON_API COptionItem {
public:
    COptionItem() = default;
    COptionItem(const COptionItem&) = delete;
    COptionItem& operator=(const COptionItem&) = delete;
    virtual ~COptionItem();

    virtual void Create(TGuiCtrl* control, const std::string& description);
    virtual void Destroy();
    // 1 when the control is checked.
    virtual int IsSelected();
    virtual CControlBase* GetCtrl();

    const std::string& GetDescription() const { return description_; }

private:
    TGuiCtrl* control_ = nullptr;
    std::string description_;
};

// One group of options, in the order they were added; the group's own
// control (a frame or a label) is the owner's to set.
class COMMON_API CSettingsGroup {
public:
    explicit CSettingsGroup(long id) : id_(id) {}
    CSettingsGroup(const CSettingsGroup&) = delete;
    CSettingsGroup& operator=(const CSettingsGroup&) = delete;
    virtual ~CSettingsGroup();

    // The group owns the item from then on.
    virtual void AddOptionItem(COptionItem* item);
    // Appends, in order, every option whose control is in the state; the
    // items stay the group's (out must not delete them).
    virtual void GetSelected(BList<COptionItem>& out, long state);
    virtual void ChangeOptionState(long id, long state);
    // The first option whose control has the id; null when none.
    virtual COptionItem* GetOptionItem(long id);

    long GetId() const { return id_; }
    // Two texts of the owner's; nothing here reads them.
    void SetTexts(const std::string& first, const std::string& second) {
        firstText_ = first;
        secondText_ = second;
    }
    const std::string& GetFirstText() const { return firstText_; }
    const std::string& GetSecondText() const { return secondText_; }
    // The group owns the record and its control from then on.
    void SetGroupCtrl(TGuiCtrl* record);
    TGuiCtrl* GetGroupCtrl() const { return groupCtrl_; }
    const BList<COptionItem>& GetOptions() const { return options_; }

private:
    long id_;
    std::string firstText_;
    std::string secondText_;
    BList<COptionItem> options_{true};
    TGuiCtrl* groupCtrl_ = nullptr;
};

class COMMON_API CSettings : protected CDialog {
public:
    // Where the parts of the settings lie: the settings, then the offsets of
    // the groups, the options, the description and the labels.
    struct TSettingsCoords {
        TPoint settingsPos;
        TPoint groupOffset;
        TPoint optionsOffset;
        TPoint descOffset;
        TPoint labelOffset;
    };

    CSettings() = default;
    CSettings(const CSettings&) = delete;
    CSettings& operator=(const CSettings&) = delete;
    ~CSettings() override;

    // Hooks callback into the dialog's entry (context: this object) and
    // loads the resource file. 0 (logged) when the dialog is not in the
    // window list, already has this callback, or the file does not load
    // (the hook then stays until DestroySettings).
    virtual int CreateSettings(CDialog* dialog, char* resourceFile, GUICallback callback);
    // Gives the dialog back the callback and context it had; frees the
    // resource data. A second call does nothing.
    virtual void DestroySettings();

    // The five points of the data chunk (a missing one stays 0, 0); 0 without
    // resource data or data chunk.
    int GetSettingsPosition(TSettingsCoords& coords);
    // Builds the control of the data chunk's "{ = kind, name" chunk (both
    // compared without letter case); the caller owns it. Null when none
    // matches or the build fails.
    CControlBase* GetControl(const char* kind, const char* name);
    void ShowDescText(COptionItem* item);
    void HideDescText();
    // The first group with the id; null when none.
    CSettingsGroup* GetOptionsGroup(long id);

    // The control that shows the descriptions (not owned); CreateSettings
    // clears it.
    void SetDescCtrl(TGuiCtrl* record) { descCtrl_ = record; }
    TGuiCtrl* GetDescCtrl() const { return descCtrl_; }
    // The groups, deleted with the settings.
    void AddOptionsGroup(CSettingsGroup* group) { groups_.InsertLast(group); }
    const BList<CSettingsGroup>& GetGroups() const { return groups_; }
    CDialog* GetSettingsDialog() const { return settingsDialog_; }
    long GetShownOptionId() const { return shownOptionId_; }
    CResData* GetResources() const { return resources_.get(); }

private:
    TWindowInfo savedEntry_;
    // Whether savedEntry_ holds the dialog's own entry: a null context is
    // a context too.
    bool hasSavedEntry_ = false;
    TWindowInfo installedEntry_;
    long shownOptionId_ = -1;
    CDialog* settingsDialog_ = nullptr;
    std::unique_ptr<CResData> resources_;
    TGuiCtrl* descCtrl_ = nullptr;
    BList<CSettingsGroup> groups_{true};
};
