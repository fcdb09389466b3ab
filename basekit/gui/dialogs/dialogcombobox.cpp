// CDialog: the reader of a combo box definition: its creation, its text
// area, the slider, button and drop list sub-chunks, its entries and the
// default selection.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/formats/xstring.h"
#include "basekit/gui/controls/comboboxex.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/gui/dialogs/dialogreader.h"
#include "basekit/gui/dialogs/dialogrecords.h"
#include "basekit/gui/dialogs/dialogsubreader.h"
#include "basekit/resources/resdata.h"

namespace {

// The drop-down button: either new flags in place, or a new place and size
// from its "Create" values (offsets from the head's right end and top).
void ApplyComboButton(CComboboxEx& combo, const dialogread::ComboButtonDef& def) {
    CButton* button = combo.GetDropButton();
    if (!button) return;
    if (!def.hasFlags) {
        button->SetPos(combo.GetX() + combo.GetWidth() + def.create[0] - def.create[2], combo.GetY() + def.create[1]);
        button->SetSize(def.create[2], def.create[3]);
    }
    button->RemoveFlag(0xFFFF);
    button->SetFlag(def.flags);
}

void ApplyDropList(CComboboxEx& combo, const dialogread::DropListDef& def) {
    if (def.hasFlags) combo.SetDroplistFlags(def.flags);
    if (def.hasBitmaps) combo.SetListBitmap(def.bitmaps[0], def.bitmaps[1], def.bitmaps[2], def.bitmaps[3]);
    if (def.hasTextArea) combo.SetListItemTextArea(def.textArea[0], def.textArea[1], def.textArea[2], def.textArea[3]);
    if (def.hasFrameSize) combo.SetFrameHeight(def.frameSize);
    if (def.hasFrameBitmap) combo.SetFrameBitmap(def.frameBitmap);
}

} // namespace

long CDialog::GetComboboxEx(CResData* data, TGuiCtrl* record, const std::string& name) {
    auto* combo = new (std::nothrow) CComboboxEx;
    record->control = combo;
    dialogread::CreateValues v;
    if (!combo || !dialogread::ReadCreate(*data, *dialogread::CreateLayoutOf(GUICTRL_COMBOBOXEX), name, v)) return 0;
    if (!combo->Create(record->id, v.number[0], v.number[1], v.number[2], v.number[3], v.number[4], v.number[5],
                       v.number[6], v.number[7], v.hotkey[8], v.number[9])) {
        return 0;
    }
    if (!GetCommon(data, combo, "comboboxex", name)) return 0;
    long area[4] = {};
    if (dialogread::ReadComboTextArea(*data, area)) combo->SetSelItemTextArea(area[0], area[1], area[2], area[3]);

    dialogread::SliderDef slider;
    bool present = false;
    if (!dialogread::ReadSliderSubChunk(*data, name, slider, present)) return 0;
    if (present && combo->GetSlider() && !ApplySliderEx(combo->GetSlider(), slider, name)) return 0;

    dialogread::ComboButtonDef button;
    if (!dialogread::ReadComboButton(*data, name, button)) return 0;
    if (button.present) {
        ApplyComboButton(*combo, button);
        if (combo->GetDropButton() && !ApplyCommon(combo->GetDropButton(), button.common, "button", name)) return 0;
    }

    dialogread::DropListDef dropList;
    if (!dialogread::ReadDropList(*data, name, dropList)) return 0;
    if (dropList.present) ApplyDropList(*combo, dropList);

    // Entries: "Text" items and controls defined in place, in order; the
    // sub-chunks are parts, not entries.
    std::vector<std::string> texts;
    for (long more = data->FirstItem(); more; more = data->NextItem()) {
        const char* keyword = data->GetKeyword();
        if (data->IsComment() || !keyword || !xStricmp(keyword, "Create") || !std::strcmp(keyword, "{")) continue;
        if (!xStricmp(keyword, "Text")) {
            const char* key = data->GetString(0);
            if (key) texts.push_back(data->GetResString(key, key));
            continue;
        }
        TGuiCtrl* made = nullptr;
        const long failed = GetCntrl(data, made, record);
        Records::Owned child(made);
        if (failed) return 0;
        if (!child || !child->control) continue;
        // The combo box owns its entries and deletes them itself (RemoveAll,
        // Destroy): the record keeps only the id.
        combo->Add(child->control);
        child->control = nullptr;
        OwnRecords().list.push_back(std::move(child));
    }
    combo->Add(texts);

    if (data->FindItem("DefaultText")) {
        const char* key = data->GetString(0);
        if (key) combo->SetSelected(data->GetResString(key, key).c_str());
    }
    return 1;
}
