#pragma once
// common::MessageDialog: the client's message box, built from
// "xrs/gui_common_messagedialog.xrs": a title, a text, an icon ("iconBm<n>"
// of the file), one of three button sets and, in the layout with a
// checkbox, a checkbox. It does not block: Show opens it, and the button
// that closes it arrives as a message of the name given to Init carrying
// "OK", "CANCEL", "YES" or "NO". Each owner keeps its own box. Main thread
// only.
//
// The layout file holds two windows, 100000 without and 100010 with the
// checkbox (used when Init names a checkbox message). Their controls:
// 100001 OK (OK set), 100002 title, 100003 text, 100004 icon, 100005 the
// checkbox part, 100006 Yes, 100007 No, 100008 Cancel, 100009 OK (OK/Cancel
// set), 100011 the checkbox. A press on any other control of the box closes
// it with Cancel; ticking the checkbox sends the checkbox message with "1",
// clearing it with "0".
//
// The box takes the keys while it is open: the buttons' hot keys of the
// layout answer them, and Escape closes a box with only its OK button as OK.
// The focus stands on the button whose hot key is Return, else on the one
// whose hot key is Escape (a question that gives Return to none answers
// Return as Escape, the safe way), else on the first; Tab moves it, and
// Return or Space presses the focused button.
//
// While a box is open, quit requests are off; closing turns them on again
// (or back to what they were, with restore quit). The messages
// "MessageDialog.Button.Ok", ".Cancel", ".Yes" and ".No" press the button of
// every open box. Closing plays the sound "GUI_CONFIRM" of the sound player.
#include <memory>
#include <string>
#include <vector>

#include "basekit/resources/resdata.h"
#include "lobbykit/export.h"

class CControlBase;
class CDialog;

namespace msgcoord {
template <class T>
class SubscriptionHookup;
}

namespace common {

class LOBBYKIT_API MessageDialog {
public:
    enum DIALOG_TYPE { DIALOG_TYPE_OK = 0, DIALOG_TYPE_YES_NO = 1, DIALOG_TYPE_OK_CANCEL = 2 };
    enum DIALOG_RESULT {
        DIALOG_RESULT_NONE = -1,
        DIALOG_RESULT_OK = 0,
        DIALOG_RESULT_CANCEL = 1,
        DIALOG_RESULT_YES = 2,
        DIALOG_RESULT_NO = 3,
    };
    // The number n of the layout's bitmap "iconBm<n>".
    typedef int ICON_TYPES;

    static constexpr long kWindow = 100000;
    static constexpr long kWindowWithCheckbox = 100010;

    MessageDialog();
    MessageDialog(const MessageDialog&) = delete;
    MessageDialog& operator=(const MessageDialog&) = delete;
    // Deletes an open box (quit requests stay as they are).
    virtual ~MessageDialog();

    // The closed message (empty: none), the shown message (empty:
    // "MessageDialog.OnShow") and the checkbox message (empty: none, and the
    // layout without checkbox); loads the layout file.
    bool Init(const std::string& closedMessage, const std::string& shownMessage, const std::string& checkboxMessage);
    // Opens the box; false when one is open or it cannot be built.
    bool Show(std::string title, std::string text, ICON_TYPES icon, DIALOG_TYPE type, bool showCheckbox,
              bool restoreQuit);
    bool IsShowing() const { return dialog_ != nullptr; }
    void ToFront();
    // Closes the box without a result.
    void Destroy();
    // -1 until a button closes the box; kept until the next Show.
    DIALOG_RESULT GetResult() const { return result_; }

    // Plays "GUI_CONFIRM" and keeps the result.
    void SetResult(DIALOG_RESULT result);
    // The closed and the checkbox message (when named) carry the argument,
    // none when it is empty; the shown message always carries it.
    void SendClosedMsg(const std::string& argument);
    void SendShowedMsg(const std::string& argument);
    void SendCheckboxMsg(const std::string& argument);

private:
    class EscapeKey;

    static void GuiCallback(long message, long windowId, long control, long value, void* user);
    void CloseWithResult(DIALOG_RESULT result);
    void ShowButtons(DIALOG_TYPE type);
    // The shown button that holds the focus (ids of 0 are none).
    CControlBase* DefaultButton(const long (&shown)[2]);
    void SetState(long control, long state);
    void OnYes(const std::vector<std::string>& arguments);
    void OnNo(const std::vector<std::string>& arguments);
    void OnOk(const std::vector<std::string>& arguments);
    void OnCancel(const std::vector<std::string>& arguments);

    std::unique_ptr<CDialog> dialog_;
    std::unique_ptr<EscapeKey> escape_;
    CResData resources_;
    DIALOG_RESULT result_ = DIALOG_RESULT_NONE;
    std::string closedMessage_;
    std::string shownMessage_;
    std::string checkboxMessage_;
    std::unique_ptr<msgcoord::SubscriptionHookup<MessageDialog>> hookup_;
    bool restoreQuit_ = false;
    bool savedQuit_ = true;
};

}  // namespace common
