#pragma once
// TGuiCtrl: one control of a dialog, as the dialog keeps it: the type code
// of its window-definition keyword, its numeric id and the control itself.

#include "basekit/export.h"

class CControlBase;

// Type codes of the control records.
enum GuiCtrlType : long {
    GUICTRL_STATIC = 0,
    GUICTRL_BUTTON = 1,
    GUICTRL_GROUPBOX = 2,
    GUICTRL_RADIO = 3,
    GUICTRL_SLIDER = 4,
    GUICTRL_COMBOBOXEX = 5,
    GUICTRL_EDIT = 6,
    GUICTRL_CHECKBOX = 7,
    GUICTRL_SCROLLTEXT = 8,
    GUICTRL_TIMEOUT = 9,
    GUICTRL_URL = 10,
    GUICTRL_CONTROLCONTAINER = 11,
    GUICTRL_VIDEO = 12,
    GUICTRL_LISTVIEW = 13,
    GUICTRL_PROGRESSEX = 14,
    GUICTRL_KEYSTEALER = 15,  // made by the dialog, never written in a file
    GUICTRL_TREEVIEW = 16,
    GUICTRL_TEXTVIEW = 17,
    GUICTRL_TOOLTIP = 18,  // the temporary record of a control's tooltip
    GUICTRL_CANVAS = 19,
    GUICTRL_DRAGHANDLE = 20,
    GUICTRL_TRANSPARENT = 21,
    GUICTRL_BROWSERCONTROL = 22,
};

struct BASEKIT_API TGuiCtrl {
    long type = GUICTRL_STATIC;
    long id = 0;
    CControlBase* control = nullptr;  // owned by the dialog that keeps the record

    bool HasValidType() const { return type >= GUICTRL_STATIC && type <= GUICTRL_BROWSERCONTROL; }
};

// The type code of a control chunk's keyword, compared without letter case
// in the order the window definitions have always been matched in; -1 for
// a keyword that names no control.
BASEKIT_API long GuiCtrlTypeOf(const char* keyword);
