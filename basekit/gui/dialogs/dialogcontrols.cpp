// CDialog: reading the control items of a window chunk, the readers of the
// control types and the common control keywords.
#include <cstring>
#include <memory>
#include <vector>

#include "basekit/foundation/formats/xstring.h"
#include "basekit/gui/controls/browsercontrol.h"
#include "basekit/gui/controls/button.h"
#include "basekit/gui/controls/canvas.h"
#include "basekit/gui/controls/checkbox.h"
#include "basekit/gui/controls/controlcontainer.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/gui/dialogs/dialogreader.h"
#include "basekit/gui/dialogs/dialogrecords.h"
#include "basekit/gui/dialogs/dialogsubreader.h"
#include "basekit/gui/controls/dragbutton.h"
#include "basekit/gui/controls/draghandle.h"
#include "basekit/gui/controls/edit.h"
#include "basekit/gui/controls/groupbox.h"
#include "basekit/gui/controls/listview.h"
#include "basekit/gui/controls/progressex.h"
#include "basekit/gui/controls/radiobutton.h"
#include "basekit/resources/resdata.h"
#include "basekit/gui/controls/scrolltext.h"
#include "basekit/gui/controls/slider.h"
#include "basekit/gui/controls/sliderex.h"
#include "basekit/gui/controls/statictext.h"
#include "basekit/gui/controls/textview.h"
#include "basekit/gui/controls/timeout.h"
#include "basekit/gui/windows/tooltip.h"
#include "basekit/gui/controls/transparent.h"
#include "basekit/gui/controls/treeview.h"
#include "basekit/gui/controls/url.h"
#include "basekit/gui/controls/video.h"

using dialogread::CommonDef;
using dialogread::CreateValues;
using dialogread::Logger;

namespace {

// Lets an absent string go to a %s format or a text parameter, where a null pointer must not
// arrive.
const char* OrEmpty(const char* text) { return text ? text : ""; }

// Reads the "Create" item of the type.
bool ReadCreate(CResData* data, long type, const std::string& name, CreateValues& values) {
    // The layout found for the type is dereferenced at once, so this may be called only for types
    // that have a "Create" layout. The values come back under their position in the item, text and
    // numbers sharing one count: a text at 0 makes the first number number[1].
    return dialogread::ReadCreate(*data, *dialogread::CreateLayoutOf(type), name, values) != 0;
}

// A new control of type T in the record; null when memory runs out.
template <typename T>
T* Make(TGuiCtrl* record) {
    // The nothrow form returns null instead of throwing, which is why the readers test the pointer
    // before they read "Create".
    T* control = new (std::nothrow) T;
    // The record holds the control before its Create has run. A reader can therefore return 0 at
    // any later step without cleaning up: whoever holds the record holds the half-made control
    // too.
    record->control = control;
    return control;
}

// A canvas or drag handle: "Create" x, y, width, height, then the id.
template <typename T>
long MakeArea(T* control, CResData* data, TGuiCtrl* record, const std::string& name) {
    // The layout is chosen by record->type, so GetCntrl has to set the type before it runs the
    // reader. A null control from Make is caught here, which lets the callers pass the result of
    // Make straight on. The common keywords are not read for these controls.
    CreateValues v;
    if (!control || !ReadCreate(data, record->type, name, v)) return 0;
    if (!control->Create(v.number[0], v.number[1], v.number[2], v.number[3])) return 0;
    control->SetID(record->id);
    return 1;
}

// Makes the tooltip of a button or static through its own SetTooltip.
template <typename Owner>
std::function<CTooltip*(const CreateValues&)> OwnTooltip(Owner* owner) {
    // The function keeps the bare owner pointer, so it may be called only while the control lives.
    // GetTooltip calls it during the reader, when the record still holds the control.
    return [owner](const CreateValues& v) -> CTooltip* {
        // Value 0 is the tooltip's text and values 1 to 5 are its numbers. A refusal becomes null,
        // which GetTooltip turns into a failed read.
        if (!owner->SetTooltip(0, v.text[0].c_str(), v.number[1], v.number[2], v.number[3], v.number[4],
                               v.number[5])) {
            return nullptr;
        }
        return owner->GetTooltip();
    };
}

} // namespace

// The result runs opposite to that of the type readers: they return 1 for success, this returns 1
// for failure. A record can come back with either result, so the caller must take it over before
// looking at the result, as ReadChildren does; otherwise the record of a failed control is lost.
long CDialog::GetCntrl(CResData* data, TGuiCtrl*& record, TGuiCtrl* parent) {
    // Cleared first, so that 0 with a null record tells the caller that the item was no control
    // and can be passed over.
    record = nullptr;
    const char* keyword = data->GetKeyword();
    if (!keyword) return 0;
    // This form is a single item and not a chunk: all its values stand in the item, so no chunk is
    // entered or left and the reader works with the cursor where it is.
    if (!xStricmp(keyword, "CreateStatic")) {
        const char* define = data->GetString(0);
        long id = 0;
        // A define name that does not resolve to an id is an error, not an item to skip, because
        // the owner reaches its controls by id. No record has been made yet at this point.
        if (!define || !data->GetResId(define, &id)) {
            Logger().Error("Missing control id for : %s", OrEmpty(define));
            return 1;
        }
        record = new TGuiCtrl;
        record->id = id;
        record->type = GUICTRL_STATIC;
        return GetCreateStatic(data, record, define) ? 0 : 1;
    }
    // A control with a chunk of its own starts with "{", followed by the type word and then the
    // define name. Other keywords of the window chunk end here with 0 and no record, as does a "{"
    // without a type word.
    if (std::strcmp(keyword, "{") != 0) return 0;
    const char* typeWord = data->GetString(0);
    if (!typeWord) return 0;
    const std::string type = typeWord;
    const char* define = data->GetString(1);
    long id = 0;
    if (!define || !data->GetResId(define, &id)) {
        Logger().Error("Missing control id for : %s, %s", type.c_str(), OrEmpty(define));
        return 1;
    }
    const std::string name = define;
    record = new TGuiCtrl;
    record->id = id;
    // When the chunk cannot be entered there is nothing to leave, so this return skips ExitChunk.
    // The record goes back to the caller with its id but without a control.
    if (!data->EnterChunk()) return 1;

    // From here on failures are gathered instead of returned, so that each path passes ExitChunk
    // below. An early return would leave the cursor inside the control's chunk, and the caller's
    // NextItem would go on from the wrong place.
    long failed = 0;
    record->type = GuiCtrlTypeOf(type.c_str());
    // A type word without a number and a type without a reader both end as -1, so one message
    // serves both. The type is stored first because ReadControl switches on it.
    const long read = record->type < 0 ? -1 : ReadControl(data, record, name);
    // Three results are told apart: below 0 no reader exists, 0 the reader failed, anything else
    // is success.
    if (read < 0) {
        Logger().Error("Unknown window control type (%s) for GetKeyword (%s) for id=%ld", type.c_str(), keyword, id);
        failed = 1;
    } else if (read == 0) {
        failed = 1;
    }
    // Done for a control whose reader failed as well. The pointer is null when no reader ran or
    // when memory ran out.
    if (record->control) record->control->SetResID(name);
    // GetGroupbox casts the controls of its members to CRadiobutton, so a chunk of another type is
    // refused here. The test follows the reader, so the refused control already exists and goes
    // back in the record together with the failure.
    if (!failed && parent && parent->type == GUICTRL_GROUPBOX && record->type != GUICTRL_RADIO) {
        Logger().Error("Unable to add a %s to a groupbox", type.c_str());
        failed = 1;
    }
    data->ExitChunk();
    return failed;
}

// The reader's result is passed on unchanged, so a reader must keep to 0 and 1: GetCntrl would
// report a negative result as an unknown type. A new control type needs its case here, or its
// definitions end in the default branch.
long CDialog::ReadControl(CResData* data, TGuiCtrl* record, const std::string& name) {
    switch (record->type) {
    case GUICTRL_STATIC:
        return GetStatic(data, record, name);
    case GUICTRL_BUTTON:
        return GetButton(data, record, name);
    case GUICTRL_CHECKBOX:
        return GetCheckbox(data, record, name);
    case GUICTRL_EDIT:
        return GetEdit(data, record, name);
    case GUICTRL_GROUPBOX:
        return GetGroupbox(data, record, name);
    case GUICTRL_RADIO:
        return GetRadiobtn(data, record, name);
    case GUICTRL_SLIDER:
        return GetSlider(data, record, name);
    case GUICTRL_TEXTVIEW:
        return GetTextView(data, record, name);
    case GUICTRL_COMBOBOXEX: return GetComboboxEx(data, record, name);
    case GUICTRL_URL:
        return GetURL(data, record, name);
    case GUICTRL_SCROLLTEXT: return GetScrolltext(data, record, name);
    case GUICTRL_PROGRESSEX: return GetProgressEx(data, record, name);
    case GUICTRL_TIMEOUT:
        return GetTimeout(data, record, name);
    case GUICTRL_CONTROLCONTAINER:
        return GetControlContainer(data, record, name);
    case GUICTRL_CANVAS:
        return GetCanvas(data, record, name);
    case GUICTRL_DRAGHANDLE:
        return GetDragHandle(data, record, name);
    case GUICTRL_VIDEO:
        return GetVideo(data, record, name);
    case GUICTRL_BROWSERCONTROL:
        return GetBrowserControl(data, record, name);
    case GUICTRL_TRANSPARENT:
        return GetTransparent(data, record, name);
    case GUICTRL_TREEVIEW:
        return GetTreeView(data, record, name);
    case GUICTRL_LISTVIEW:
        return GetListView(data, record, name);
    default:
        // The classes of the other types are built apart.
        return -1;
    }
}

// The steps build on each other: the control is created from "Create", then gets its release
// messages, the common keywords and last its tooltip. The first step that fails ends the reader
// with 0, and what was done so far stays in the record.
long CDialog::GetButton(CResData* data, TGuiCtrl* record, const std::string& name) {
    CButton* button = Make<CButton>(record);
    CreateValues v;
    if (!button || !ReadCreate(data, GUICTRL_BUTTON, name, v)) return 0;
    // The text is value 0, so the numbers start at 1. The hot key in position 5 may be left out
    // and then counts as XKEY_NONE; the number after it keeps its index 6 either way.
    if (!button->Create(record->id, v.text[0].c_str(), v.number[1], v.number[2], v.number[3], v.number[4],
                        v.has[5] ? v.hotkey[5] : XKEY_NONE, v.number[6])) {
        return 0;
    }
    // One item can list several messages, and each of its strings is added as a message of its
    // own.
    if (data->FindItem("ReleasedMessage")) {
        for (long i = 0, n = data->GetNumStrings(); i < n; ++i) button->AddReleaseMessage(OrEmpty(data->GetString(i)));
    }
    if (!GetCommon(data, button, "button", name)) return 0;
    return GetTooltip(data, OwnTooltip(button), name);
}

// Neither common keywords nor a tooltip are read, since this form has no chunk in which they could
// stand. The control keeps what its Create gives it.
long CDialog::GetCreateStatic(CResData* data, TGuiCtrl* record, const std::string& name) {
    CStatic* text = Make<CStatic>(record);
    CreateValues v;
    // The values are those of the "CreateStatic" item itself.
    if (!text || !dialogread::ReadValues(*data, dialogread::CreateStaticLayout(), name, v)) return 0;
    if (!text->Create(v.text[0].c_str(), v.number[2], v.number[3], v.number[4], v.number[5],
                      static_cast<unsigned long>(v.number[6]))) {
        return 0;
    }
    // Found by the id of its define name, like every other control.
    text->SetID(record->id);
    return 1;
}

long CDialog::GetStatic(CResData* data, TGuiCtrl* record, const std::string& name) {
    CStatic* text = Make<CStatic>(record);
    CreateValues v;
    if (!text || !ReadCreate(data, GUICTRL_STATIC, name, v)) return 0;
    if (!text->Create(v.text[0].c_str(), v.number[1], v.number[2], v.number[3], v.number[4],
                      static_cast<unsigned long>(v.number[5]))) {
        return 0;
    }
    // Create takes no id for this control, so it is set separately, before the common keywords and
    // the tooltip are read.
    text->SetID(record->id);
    if (!GetCommon(data, text, "static", name)) return 0;
    return GetTooltip(data, OwnTooltip(text), name);
}

long CDialog::GetCheckbox(CResData* data, TGuiCtrl* record, const std::string& name) {
    CCheckbox* box = Make<CCheckbox>(record);
    CreateValues v;
    if (!box || !ReadCreate(data, GUICTRL_CHECKBOX, name, v)) return 0;
    if (!box->Create(record->id, v.text[0].c_str(), v.number[1], v.number[2], v.number[3], v.number[4], v.number[5],
                     v.has[6] ? v.hotkey[6] : XKEY_NONE, v.number[7])) {
        return 0;
    }
    // The box's own keywords come first and the caption's after them. The caption is a control
    // with its own font, flags and other common keywords, and the mouse area depends on it, so the
    // update below must stay behind both calls.
    if (!GetCommon(data, box, "checkbox", name)) return 0;
    if (!GetCaption(data, box->GetCaption(), name)) return 0;
    box->UpdateMouseArea();  // measured with the caption's font
    // OwnTooltip does not fit here: the check box takes a finished tooltip object instead of the
    // values to make one from.
    auto make = [box](const CreateValues& t) -> CTooltip* {
        auto tooltip = std::unique_ptr<CTooltip>(new (std::nothrow) CTooltip);
        if (!tooltip ||
            !tooltip->Create(0, t.text[0].c_str(), t.number[1], t.number[2], t.number[3], t.number[4], t.number[5])) {
            return nullptr;
        }
        // The smart pointer deletes the tooltip if its Create fails. Once the box has it nothing
        // more can fail here, so the pointer is released and goes on to GetTooltip, which adds it
        // to the window.
        box->SetTooltip(tooltip.get());
        return tooltip.release();
    };
    return GetTooltip(data, make, name);
}

long CDialog::GetEdit(CResData* data, TGuiCtrl* record, const std::string& name) {
    Edit* edit = Make<Edit>(record);
    CreateValues v;
    if (!edit || !ReadCreate(data, GUICTRL_EDIT, name, v)) return 0;
    if (!edit->Create(record->id, v.text[0], v.number[1], v.number[2], v.number[3], v.number[4], v.number[5],
                      v.number[6])) {
        return 0;
    }
    // The state is an optional last value of "Create". The common keywords follow at the end, so a
    // state given there is set after this one.
    if (v.has[7]) edit->SetState(v.number[7]);
    if (data->FindItem("ValidInput")) edit->SetValidInputFilter(OrEmpty(data->GetString(0)));
    // An item without a string leaves the expression as it is, whereas "ValidInput" without one
    // still calls its setter.
    if (data->FindItem("RegExp")) {
        const char* key = data->GetString(0);
        if (key) edit->SetRegularExpression(data->GetResString(key, key));
    }
    return GetCommon(data, edit, "edit", name);
}

// Groups and containers nest through this method: GetCntrl runs the child's reader, which may call
// ReadChildren again for its own chunk. This works because GetCntrl leaves the child's chunk
// before it returns, so NextItem goes on in the parent's. Children handed to take before a failure
// stay where take put them.
template <typename Take>
bool CDialog::ReadChildren(CResData* data, TGuiCtrl* parent, Take take) {
    for (long more = data->FirstItem(); more; more = data->NextItem()) {
        const char* keyword = data->GetKeyword();
        // "Create" belongs to the parent itself and was read before. The whole word is compared,
        // so "CreateStatic" is not skipped and makes a child.
        if (data->IsComment() || !keyword || !xStricmp(keyword, "Create")) continue;
        TGuiCtrl* made = nullptr;
        const long failed = GetCntrl(data, made, parent);
        // The record is owned before the result is looked at, so a child that failed is deleted on
        // return.
        Records::Owned child(made);
        if (failed) return false;
        // An item that is no control, such as a keyword of the parent, gives no record and is
        // passed over. Otherwise take becomes the owner of the record.
        if (child) take(std::move(child));
    }
    return true;
}

// Only "Create" and the members are read here; the common keywords are not applied to a group box.
long CDialog::GetGroupbox(CResData* data, TGuiCtrl* record, const std::string& name) {
    CGroupbox* group = Make<CGroupbox>(record);
    CreateValues v;
    if (!group || !ReadCreate(data, GUICTRL_GROUPBOX, name, v)) return 0;
    if (!group->Create(record->id, v.text[0].c_str(), v.number[1], v.number[2], v.number[3], v.number[4],
                       v.number[5])) {
        return 0;
    }
    // The members are drawn and fed by the group box, not by the window.
    return ReadChildren(data, record, [&](Records::Owned member) {
        // The group gets the bare pointer while the record, and with it the ownership, goes to the
        // dialog. The pointer has to be read before the record is moved away.
        group->Add(static_cast<CRadiobutton*>(member->control));
        // The record is put straight into the list because AddGuiCtrl would also add the control
        // to the window.
        OwnRecords().list.push_back(std::move(member));
    }) ? 1 : 0;
}

long CDialog::GetRadiobtn(CResData* data, TGuiCtrl* record, const std::string& name) {
    CRadiobutton* radio = Make<CRadiobutton>(record);
    CreateValues v;
    if (!radio || !ReadCreate(data, GUICTRL_RADIO, name, v)) return 0;
    if (!radio->Create(record->id, v.text[0].c_str(), v.number[1], v.number[2], v.number[3], v.number[4],
                       v.number[5], v.hotkey[6], v.number[7])) {
        return 0;
    }
    if (!GetCommon(data, radio, "radio button", name)) return 0;
    // The first bitmap is for the unchecked state, the second for the checked one. GetBitmap also
    // fills in a position, which is not used here.
    if (data->FindItem("DisabledBitmaps")) {
        long x = 0;
        long y = 0;
        const BitmapClip* unchecked = data->GetBitmap(0, &x, &y);
        const BitmapClip* checked = data->GetBitmap(1, &x, &y);
        radio->SetDisabledBitmaps(unchecked, checked);
    }
    if (!GetCaption(data, radio->GetCaption(), name)) return 0;
    radio->UpdateMouseArea();  // measured with the caption's font
    return 1;
}

long CDialog::GetSlider(CResData* data, TGuiCtrl* record, const std::string& name) {
    CSlider* slider = Make<CSlider>(record);
    CreateValues v;
    if (!slider || !ReadCreate(data, GUICTRL_SLIDER, name, v)) return 0;
    if (!slider->Create(record->id, v.number[0], v.number[1], v.number[2], v.number[3], v.number[4], v.number[5],
                        v.number[6], v.number[7], static_cast<unsigned long>(v.number[8]))) {
        return 0;
    }
    dialogread::SliderDef def;
    // The result is kept for the end instead of being tested at once, so that a definition read
    // only in part is still applied as far as it goes.
    const long read = dialogread::ReadSlider(*data, name, false, def);
    // The order up, down, thumb must match the order of def.parts, since ApplySlider pairs the two
    // arrays by index.
    CControlBase* const parts[3] = {slider->GetUpButton(), slider->GetDownButton(), slider->GetThumb()};
    // ApplySlider stands on the left so that it runs even when read is 0. With the operands
    // swapped, a failed read would leave the slider without the keywords that were read.
    return ApplySlider(slider, parts, def, name) && read;
}

long CDialog::GetTextView(CResData* data, TGuiCtrl* record, const std::string& name) {
    TextView* view = Make<TextView>(record);
    CreateValues v;
    if (!view || !ReadCreate(data, GUICTRL_TEXTVIEW, name, v)) return 0;
    if (!view->Create(record->id, v.number[0], v.number[1], v.number[2], v.number[3], v.number[4], v.number[5],
                      v.number[6])) {
        return 0;
    }
    // The text is laid out in the view's font, so it follows the common
    // keywords that set the font.
    if (!GetCommon(data, view, "TextView", name)) return 0;
    if (data->FindItem("Text")) {
        const char* key = data->GetString(0);
        if (key) view->SetText(data->GetResString(key, nullptr));
    }
    dialogread::SliderDef def;
    bool present = false;
    const long read = dialogread::ReadSliderSubChunk(*data, name, def, present);
    // Without a slider chunk, or in a view that has no slider, there is nothing to apply, and the
    // result of the read alone decides.
    if (!present || !view->GetSlider()) return read;
    return ApplySliderEx(view->GetSlider(), def, name) && read;
}

long CDialog::GetURL(CResData* data, TGuiCtrl* record, const std::string& name) {
    CURL* link = Make<CURL>(record);
    CreateValues v;
    if (!link || !ReadCreate(data, GUICTRL_URL, name, v)) return 0;
    if (!link->Create(record->id, v.text[0].c_str(), v.text[1].c_str(), v.number[2], v.number[3], v.number[4],
                      v.number[5], v.hotkey[6], v.number[7])) {
        return 0;
    }
    if (!GetCommon(data, link, "URL", name)) return 0;
    bool wicket = false;
    // A value that does not read as a bool leaves the link's setting alone and is not treated as a
    // failure.
    if (data->FindItem("Wicket") && data->GetBool(0, &wicket)) link->SetWicket(wicket);
    if (data->FindItem("Header")) link->SetHeader(OrEmpty(data->GetString(0)));
    return 1;
}

long CDialog::GetScrolltext(CResData* data, TGuiCtrl* record, const std::string& name) {
    CScrollText* ticker = Make<CScrollText>(record);
    CreateValues v;
    if (!ticker || !ReadCreate(data, GUICTRL_SCROLLTEXT, name, v)) return 0;
    if (!ticker->Create(v.text[0].c_str(), v.number[1], v.number[2], v.number[3], v.number[4], v.number[5],
                        v.number[6])) {
        return 0;
    }
    ticker->SetID(record->id);
    if (!GetCommon(data, ticker, "scrolltext", name)) return 0;
    // The text is rendered in the ticker's font and colour, which the common
    // keywords set, and rendering it stops the ticker: the text follows them
    // and the start comes last.
    std::string text = ticker->GetText();
    // Without a "Text" item the text given to Create is set a second time, so that it too is
    // rendered with the font and colour of the common keywords.
    if (data->FindItem("Text")) text = OrEmpty(data->GetString(0));
    ticker->SetText(text);
    // The ticker is started only when this item exists. A delay that cannot be read counts as 0
    // and still starts it.
    if (data->FindItem("Delay")) {
        unsigned long delay = 0;
        if (!dialogread::GetULongValue(*data, 0, &delay)) delay = 0;
        ticker->Start(delay);
    }
    return 1;
}

long CDialog::GetProgressEx(CResData* data, TGuiCtrl* record, const std::string& name) {
    CProgressEx* bar = Make<CProgressEx>(record);
    CreateValues v;
    if (!bar || !ReadCreate(data, GUICTRL_PROGRESSEX, name, v)) return 0;
    if (!bar->Create(record->id, v.number[1], v.number[2], v.number[3], v.number[4], v.number[5])) return 0;
    // Create does not take the text, so value 0 is passed on here and the numbers for Create begin
    // at index 1.
    bar->SetText(v.text[0]);
    if (!GetCommon(data, bar, "progressex", name)) return 0;
    dialogread::BarDef def;
    if (!dialogread::ReadProgressBar(*data, def)) return 0;
    if (def.hasBitmap) bar->SetBarBitmap(def.bitmapName, def.bitmapFlags);
    // Init comes after the bar's bitmap and flags are set, and its result becomes the reader's: a
    // bar that cannot be initialised fails the control.
    return bar->Init(def.displayArea[0], def.displayArea[1], def.displayArea[2], def.displayArea[3]);
}

// Adds to ApplySlider what only a SliderEx has: the wheel and button steps and the thumb bitmaps.
// Text views, lists, trees and combo boxes use it for their built-in sliders; a plain CSlider goes
// through ApplySlider directly.
long CDialog::ApplySliderEx(SliderEx* slider, const dialogread::SliderDef& def, const std::string& name) {
    CControlBase* const parts[3] = {slider->GetUpButton(), slider->GetDownButton(), slider->GetThumb()};
    if (!ApplySlider(slider, parts, def, name)) return 0;
    if (def.hasWheelDelta) slider->SetMouseWheelDelta(def.wheelDelta);
    if (def.hasButtonDelta) slider->SetButtonDelta(def.buttonDelta);
    if (def.hasThumbBitmaps) {
        // The definition and the setter order the bitmaps differently: drag bitmaps read as a, b,
        // c are passed as a, c, b, and the track bitmaps follow in the same way. Both swaps must
        // stay in step.
        slider->SetThumbBitmaps(def.dragBitmaps[0], def.dragBitmaps[2], def.dragBitmaps[1], def.trackBitmaps[0],
                                def.trackBitmaps[2], def.trackBitmaps[1]);
    }
    return 1;
}

long CDialog::ApplySlider(CControlBase* slider, CControlBase* const parts[3], const dialogread::SliderDef& def,
                          const std::string& name) {
    // The slider itself comes first, then its parts in order. The first failure ends the work and
    // leaves the later parts as they were.
    if (!ApplyCommon(slider, def.common, "slider", name)) return 0;
    if (def.hasFlags) slider->SetFlag(def.flags);
    for (int i = 0; i < 3; ++i) {
        const dialogread::SliderPartDef& part = def.parts[i];
        // A part is skipped when the definition does not mention it or when the slider has no such
        // button; neither is a failure.
        if (!part.present || !parts[i]) continue;
        if (part.hasFlags) {
            // The low sixteen flag bits are cleared first, so that the flags of the definition
            // replace the part's earlier ones instead of joining them. The slider's own flags
            // above are set without this step.
            parts[i]->RemoveFlag(0xFFFF);
            parts[i]->SetFlag(part.flags);
        }
        if (!ApplyCommon(parts[i], part.common, "button", name)) return 0;
    }
    return 1;
}

long CDialog::GetCaption(CResData* data, CControlBase* caption, const std::string& name) {
    dialogread::CaptionDef def;
    bool present = false;
    if (!dialogread::ReadCaption(*data, name, def, present)) return 0;
    // A caption is optional, so a missing one is success, and so is a definition for a control
    // that has no caption object. Only a chunk that fails to read returns 0.
    if (!present || !caption) return 1;
    if (def.hasFlags) {
        // As with the slider parts, the flags from the definition take the place of the low
        // sixteen bits.
        caption->RemoveFlag(0xFFFF);
        caption->SetFlag(def.flags);
    }
    return ApplyCommon(caption, def.common, "static", name);
}

// The shared part of all tooltips: make builds one and ties it to its owner, and this method then
// sets it up and adds it to the window. Only the making differs between the owners, which is why
// it is passed in.
long CDialog::GetTooltip(CResData* data, const std::function<CTooltip*(const CreateValues&)>& make,
                         const std::string& name) {
    dialogread::TooltipDef def;
    bool present = false;
    if (!dialogread::ReadTooltip(*data, name, def, present)) return 0;
    // Having no tooltip is the normal case and counts as success.
    if (!present) return 1;
    const CreateValues& v = def.create;
    Logger().Info("setting tooltiptext to: %s", v.text[0].c_str());
    CTooltip* tooltip = make(v);
    if (!tooltip) return 0;
    tooltip->SetParent(m_id, this);
    if (!ApplyCommon(tooltip, def.common, "tooltip", name)) return 0;
    if (def.hasShowDelay) tooltip->SetDelay(def.showDelay);
    if (def.hasTimeout) tooltip->SetTimeout(def.timeout);
    if (def.bitmap) tooltip->SetBitmap(def.bitmap);
    if (def.hasMirrored) tooltip->SetMirrored(def.mirrored);
    if (def.hasDownward) tooltip->SetDownward(def.downward);
    // Set after the common keywords, so that a state given among them does not have the last word:
    // the tooltip starts hidden.
    tooltip->SetState(XGUI_HIDDEN);
    // The tooltip joins the window's controls directly and gets no record in the dialog's list. A
    // failure further up returns before this point, with the tooltip tied to its owner but not
    // added here.
    AddCntrl(tooltip, XWIN_ZORDERLAST);
    return 1;
}

long CDialog::GetTimeout(CResData* data, TGuiCtrl* record, const std::string& name) {
    CTimeout* timeout = Make<CTimeout>(record);
    CreateValues v;
    if (!timeout || !ReadCreate(data, GUICTRL_TIMEOUT, name, v)) return 0;
    // There is no text in this definition, so the numbers begin at index 0.
    if (!timeout->Create(record->id, v.number[0], v.number[1], v.number[2], v.number[3], v.number[4], v.number[5],
                         v.number[6], v.number[7])) {
        return 0;
    }
    return GetCommon(data, timeout, "timeout", name);
}

long CDialog::GetControlContainer(CResData* data, TGuiCtrl* record, const std::string& name) {
    CControlContainer* container = Make<CControlContainer>(record);
    CreateValues v;
    if (!container || !ReadCreate(data, GUICTRL_CONTROLCONTAINER, name, v)) return 0;
    if (!container->Create(record->id, v.number[1], v.number[2], v.number[3], v.number[4], v.hotkey[5],
                           v.number[6])) {
        return 0;
    }
    const bool read = ReadChildren(data, record, [&](Records::Owned child) {
        // The container gets the bare pointer first, because release() in the next line gives the
        // record up. Unlike the members of a group box, the children go through AddGuiCtrl, so
        // their controls are in the window as well as in the container.
        container->Add(child->control);
        AddGuiCtrl(child.release(), XWIN_ZORDERLAST);
    });
    // Children read before the failure already belong to the dialog and stay there; the
    // container's common keywords are then not applied.
    if (!read) return 0;
    return GetCommon(data, container, "controlcontainer", name);
}

long CDialog::GetCanvas(CResData* data, TGuiCtrl* record, const std::string& name) {
    return MakeArea(Make<Canvas>(record), data, record, name);
}

long CDialog::GetDragHandle(CResData* data, TGuiCtrl* record, const std::string& name) {
    return MakeArea(Make<DragHandle>(record), data, record, name);
}

long CDialog::GetVideo(CResData* data, TGuiCtrl* record, const std::string& name) {
    CVideo* video = Make<CVideo>(record);
    CreateValues v;
    if (!video || !ReadCreate(data, GUICTRL_VIDEO, name, v)) return 0;
    // Played at once.
    if (!video->Create(record->id, v.number[1], v.number[2], v.text[0].c_str(), 1,
                       static_cast<unsigned long>(v.number[3]))) {
        return 0;
    }
    return GetCommon(data, video, "static", name);
}

long CDialog::GetBrowserControl(CResData* data, TGuiCtrl* record, const std::string& name) {
    BrowserControl* browser = Make<BrowserControl>(record);
    CreateValues v;
    if (!browser || !ReadCreate(data, GUICTRL_BROWSERCONTROL, name, v)) return 0;
    if (!browser->Create(record->id, v.text[0], v.number[1], v.number[2], v.number[3], v.number[4],
                         static_cast<unsigned long>(v.number[5]), this)) {
        return 0;
    }
    dialogread::EventsDef events;
    bool present = false;
    // Neither the result nor present is looked at: the flag of each event decides whether it is
    // subscribed, so events are optional and cannot fail the control.
    dialogread::ReadEvents(*data, events, present);
    if (events.hasBeforeBrowse) {
        browser->SubscribeOnBeforeBrowse(events.beforeBrowse[0], events.beforeBrowse[1], events.beforeBrowse[2],
                                         events.beforeBrowse[3]);
    }
    if (events.hasLoadEnd) browser->SubscribeOnLoadEnd(events.loadEnd[0], events.loadEnd[1], events.loadEnd[2]);
    if (events.hasResourceRedirect) {
        browser->SubscribeOnResourceRedirect(events.resourceRedirect[0], events.resourceRedirect[1],
                                             events.resourceRedirect[2]);
    }
    return GetCommon(data, browser, "browsercontrol", name);
}

long CDialog::GetListView(CResData* data, TGuiCtrl* record, const std::string& name) {
    ListView* list = Make<ListView>(record);
    CreateValues v;
    if (!list || !ReadCreate(data, GUICTRL_LISTVIEW, name, v)) return 0;
    if (!list->Create(record->id, v.number[0], v.number[1], v.number[2], v.number[3], v.number[4], v.number[5],
                      v.number[6], v.number[7], v.number[8])) {
        return 0;
    }
    if (!GetCommon(data, list, "ListView", name)) return 0;
    dialogread::SelectionBitmapsDef bars;
    dialogread::ReadSelectionBitmaps(*data, bars);
    if (bars.hasStart) list->SetFirstSelectionBitmap(bars.start[0], bars.start[1], bars.start[2]);
    if (bars.hasEnd) list->SetLastSelectionBitmap(bars.end[0], bars.end[1], bars.end[2]);
    dialogread::SliderDef slider;
    bool present = false;
    // Stricter than the text view: a slider chunk that fails to read ends the reader at once, and
    // nothing of it is applied.
    if (!dialogread::ReadSliderSubChunk(*data, name, slider, present)) return 0;
    if (present && !ApplySliderEx(list->GetSlider(), slider, name)) return 0;
    std::vector<dialogread::ColumnDef> columns;
    // Value 7 goes both to the list's Create and to the column reader, so the two work from the
    // same number. The columns must be added before the rows, because a cell without a column is
    // dropped.
    if (!dialogread::ReadListColumns(*data, record->id, v.number[7], columns)) return 0;
    for (dialogread::ColumnDef& c : columns) {
        // A short name for the column's nine bitmaps, which AddColumn takes one by one.
        const BitmapClip* const* b = c.bitmaps;
        list->AddColumn(c.title.c_str(), c.width, c.textArea[0], c.textArea[1], c.textArea[2], c.textArea[3],
                        c.colour, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], c.flags, c.font, c.infoFont);
    }
    std::vector<dialogread::RowDef> rows;
    if (!dialogread::ReadListRows(*data, name, rows)) return 0;
    for (const dialogread::RowDef& row : rows) {
        // The first cell makes the item and the others become its sub-items: cells a, b, c give
        // AddItem(a), then b at column 1 and c at column 2. A row without cells still adds an
        // item, with an empty text, so the rows keep their places.
        const int index = list->AddItem(row.cells.empty() ? "" : row.cells[0].c_str(), row.font, CNTRL_CENTERV);
        // Further texts than columns are logged by SetSubItem and dropped.
        for (size_t i = 1; i < row.cells.size(); ++i) list->SetSubItem(index, static_cast<int>(i), row.cells[i].c_str());
    }
    return 1;
}

long CDialog::GetTransparent(CResData* data, TGuiCtrl* record, const std::string& name) {
    CTransparent* transparent = Make<CTransparent>(record);
    CreateValues v;
    if (!transparent || !ReadCreate(data, GUICTRL_TRANSPARENT, name, v)) return 0;
    if (!transparent->Create(v.number[0], v.number[1], v.number[2], v.number[3],
                             static_cast<unsigned long>(v.number[4]), this)) {
        return 0;
    }
    // Create takes the dialog but no id, so the id is set here.
    transparent->SetID(record->id);
    return GetCommon(data, transparent, "transparent", name);
}

long CDialog::GetCommon(CResData* data, CControlBase* control, const char* kind, const std::string& name) {
    CommonDef def;
    const long read = dialogread::ReadCommon(*data, kind, name, def);
    // Runs whatever the read returned, so that the keywords read before a failure still take
    // effect. The result is 1 only when both steps succeed.
    const long applied = ApplyCommon(control, def, kind, name);
    return read && applied;
}

// Applies the keywords that were reached, in order; a keyword that failed
// to read is applied as far as it read.
long CDialog::ApplyCommon(CControlBase* control, const CommonDef& def, const char* kind, const std::string& name) {
    using namespace dialogread;
    if (def.hasBitmapFlag) control->SetFlag(CNTRL_HASBITMAP);
    if (def.hasBitmap) control->SetBitmap(def.bitmaps[0], def.bitmaps[1], def.bitmaps[2], def.bitmaps[3]);
    for (const AnimBitmapDef& anim : def.animBitmaps) control->SetAnimBitmap(anim.anim, anim.state, anim.mode);
    // SetAnimLine wants writable text, so the names are copied into local strings first. Names
    // beyond nextCount are passed as null: with nextCount 2, next(0) and next(1) give text[1] and
    // text[2], and next(2) to next(4) give null. A line that is refused ends the method, so the
    // font, state, text area and the other settings below are not applied.
    for (const AnimLineDef& line : def.animLines) {
        std::string text[6] = {line.name, line.next[0], line.next[1], line.next[2], line.next[3], line.next[4]};
        auto next = [&](int i) { return i < line.nextCount ? text[1 + i].data() : nullptr; };
        if (!control->SetAnimLine(line.type, text[0].data(), line.minBefore, line.maxBefore, line.anim,
                                  line.minAfter, line.maxAfter, next(0), next(1), next(2), next(3), next(4))) {
            LogNamed("ctrl->SetAnimLine failed for the \"%s\" button", name);
            Logger().Error("Unable to get the AnimLines in the \"%s\" %s ctrl", name.c_str(), kind);
            return 0;
        }
    }
    for (const std::string& word : def.enterMessages) control->AddEnterMessage(word);
    for (const std::string& word : def.leaveMessages) control->AddLeaveMessage(word);
    if (def.hasFont) control->SetFont(def.font, nullptr);
    if (def.hasTextColor) control->SetTextColor(def.textColor);
    // This keyword and the next have no flag for being present. They are set whenever the reading
    // got that far, so without the item the control gets the value def already holds.
    if (def.Reached(kResizeRotated)) control->set_resize_rotated(def.resizeRotated);
    if (def.Reached(kAlignX)) control->set_position_aligment_x(static_cast<PositionAligmentX>(def.alignX));
    if (def.hasState) {
        // The dialog is made the parent before the state is set. A control without a state keyword
        // gets no parent here.
        control->SetParent(m_id, this);
        control->SetState(def.state);
    }
    // An explicit area wins. Otherwise the area is taken from the control's size at this moment,
    // so a control of 120 by 30 gets 0, 0, 120, 30; this needs Create to have run. When the
    // reading stopped early, the area is left untouched.
    if (def.hasTextArea) {
        control->SetTextArea(def.textArea[0], def.textArea[1], def.textArea[2], def.textArea[3]);
    } else if (def.reached > kTextArea + 1 && std::strcmp(kind, "tooltip") != 0) {
        // Without the item the text fills the control. A tooltip's text
        // area holds its margins, which keep their defaults.
        control->SetTextArea(0, 0, control->GetWidth(), control->GetHeight());
    }
    if (def.hasTextOverflow) {
        control->SetTextOverflow(def.textOverflow ? CControlBase::TEXT_OVERFLOW_ELLIPSIS
                                                  : CControlBase::TEXT_OVERFLOW_NONE);
    }
    if (def.hasBackground) control->SetBackgroundColor(def.background);
    // Width and colour come from one keyword and are set together.
    if (def.hasBorder) {
        control->SetBorderWidth(def.borderWidth);
        control->SetBorderColor(def.borderColor);
    }
    if (def.hasCursor) control->SetCursor(def.cursor);
    return 1;
}

long CDialog::GetTreeView(CResData* data, TGuiCtrl* record, const std::string& name) {
    TreeView* tree = Make<TreeView>(record);
    CreateValues v;
    if (!tree || !ReadCreate(data, GUICTRL_TREEVIEW, name, v)) return 0;
    if (!tree->Create(record->id, v.number[0], v.number[1], v.number[2], v.number[3], v.number[4], v.number[5],
                      v.number[6], v.number[7])) {
        return 0;
    }
    if (!GetCommon(data, tree, "TreeView", name)) return 0;
    dialogread::SelectionBitmapsDef bars;
    dialogread::ReadSelectionBitmaps(*data, bars);
    if (bars.hasStart) tree->SetFirstSelectionBitmap(bars.start[0], bars.start[1], bars.start[2]);
    if (bars.hasEnd) tree->SetLastSelectionBitmap(bars.end[0], bars.end[1], bars.end[2]);
    dialogread::SliderDef slider;
    bool present = false;
    if (!dialogread::ReadSliderSubChunk(*data, name, slider, present)) return 0;
    if (present && !ApplySliderEx(tree->GetSlider(), slider, name)) return 0;

    std::vector<dialogread::LevelDef> levels;
    dialogread::ReadTreeLevels(*data, levels);
    // The levels form a single chain: the first has no parent, and each later one hangs below the
    // level before it. Three definitions thus give a tree three levels deep, never siblings, and
    // their order in the file is their depth.
    const TreeView::Level* parent = nullptr;
    for (const dialogread::LevelDef& def : levels) {
        parent = tree->CreateLevel(parent, static_cast<int>(def.indent));
        // parent already points to the level just made, so the columns go to that level and not to
        // the one above it.
        for (long width : def.columns) tree->CreateColumn(parent, static_cast<int>(width));
    }
    dialogread::ExpandButtonDef expand;
    // Read after the levels are built. A failure here fails the control, but the levels stay in
    // the tree held by the record.
    if (!dialogread::ReadExpandButton(*data, name, expand, present)) return 0;
    if (present) {
        tree->SetExpandButtonInfo(static_cast<int>(expand.width), static_cast<int>(expand.height),
                                  static_cast<int>(expand.x), static_cast<int>(expand.y), expand.bitmaps[0],
                                  expand.bitmaps[1], expand.bitmaps[2], expand.bitmaps[3], expand.flags);
    }
    return 1;
}
