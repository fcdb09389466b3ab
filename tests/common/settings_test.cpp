// A game's options dialog on the GUI test bench: the settings' callback
// hooked into the dialog's entry and the entry given back as it was (a null
// context included), positions and controls from the settings' resource
// file, groups of options, the description text, and the hooks refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/gui/dialogs/guictrl.h"
#include "basekit/gui/windows/guidefs.h"
#include "basekit/resources/resdata.h"
#include "basekit/gui/windows/winctrl.h"
#include "common/gui/settings.h"
#include "tests/support/guibench.h"

namespace {

// These have to match the Defines in the two resource texts below, since controls are looked up by
// number in the dialog and by name in the settings.
enum : long { kWindow = 110, kDesc = 2, kOk = 3, kSound = 21, kFast = 22, kMusic = 23 };

// The window's corner is at 200, 100 and its controls are placed relative to it, so clicks add
// both. It starts with two controls, the base for the counts in the tests.
const char kGame[] =
    "{ = Defines\n IDW_OPTIONS = 110\n IDC_DESC = 2\n IDC_OK = 3\n}\n"
    "{ = Window, IDW_OPTIONS\n Create = 0, 200, 100, 300, 200, 0\n"
    " { = Static, IDC_DESC\n  Create = \"\", 10, 150, 200, 20\n }\n"
    " { = Button, IDC_OK\n  Create = OK, 220, 160, 60, 30\n }\n}\n";

// Some entries are irregular on purpose: one kind is written "CheckBox", IDC_BAD lacks its
// position and size, and IDC_UNDEFINED has no number in the Defines.
const char kOptions[] =
    "{ = Defines\n IDC_SOUND = 21\n IDC_FAST = 22\n IDC_MUSIC = 23\n IDC_BAD = 24\n}\n"
    "{ = Data\n"
    " SETTINGSPOS = { 10, 20 }\n GROUPOFFSET = { 5, 6 }\n OPTIONSOFFSET = { 0, 25 }\n DESCOFFSET = { 10, 120 }\n"
    " ; no label offset\n"
    " { = Checkbox, IDC_SOUND\n  Create = Sound, 10, 30, 100, 20, 16\n }\n"
    " { = CheckBox, IDC_FAST\n  Create = Fast, 10, 55, 100, 20, 16\n }\n"
    " { = Checkbox, IDC_MUSIC\n  Create = Music, 10, 80, 100, 20, 16\n }\n"
    " { = Checkbox, IDC_BAD\n  Create = Bad\n }\n"
    " { = Checkbox, IDC_UNDEFINED\n  Create = Lost, 10, 80, 100, 20, 16\n }\n"
    "}\n";

// What the settings' callback received.
struct Heard {
    long message;
    long window;
    long control;
    void* context;
};
// Global because a plain function is used as the callback; SetUp empties it for each test.
std::vector<Heard> heard;
void SettingsCallback(long message, long window, long control, long, void* context) {
    heard.push_back({message, window, control, context});
}

class SettingsTest : public GuiBenchTest {
protected:
    void SetUp() override {
        GuiBenchTest::SetUp();
        // The directory must exist before the options file is written into it.
        std::filesystem::create_directories("xrs");
        heard.clear();
        testenv::WriteFile("game.xrs", kGame);
        testenv::WriteFile("xrs/options.xrs", kOptions);
        ASSERT_EQ(data.Load("game.xrs"), 1);
        ASSERT_EQ(dialog.Create(&data, kWindow, nullptr, 0, nullptr), 1);
        // The game's own callback and context.
        ASSERT_TRUE(Manager().SetWindowInfo(&dialog, TWindowInfo{&dialog, &GameCallback, &dialog}));
    }
    void TearDown() override {
        // The dialog was built from data, so it goes first.
        dialog.Destroy();
        data.Free();
        GuiBenchTest::TearDown();
    }
    // Only its address matters: it shows whose callback is entered.
    static void GameCallback(long, long, long, long, void*) {}
    TWindowInfo Entry() {
        TWindowInfo info;
        EXPECT_TRUE(Manager().GetWindowInfo(&dialog, info));
        return info;
    }
    static bool Same(const TWindowInfo& a, const TWindowInfo& b) {
        // All three fields count, because an entry given back with the wrong context would still
        // call the right function.
        return a.window == b.window && a.callback == b.callback && a.userData == b.userData;
    }
    int Create(CSettings& settings, const char* file = "xrs/options.xrs") {
        // CreateSettings wants a writable char pointer, so the name is copied into a string that
        // lives until the call returns.
        std::string name = file;
        return settings.CreateSettings(&dialog, name.data(), &SettingsCallback);
    }
    void Click(int x, int y) {
        MoveTo(x, y);
        LeftDown(x, y);
        LeftUp(x, y);
        // Comes last so that the messages of the click reach the callbacks before the caller
        // checks anything.
        Manager().DispatchGUIMessages();
    }
    bool Logged(const std::string& line) { return LogText().find(line) != std::string::npos; }

    CResData data;
    CDialog dialog;
};

TEST_F(SettingsTest, TheDialogsEntryIsHookedAndGivenBackAsItWas) {
    // A null context is a valid thing to save. If it were taken for "nothing saved", the second
    // pass would find the dialog still hooked.
    for (void* context : {static_cast<void*>(&dialog), static_cast<void*>(nullptr)}) {
        SCOPED_TRACE(context ? "with a context" : "with a null context");
        ASSERT_TRUE(Manager().SetWindowInfo(&dialog, TWindowInfo{&dialog, &GameCallback, context}));
        const TWindowInfo before = Entry();
        {
            CSettings settings;
            ASSERT_EQ(Create(settings), 1);
            // The hook replaces the callback and the context together; the context becomes the
            // settings object, so that must stay alive while hooked.
            EXPECT_TRUE(Same(Entry(), TWindowInfo{&dialog, &SettingsCallback, &settings}));
            EXPECT_EQ(settings.GetSettingsDialog(), &dialog);
            // The dialog's events reach the settings' callback.
            heard.clear();
            // 240, 170 inside the window lies on the OK button, which covers 220 to 280 and 160 to
            // 190.
            Click(200 + 240, 100 + 170);
            bool pressed = false;
            // A click can cause several messages, so any matching one will do.
            for (const Heard& h : heard)
                pressed = pressed || (h.message == GUIMSG_CLICKED && h.window == kWindow && h.control == kOk &&
                                      h.context == &settings);
            EXPECT_TRUE(pressed);
            settings.DestroySettings();
            EXPECT_TRUE(Same(Entry(), before));
            EXPECT_EQ(settings.GetResources(), nullptr);
            // A second call gives back nothing more.
            ASSERT_TRUE(Manager().SetWindowInfo(&dialog, TWindowInfo{&dialog, &SettingsCallback, &heard}));
            // The entry now has a context of the test's own. It would be overwritten if the first
            // call had left its saved entry behind.
            settings.DestroySettings();
            EXPECT_EQ(Entry().userData, &heard);
            ASSERT_TRUE(Manager().SetWindowInfo(&dialog, before));
            // Deleting hooked settings gives the entry back too.
            ASSERT_EQ(Create(settings), 1);
        }
        // The settings went out of scope while hooked, so this is the work of their destructor.
        EXPECT_TRUE(Same(Entry(), before));
    }
}

TEST_F(SettingsTest, HooksThatAreRefused) {
    const TWindowInfo before = Entry();
    CSettings settings;
    // A dialog the window manager does not hold.
    CDialog loose;
    std::string file = "xrs/options.xrs";
    EXPECT_EQ(settings.CreateSettings(&loose, file.data(), &SettingsCallback), 0);
    EXPECT_TRUE(Logged("game.general.settings - ERROR CSettings::CreateSettings() - Failed to find dialog callback!"));
    // A refused dialog must not disturb the entry of another one.
    EXPECT_TRUE(Same(Entry(), before));
    // The callback the dialog has already: nothing is saved, nothing given back.
    EXPECT_EQ(settings.CreateSettings(&dialog, file.data(), &GameCallback), 0);
    EXPECT_TRUE(Logged("game.general.settings - ERROR CSettings::CreateSettings() - Callbacks are equal."));
    EXPECT_TRUE(Same(Entry(), before));
    // Looks like a hooked entry but was set by the test. Since both calls above were refused,
    // DestroySettings has nothing saved and must leave it.
    ASSERT_TRUE(Manager().SetWindowInfo(&dialog, TWindowInfo{&dialog, &SettingsCallback, nullptr}));
    settings.DestroySettings();
    EXPECT_EQ(Entry().callback, &SettingsCallback);
    ASSERT_TRUE(Manager().SetWindowInfo(&dialog, before));
    // A file that does not load: the hook stays until DestroySettings.
    EXPECT_EQ(Create(settings, "xrs/missing.xrs"), 0);
    EXPECT_TRUE(Logged("game.general.settings - ERROR CSettings::CreateSettings() - Failed to load resource file"));
    // A return of 0 does not always mean that nothing happened: here the dialog calls the settings
    // already, so DestroySettings is still needed.
    EXPECT_EQ(Entry().callback, &SettingsCallback);
    settings.DestroySettings();
    EXPECT_TRUE(Same(Entry(), before));
    // A dialog taken down meanwhile keeps the saved entry for later.
    ASSERT_EQ(Create(settings), 1);
    // Without an entry there is nowhere to put the saved one, so the first DestroySettings keeps
    // it. Once the dialog is entered again, the second call can give it back.
    Manager().RemoveWindow(&dialog);
    settings.DestroySettings();
    ASSERT_EQ(Manager().AddWindow(&dialog, &SettingsCallback, &settings), 1);
    settings.DestroySettings();
    EXPECT_TRUE(Same(Entry(), before));
}

TEST_F(SettingsTest, PositionsAndControlsComeFromTheSettingsFile) {
    CSettings settings;
    CSettings::TSettingsCoords coords;
    // Before CreateSettings there are no resources, so both lookups fail with a log line and do
    // not crash.
    EXPECT_EQ(settings.GetSettingsPosition(coords), 0);
    EXPECT_TRUE(Logged("game.general.settings - ERROR CSettings::GetSettingsPosition - Failed to enter datachunk!"));
    EXPECT_EQ(settings.GetControl("Checkbox", "IDC_SOUND"), nullptr);
    EXPECT_TRUE(Logged("game.general.settings - ERROR CSettings::GetControl - No resdata object!"));

    ASSERT_EQ(Create(settings), 1);
    ASSERT_EQ(settings.GetSettingsPosition(coords), 1);
    EXPECT_EQ(coords.settingsPos.x, 10);
    EXPECT_EQ(coords.settingsPos.y, 20);
    EXPECT_EQ(coords.groupOffset.y, 6);
    EXPECT_EQ(coords.optionsOffset.y, 25);
    EXPECT_EQ(coords.descOffset.x, 10);
    // The file has no label offset, and a missing one counts as 0, 0 without making the call fail.
    EXPECT_EQ(coords.labelOffset.x, 0);
    EXPECT_EQ(coords.labelOffset.y, 0);

    // Kind and name match without letter case; the caller owns the control.
    std::unique_ptr<CControlBase> fast(settings.GetControl("checkbox", "idc_fast"));
    ASSERT_NE(fast, nullptr);
    EXPECT_EQ(fast->GetID(), kFast);
    EXPECT_EQ(fast->GetText(), "Fast");
    // Kind and name both have to match: IDC_FAST exists, but as a checkbox.
    EXPECT_EQ(settings.GetControl("Button", "IDC_FAST"), nullptr);
    EXPECT_EQ(settings.GetControl("Checkbox", "IDC_NONE"), nullptr);
    // Builds that fail leave nothing behind.
    EXPECT_EQ(settings.GetControl("Checkbox", "IDC_BAD"), nullptr);
    // The name has no number in the Defines, so the control cannot get an id and is not built.
    EXPECT_EQ(settings.GetControl("Checkbox", "IDC_UNDEFINED"), nullptr);
    EXPECT_TRUE(Logged("Missing control id for : Checkbox, IDC_UNDEFINED"));

    CResData* resources = settings.GetResources();
    resources->Free();
    // The position is there but outside a Data chunk, and both lookups start by entering that
    // chunk.
    resources->Import("SETTINGSPOS = { 1, 2 }\n");
    EXPECT_EQ(settings.GetSettingsPosition(coords), 0);
    EXPECT_EQ(settings.GetControl("Checkbox", "IDC_SOUND"), nullptr);
    EXPECT_TRUE(Logged("game.general.settings - ERROR CSettings::GetControl - Failed to enter datachunk!"));
}

TEST_F(SettingsTest, GroupsOfOptionsAndTheirDescriptions) {
    CSettings settings;
    ASSERT_EQ(Create(settings), 1);
    auto* group = new CSettingsGroup(7);
    group->SetTexts("Sound", "What you hear");
    // The group is handed over: the test keeps the pointer for its checks but does not delete it.
    settings.AddOptionsGroup(group);
    const char* names[] = {"IDC_SOUND", "IDC_FAST", "IDC_MUSIC"};
    for (const char* name : names) {
        auto* record = new TGuiCtrl;
        record->type = GUICTRL_CHECKBOX;
        record->control = settings.GetControl("Checkbox", name);
        ASSERT_NE(record->control, nullptr);
        record->id = record->control->GetID();
        // The control has to be in the dialog for the click further down to reach it.
        dialog.AddCntrl(record->control, 0);
        auto* item = new COptionItem;
        item->Create(record, std::string("About ") + name);
        group->AddOptionItem(item);
    }
    // The dialog's own two controls and the three options.
    EXPECT_EQ(dialog.NumCntrls(), 5);
    EXPECT_EQ(settings.GetOptionsGroup(7), group);
    EXPECT_EQ(settings.GetOptionsGroup(8), nullptr);
    EXPECT_EQ(group->GetFirstText(), "Sound");

    // Checked by a click and by the group.
    Click(200 + 15, 100 + 35);
    // Sound was checked by the click at 15, 35 inside the window, within its box from 10, 30.
    // Music is checked through the group, and Fast stays unchecked.
    group->ChangeOptionState(kMusic, XGUI_CHECKED);
    // An unknown id changes nothing, as the counts below confirm.
    group->ChangeOptionState(99, XGUI_CHECKED);
    EXPECT_EQ(group->GetOptionItem(kSound)->IsSelected(), 1);
    EXPECT_EQ(group->GetOptionItem(kFast)->IsSelected(), 0);
    EXPECT_EQ(group->GetOptionItem(99), nullptr);
    BList<COptionItem> selected;
    group->GetSelected(selected, XGUI_CHECKED);
    ASSERT_EQ(selected.GetCount(), 2);
    // Items come in the order they were added, not in the order they were checked.
    EXPECT_EQ(selected.GetAt(0), group->GetOptionItem(kSound));
    EXPECT_EQ(selected.GetAt(1), group->GetOptionItem(kMusic));
    BList<COptionItem> unchecked;
    group->GetSelected(unchecked, XGUI_UNCHECKED);
    ASSERT_EQ(unchecked.GetCount(), 1);
    EXPECT_EQ(unchecked.GetAt(0), group->GetOptionItem(kFast));

    // Descriptions show only with their control.
    COptionItem* fast = group->GetOptionItem(kFast);
    settings.ShowDescText(fast);
    // Without a description control nothing is shown, and -1 stands for no option.
    EXPECT_EQ(settings.GetShownOptionId(), -1);
    settings.SetDescCtrl(dialog.GetGuiCtrl(kDesc));
    // Hidden first, so that the released state below must come from ShowDescText.
    dialog.GetCtrl(kDesc)->SetState(XGUI_HIDDEN);
    settings.ShowDescText(fast);
    EXPECT_EQ(dialog.GetCtrl(kDesc)->GetText(), "About IDC_FAST");
    EXPECT_EQ(dialog.GetCtrl(kDesc)->GetState(), XGUI_RELEASED);
    EXPECT_EQ(settings.GetShownOptionId(), kFast);
    settings.HideDescText();
    EXPECT_EQ(dialog.GetCtrl(kDesc)->GetState(), XGUI_HIDDEN);
    EXPECT_EQ(settings.GetShownOptionId(), -1);
    // CreateSettings forgets the description control.
    settings.DestroySettings();
    ASSERT_EQ(Create(settings), 1);
    // The control set before DestroySettings is not carried over, so SetDescCtrl has to be called
    // again after each CreateSettings.
    EXPECT_EQ(settings.GetDescCtrl(), nullptr);
    settings.DestroySettings();
}

TEST_F(SettingsTest, OptionControlsLeaveTheWindowWithTheSettings) {
    {
        CSettings settings;
        ASSERT_EQ(Create(settings), 1);
        auto* group = new CSettingsGroup(1);
        settings.AddOptionsGroup(group);
        auto* record = new TGuiCtrl;
        record->control = settings.GetControl("Checkbox", "IDC_SOUND");
        dialog.AddCntrl(record->control, 0);
        auto* label = new TGuiCtrl;
        label->control = settings.GetControl("Checkbox", "IDC_MUSIC");
        dialog.AddCntrl(label->control, 0);
        // A group's label is kept apart from its options, so it needs its own check that it is
        // removed too.
        group->SetGroupCtrl(label);
        auto* item = new COptionItem;
        item->Create(record, "Sound");
        group->AddOptionItem(item);
        EXPECT_EQ(dialog.NumCntrls(), 4);
    }
    // The settings' destructor took both the option and the label out, 4 - 2 = 2. The dialog
    // outlives the settings and must not keep pointers to their controls.
    EXPECT_EQ(dialog.NumCntrls(), 2);
    // Draws the dialog once more, which would touch a removed control if the window still listed
    // it.
    Redraw();
}

}  // namespace
