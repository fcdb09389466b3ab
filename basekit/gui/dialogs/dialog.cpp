// CDialog: creating from a window definition, destroying, copies and clones,
// and reaching the controls through the records.
#include "basekit/gui/dialogs/dialog.h"

#include <algorithm>

#include "basekit/foundation/process/globals.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/dialogs/dialogreader.h"
#include "basekit/gui/dialogs/dialogrecords.h"
#include "basekit/gui/controls/keystealer.h"
#include "basekit/resources/resdata.h"
#include "basekit/gui/windows/winctrl.h"

using dialogread::Logger;

// A record owns its control, so the control has to go first, while the record still points to it.
void CDialog::Records::Deleter::operator()(TGuiCtrl* record) const {
    if (!record) return;
    delete record->control;
    delete record;
}

// The dialog has a record list from the start, which is why the other methods use m_records
// without a null check.
CDialog::CDialog() : m_records(std::make_shared<Records>()) {}

// A copy shares the record list and therefore the very same control objects; Clone is the way to
// get separate ones.
CDialog::CDialog(const CDialog& other) : CWindow(), m_records(other.m_records), m_created(other.m_created) {
    CopyWindow(other);
}

void CDialog::CopyWindow(const CDialog& other) {
    // The walk over the source's controls uses its own non-const iteration functions, hence the
    // cast.
    auto& source = const_cast<CDialog&>(other);
    CWindow::Clone(source);
    // The same controls in the same order, as a member-wise copy has them.
    for (long more = source.CntrlFirst(); more; more = source.CntrlNext()) AddCntrl(source.CWindowBase::GetCntrl(), XWIN_ZORDERLAST);
}

CDialog& CDialog::operator=(const CDialog& other) {
    // Without this check, Destroy would drop the records that are about to be copied.
    if (this == &other) return *this;
    Destroy();
    m_records = other.m_records;
    m_created = other.m_created;
    m_cursor = 0;
    CopyWindow(other);
    return *this;
}

// If Destroy returns early because glb is null, the records are still released with the m_records
// member.
CDialog::~CDialog() { CDialog::Destroy(); }

// Gives a list that no other dialog shares. A shared list is swapped for an empty one, not copied,
// so the other holders keep their controls; an unshared list is returned with whatever it
// contains.
CDialog::Records& CDialog::OwnRecords() {
    if (m_records.use_count() > 1) m_records = std::make_shared<Records>();
    return *m_records;
}

long CDialog::Destroy() {
    if (!glb) return 0;
    if (glb->winCtrl) glb->winCtrl->RemoveWindow(this);
    // The window is taken from the window controller and torn down before any control is deleted.
    CWindow::Destroy();
    // The last holder deletes every control, then its record.
    if (m_records.use_count() > 1) m_records = std::make_shared<Records>();
    else m_records->list.clear();
    m_cursor = 0;
    m_created = false;
    return 1;
}

void CDialog::ApplyWindow(const dialogread::WindowDef& def) {
    if (def.hasFrameFlags) SetFrameFlag(def.frameFlags);
    if (def.frameBitmap) SetBitmap(def.frameBitmap);
    if (def.hasOpacity) {
        SetOpacity(def.opacity);
        Invalidate();
    }
    if (def.hasDragArea) {
        CRect area;
        // The definition holds x, y, width and height, but the rectangle takes corners: 10, 20,
        // 100, 30 becomes (10, 20, 110, 50).
        area.Set(def.dragArea[0], def.dragArea[1], def.dragArea[0] + def.dragArea[2],
                 def.dragArea[1] + def.dragArea[3]);
        SetDragArea(area);
    }
}

// Builds the window first, then one record per item of the resource, and registers with the window
// controller last. Returns 0 on any failure, and at once if the dialog already has an id.
// m_created is set only at the very end, so IsShowing stays false for a dialog that did not get
// that far.
long CDialog::Create(CResData* data, long id, GUICallback callback, long options, void* userData) {
    if (m_id != 0 || !data) return 0;
    std::string name;
    if (!dialogread::EnterWindow(*data, id, name)) return 0;
    dialogread::WindowDef def;
    const dialogread::WindowRead read = dialogread::ReadWindow(*data, def);
    if (read == dialogread::kWindowFailed) return 0;
    CWindow::Create(data->GetFileName(), id, def.x, def.y, def.width, def.height, def.flags);
    SetResID(name);
    ApplyWindow(def);
    // The owner destroys a window whose items failed before it creates it again.
    if (read != dialogread::kWindowComplete) return 0;

    Records& records = OwnRecords();
    for (long more = data->FirstItem(); more; more = data->NextItem()) {
        if (data->IsComment()) continue;
        TGuiCtrl* made = nullptr;
        const long failed = GetCntrl(data, made, nullptr);
        // Takes ownership before the result is checked, so a record handed back together with a
        // failure is deleted as well.
        Records::Owned record(made);
        if (failed) {
            CWindow::Destroy();
            return 0;
        }
        if (!record) continue;
        // Read before the move, which leaves the local record empty.
        CControlBase* control = record->control;
        records.list.push_back(std::move(record));
        if (control) AddCntrl(control, XWIN_ZORDERLAST);
    }

    if (!glb || !glb->winCtrl || !glb->winCtrl->AddWindow(this, callback, userData)) return 0;
    // Bit 0 of the options creates the dialog hidden.
    if (options & 1) HideWindow();
    else ShowWindow();
    m_created = true;
    return 1;
}

bool CDialog::IsShowing() const { return m_created && !IsHidden(); }

// The id -1 means the record at the cursor, and it counts only if that record's own id is -1 too.
// For other ids each control is asked in turn, which also reaches controls nested inside them.
CControlBase* CDialog::GetCtrl(long id) {
    const auto& list = m_records->list;
    if (id == -1) {
        if (m_cursor < list.size() && list[m_cursor]->id == -1) return list[m_cursor]->control;
        return nullptr;
    }
    for (const auto& record : list) {
        if (!record->control) continue;
        if (CControlBase* found = record->control->GetCtrl(id)) return found;
    }
    return nullptr;
}

// Unlike in GetCtrl, -1 gives the record at the cursor whatever its id. Other ids are looked up
// among the dialog's own records first and inside their controls second, so a direct record wins
// over a nested one with the same id.
TGuiCtrl* CDialog::GetGuiCtrl(long id) {
    const auto& list = m_records->list;
    if (id == -1) return m_cursor < list.size() ? list[m_cursor].get() : nullptr;
    for (const auto& record : list) {
        if (record->id == id) return record.get();
    }
    for (const auto& record : list) {
        if (!record->control) continue;
        if (TGuiCtrl* found = record->control->GetGuiCtrl(id)) return found;
    }
    return nullptr;
}

bool CDialog::SetCtrlState(long id, long state) {
    CControlBase* control = GetCtrl(id);
    return control && control->SetState(state) > 0;
}

namespace {

// The control of the record of that id; a record without its control (an
// entry a combo box owns) leads to the control that has the id.
CControlBase* ControlOf(CDialog& dialog, long id) {
    TGuiCtrl* record = dialog.GetGuiCtrl(id);
    if (!record) return nullptr;
    if (record->control) return record->control;
    // With -1 there is no id to search for, so a cursor record without a control gives null.
    return id == -1 ? nullptr : dialog.GetCtrl(id);
}

} // namespace

bool CDialog::SetText(long id, const char* text) {
    CControlBase* control = ControlOf(*this, id);
    return control && control->SetText(text);
}

bool CDialog::SetText(long id, const std::string& text) {
    CControlBase* control = ControlOf(*this, id);
    return control && control->SetText(text);
}

std::string CDialog::GetText(long id) {
    CControlBase* control = ControlOf(*this, id);
    return control ? control->GetText() : std::string();
}

// First and Next move the cursor that the id -1 refers to, so a loop over them can fetch each
// record with GetGuiCtrl(-1).
long CDialog::First() {
    m_cursor = 0;
    return Exists();
}

long CDialog::Next() {
    // The cursor stops at the list's size, the position that Exists reports as the end.
    if (m_cursor < m_records->list.size()) ++m_cursor;
    return Exists();
}

long CDialog::Exists() { return m_cursor < m_records->list.size() ? 1 : 0; }

void CDialog::AddGuiCtrl(TGuiCtrl* record, long flags) {
    if (!record) return;
    // The dialog owns the record from here on. The raw pointer used below stays valid because the
    // list keeps the object alive.
    Records::Owned owned(record);
    auto& list = m_records->list;
    if (GuiFlags(flags) & XWIN_ZORDERFIRST) list.insert(list.begin(), std::move(owned));
    else list.push_back(std::move(owned));
    if (record->control) AddCntrl(record->control, flags);
}

long CDialog::RemoveGuiCntrl(TGuiCtrl* record) {
    auto& list = m_records->list;
    auto it = std::find_if(list.begin(), list.end(), [record](const Records::Owned& r) { return r.get() == record; });
    if (it == list.end()) return 0;
    // Gives the record and its control back to the caller undeleted; erasing without this would
    // delete both.
    it->release();
    list.erase(it);
    // Keeps the cursor within the list: at the end of 5 records, it goes from 5 to 4 when one is
    // removed.
    if (m_cursor > list.size()) m_cursor = list.size();
    return record->control ? RemoveCntrl(record->control) : 1;
}

void CDialog::AddKeyStealer() {
    auto* record = new TGuiCtrl;
    record->type = GUICTRL_KEYSTEALER;
    record->id = 0;
    record->control = new CKeyStealer;
    AddGuiCtrl(record, XWIN_ZORDERLAST);
}

long CDialog::SetSize(long width, long height) {
    // The old width must be saved before the base class changes it, as the controls are shifted by
    // the difference between old and new.
    const long oldWidth = m_width;
    const long result = CWindow::SetSize(width, height);
    AdjustControlXPositions(static_cast<int>(oldWidth), static_cast<int>(width));
    return result;
}

// Makes new controls, where the copy constructor shares them. It stops at the first control that
// cannot be cloned and returns false; the dialog then keeps the copies made so far and is not
// registered with the window controller.
bool CDialog::Clone(CDialog& other, GUICallback callback, void* userData) {
    CWindow::Clone(other);
    m_created = other.m_created;
    // Makes sure the clones do not end up in a list that another dialog uses.
    Records& records = OwnRecords();
    for (const auto& source : other.m_records->list) {
        CControlBase* copy = nullptr;
        if (source->control) {
            copy = source->control->Clone();
            if (!copy) {
                Logger().Error("CDialog::Clone: Failed to clone dialog(%s), control(%s)'s type does not support "
                               "cloning atm.",
                               other.GetResID().c_str(), source->control->GetResID().c_str());
                return false;
            }
            copy->SetParent(m_id, this);
        }
        Records::Owned record(new TGuiCtrl);
        record->type = source->type;
        record->id = source->id;
        record->control = copy;
        records.list.push_back(std::move(record));
        if (copy) AddCntrl(copy, XWIN_ZORDERLAST);
    }
    return glb && glb->winCtrl && glb->winCtrl->AddWindow(this, callback, userData);
}

// Succeeds only with all four bitmaps. Without a "Bitmap" item the outputs are left untouched, but
// if just some bitmaps are missing the others have already been assigned.
long CDialog::GetBitmaps(CResData* data, const BitmapClip*& a, const BitmapClip*& b, const BitmapClip*& c,
                         const BitmapClip*& d) {
    if (!data || !data->FindItem("Bitmap")) return 0;
    long x = 0;
    long y = 0;
    a = data->GetBitmap(0, &x, &y);
    b = data->GetBitmap(1, &x, &y);
    c = data->GetBitmap(2, &x, &y);
    d = data->GetBitmap(3, &x, &y);
    return a && b && c && d ? 1 : 0;
}

// The dialog is valid if every record has a valid type, every control present is valid and the
// window itself is; a record without a control does not count against it.
CDialog::operator int() const {
    for (const auto& record : m_records->list) {
        if (!record->HasValidType()) return 0;
        if (record->control && !static_cast<int>(*record->control)) return 0;
    }
    return CWindowBase::operator int();
}
