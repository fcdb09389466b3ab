#pragma once
// CDialog: a window built from a window definition of a resource file: its
// place, flags, background, opacity, drag area and controls. Create finds
// the definition by the window's id, builds every control it lists, keeps a
// record for each, registers the window with the window manager and shows
// or hides it; the owner then reaches the controls by id.
//
// The dialog owns its records and their controls. Copies share them: the
// last dialog that lets go deletes them, once.
#include <functional>
#include <memory>
#include <string>

#include "basekit/gui/dialogs/guictrl.h"
#include "basekit/gui/windows/guidefs.h"
#include "basekit/gui/windows/window.h"
#include "basekit/export.h"

class BitmapClip;
class CButton;
class CControlBase;
class CResData;
class CTooltip;
class SliderEx;

namespace dialogread {
struct CommonDef;
struct CreateValues;
struct SliderDef;
struct WindowDef;
}

class BASEKIT_API CDialog : public CWindow {
public:
    CDialog();
    // The window part and the created flag are copied; records and
    // controls are shared.
    CDialog(const CDialog& other);
    CDialog& operator=(const CDialog& other);
    ~CDialog() override;

    // Unregisters and destroys the window and lets go of the records (the
    // last holder deletes them); 0 without the process globals.
    virtual long Destroy();

    // Bit value 1 of options creates the dialog hidden. 1 on success.
    long Create(CResData* data, long id, GUICallback callback, long options, void* userData);
    bool IsShowing() const;

    CControlBase* GetCtrl(long id);
    TGuiCtrl* GetGuiCtrl(long id);
    bool SetCtrlState(long id, long state);
    bool SetText(long id, const char* text);
    bool SetText(long id, const std::string& text);
    std::string GetText(long id);

    // The record list and its cursor.
    long First();
    long Next();
    long Exists();

    // Takes ownership of the record; its control joins the window.
    void AddGuiCtrl(TGuiCtrl* record, long flags);
    // Gives the record and its control back to the caller.
    long RemoveGuiCntrl(TGuiCtrl* record);
    // A control placed last that takes every key no other control took.
    void AddKeyStealer();

    long SetSize(long width, long height) override;
    // Copies other with clones of its controls and registers the copy.
    bool Clone(CDialog& other, GUICallback callback, void* userData);
    // "Bitmap" of the current chunk: four clips; 1 only when all four exist.
    long GetBitmaps(CResData* data, const BitmapClip*& a, const BitmapClip*& b, const BitmapClip*& c,
                    const BitmapClip*& d);
    // Consistency check of the records, their controls and the window.
    operator int() const;

protected:
    // Reads the current item of the window chunk: 0 for a control read or an
    // item that is not a control, 1 for a failure. The record made (if any)
    // is handed to the caller.
    long GetCntrl(CResData* data, TGuiCtrl*& record, TGuiCtrl* parent);
    // The common control keywords of the current chunk, applied to control.
    long GetCommon(CResData* data, CControlBase* control, const char* kind, const std::string& name);

    // Readers of the control types; the cursor in the control's chunk.
    long GetButton(CResData* data, TGuiCtrl* record, const std::string& name);
    long GetTimeout(CResData* data, TGuiCtrl* record, const std::string& name);
    long GetControlContainer(CResData* data, TGuiCtrl* record, const std::string& name);
    long GetCanvas(CResData* data, TGuiCtrl* record, const std::string& name);
    long GetDragHandle(CResData* data, TGuiCtrl* record, const std::string& name);
    long GetVideo(CResData* data, TGuiCtrl* record, const std::string& name);
    long GetBrowserControl(CResData* data, TGuiCtrl* record, const std::string& name);
    long GetTransparent(CResData* data, TGuiCtrl* record, const std::string& name);
    long GetCreateStatic(CResData* data, TGuiCtrl* record, const std::string& name);
    long GetStatic(CResData* data, TGuiCtrl* record, const std::string& name);
    long GetCheckbox(CResData* data, TGuiCtrl* record, const std::string& name);
    long GetEdit(CResData* data, TGuiCtrl* record, const std::string& name);
    long GetGroupbox(CResData* data, TGuiCtrl* record, const std::string& name);
    long GetListView(CResData* data, TGuiCtrl* record, const std::string& name);
    // Reads the controls defined inside a container's definition (every item
    // but its "Create") and hands each record to take; false when one fails.
    template <typename Take>
    bool ReadChildren(CResData* data, TGuiCtrl* parent, Take take);
    long GetRadiobtn(CResData* data, TGuiCtrl* record, const std::string& name);
    long GetSlider(CResData* data, TGuiCtrl* record, const std::string& name);
    long GetTextView(CResData* data, TGuiCtrl* record, const std::string& name);
    long GetComboboxEx(CResData* data, TGuiCtrl* record, const std::string& name);
    long GetURL(CResData* data, TGuiCtrl* record, const std::string& name);
    long GetTreeView(CResData* data, TGuiCtrl* record, const std::string& name);
    long GetScrolltext(CResData* data, TGuiCtrl* record, const std::string& name);
    long GetProgressEx(CResData* data, TGuiCtrl* record, const std::string& name);
    // The "Tooltip" sub-chunk of a button, static or check box: make
    // creates the owner's tooltip from the tooltip's "Create" values.
    long GetTooltip(CResData* data, const std::function<CTooltip*(const dialogread::CreateValues&)>& make,
                    const std::string& name);
    // The "Caption" sub-chunk of a check box or radio button.
    long GetCaption(CResData* data, CControlBase* caption, const std::string& name);

private:
    struct Records;

    // Runs the reader of the record's type; -1 when no reader builds it.
    long ReadControl(CResData* data, TGuiCtrl* record, const std::string& name);
    long ApplyCommon(CControlBase* control, const dialogread::CommonDef& def, const char* kind,
                     const std::string& name);
    void ApplyWindow(const dialogread::WindowDef& def);
    // A slider read by the slider reader; parts are its up, down and drag
    // buttons.
    long ApplySlider(CControlBase* slider, CControlBase* const parts[3], const dialogread::SliderDef& def,
                     const std::string& name);
    long ApplySliderEx(SliderEx* slider, const dialogread::SliderDef& def, const std::string& name);
    // The window part and the window's control list of other.
    void CopyWindow(const CDialog& other);
    // This dialog's records alone (copies keep theirs).
    Records& OwnRecords();

    std::shared_ptr<Records> m_records;
    size_t m_cursor = 0;
    bool m_created = false;
};
