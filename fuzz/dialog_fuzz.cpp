// Arbitrary text as a resource file with window definitions: every window
// chunk is read with every control chunk in it, its "Create" item by the
// layout of its type, its common keywords and every sub-chunk reader; then
// every window is built as a dialog (hidden or shown) and destroyed. A
// dialog that fails must not stay registered with the window manager.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "basekit/app/appframe.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/resources/stringlist.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/gui/dialogs/dialogreader.h"
#include "basekit/gui/dialogs/dialogsubreader.h"
#include "basekit/gui/dialogs/guictrl.h"
#include "basekit/resources/resdata.h"
#include "basekit/gui/windows/winctrl.h"
#include "platform/window.h"
#include "tests/support/threadrecord.h"

namespace {

// Drives the dialog readers and then the dialogs themselves from one imported resource object. The
// entry point walks the window chunks, reading each window and, through ReadControls, its
// controls; this function then tries every sub-chunk reader on a control, whatever its type.
// BuildDialogs walks the same data again to create real dialogs. The steps share the data's
// cursor, so each entered chunk must be left before the walk goes on, and they rely on the global
// window manager that Setup creates once.
void ReadSubChunks(CResData& data) {
    using namespace dialogread;
    bool present = false;
    TooltipDef tooltip;
    ReadTooltip(data, "fuzz", tooltip, present);
    CaptionDef caption;
    ReadCaption(data, "fuzz", caption, present);
    SliderDef slider;
    ReadSliderSubChunk(data, "fuzz", slider, present);
    // A separate definition, so this direct read does not start from values left by the sub-chunk
    // read above.
    SliderDef plain;
    ReadSlider(data, "fuzz", false, plain);
    EventsDef events;
    ReadEvents(data, events, present);
    SelectionBitmapsDef selection;
    ReadSelectionBitmaps(data, selection);
    std::vector<ColumnDef> columns;
    ReadListColumns(data, 1, 20, columns);
    std::vector<RowDef> rows;
    ReadListRows(data, "fuzz", rows);
    std::vector<LevelDef> levels;
    ReadTreeLevels(data, levels);
    ExpandButtonDef expand;
    ReadExpandButton(data, "fuzz", expand, present);
    long area[4];
    ReadComboTextArea(data, area);
    ComboButtonDef button;
    ReadComboButton(data, "fuzz", button);
    DropListDef dropList;
    ReadDropList(data, "fuzz", dropList);
    BarDef bar;
    ReadProgressBar(data, bar);
}

void ReadControls(CResData& data) {
    for (long more = data.FirstItem(); more; more = data.NextItem()) {
        const char* keyword = data.GetKeyword();
        if (!keyword || data.IsComment()) continue;
        dialogread::CreateValues values;
        // This item holds its values directly, so it is read in place without entering a chunk.
        if (std::string(keyword) == "CreateStatic") {
            dialogread::ReadValues(data, dialogread::CreateStaticLayout(), "fuzz", values);
            continue;
        }
        // The control type comes from the entry's first string; a type without a layout gives null
        // and the entry is skipped below.
        const long type = GuiCtrlTypeOf(data.GetString(0));
        const dialogread::CreateLayout* layout = dialogread::CreateLayoutOf(type);
        if (std::string(keyword) != "{" || !layout) continue;
        // Reading a chunk moves only its own cursor.
        if (!data.EnterChunk()) continue;
        dialogread::ReadCreate(data, *layout, "fuzz", values);
        dialogread::CommonDef common;
        dialogread::ReadCommon(data, "fuzz", "fuzz", common);
        ReadSubChunks(data);
        data.ExitChunk();
    }
}

void Setup() {
    // Runs once per process. If the GUI cannot start, it is not tried again and no window manager
    // is created here, which is why the entry point checks for one before building dialogs.
    static bool done = [] {
        EnsureThreadRecord();
        platform::SetWindowBackend(platform::WindowBackend::Memory);
        if (!InitClientGUI(800, 600)) return false;
        glb->winCtrl = new CWinCtrl;
        glb->winCtrl->Create();
        return true;
    }();
    (void)done;
}

// Compares addresses only, so the window itself is not touched.
bool Registered(const CWindowBase* window) {
    const std::vector<CWindowBase*> list = glb->winCtrl->GetWindowList();
    return std::find(list.begin(), list.end(), window) != list.end();
}

void BuildDialogs(CResData& data) {
    std::vector<long> ids;
    data.RestartMode(0);
    data.MainChunk();
    // Ids are collected before any dialog is built, because Create gets the same data object and
    // could move the cursor of this walk. Eight ids at most bound the work per input.
    for (long more = data.FirstItem(); more && ids.size() < 8; more = data.NextItem()) {
        const char* keyword = data.GetKeyword();
        long id = 0;
        // The second string names the window, so the count is checked before it is read; names
        // that give no id are left out.
        if (keyword && std::string(keyword) == "{" && data.GetNumStrings() >= 2 &&
            data.GetResId(data.GetString(1), &id)) {
            ids.push_back(id);
        }
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        CDialog dialog;
        // The low bit of the index alternates the fourth argument: 0 for the first window, 1 for
        // the second, 0 for the third.
        if (!dialog.Create(&data, ids[i], nullptr, static_cast<long>(i & 1), nullptr) && Registered(&dialog)) {
            std::abort();
        }
        // Called after a failed Create as well. The dialog is a local, so an entry that outlived
        // it would leave the manager with a dangling pointer.
        dialog.Destroy();
        if (Registered(&dialog)) std::abort();
    }
    // Handles messages still queued once the dialogs are gone, within the input that caused them.
    glb->winCtrl->DispatchGUIMessages();
    msgcoord::Coordinator::Instance().ProcessQueue();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    Setup();
    // The string lists are shared by the whole process, so entries from an earlier input could
    // otherwise change this one's result.
    ResourceStrings::StringListManager::GetSharedInstance().Clear();
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    CResData data;
    // Passed as a C string, so the text ends at the first zero byte.
    data.Import(text.c_str());
    data.RestartMode(1);
    data.MainChunk();
    for (long more = data.FirstItem(); more; more = data.NextItem()) {
        const char* keyword = data.GetKeyword();
        // Skipped before EnterChunk, so every ExitChunk below matches a successful entry.
        if (!keyword || std::string(keyword) != "{" || data.GetNumStrings() < 2) continue;
        if (!data.EnterChunk()) continue;
        dialogread::WindowDef def;
        dialogread::ReadWindow(data, def);
        ReadControls(data);
        data.ExitChunk();
    }
    if (glb && glb->winCtrl) BuildDialogs(data);
    return 0;
}
