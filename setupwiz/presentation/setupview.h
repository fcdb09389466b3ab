#pragma once
// installer::SetupView: the common base of the installer's pages. A page
// loads its own resource file ("xrs/gui_installer_<page>.xrs"), builds one
// dialog from it, records which of its buttons the player released and is
// shown, hidden and polled by the wizard. The next and cancel flags stay
// set once set; the wizard reads next and consumes cancel.
#include <memory>
#include <string>
#include <vector>

#include "lobbykit/dialogs/messagedialog.h"

namespace msgcoord {
template <class T>
class SubscriptionHookup;
}

namespace installer {

// Control states the pages set (released is the normal enabled state).
constexpr long kReleased = 2;
constexpr long kDisabled = 4;
constexpr long kHidden = 5;

// The text with blanks, tabs, carriage returns and line feeds trimmed off
// both ends.
std::string TrimBlanks(const std::string& text);

// The text of the identifier in the current language. When the kit has
// none (its texts could not be loaded: a file map that lacks the language's
// files), the installer's own English text of the identifiers that its
// error boxes and the key-code page's box show, so that no box comes up
// empty; empty for any other identifier.
std::string TextOrBuiltIn(const std::string& id);

// The text of the identifier as TextOrBuiltIn finds it; the identifier
// itself when there is none.
std::string TextOrId(const std::string& id);

// The flag's value; the flag is cleared.
inline bool TakeFlag(bool& flag) {
    const bool was = flag;
    flag = false;
    return was;
}

class SetupView {
public:
    SetupView();
    SetupView(const SetupView&) = delete;
    SetupView& operator=(const SetupView&) = delete;
    virtual ~SetupView();

    // Initialises the error box.
    virtual bool Init();
    // Destroys the error box; the pages destroy their dialog too.
    virtual void Destroy();
    virtual bool IsNextPressed();
    virtual bool IsCancelPressed();
    virtual bool TakeNextPressed();
    virtual bool TakeCancelPressed();
    virtual void OnErrorDialogDone(const std::vector<std::string>& arguments);
    // The page's sub-steps, once a frame; false ends the installer.
    virtual bool Tick() { return true; }

    // Shows the error box with the texts of the two identifiers (an
    // identifier without text is shown itself).
    void ShowError(const std::string& titleId, const std::string& messageId);
    // Shows the error box with these texts.
    void ShowErrorText(const std::string& title, const std::string& message);

protected:
    bool next_ = false;
    bool cancel_ = false;
    common::MessageDialog errorBox_;
    bool errorShown_ = false;

private:
    std::unique_ptr<msgcoord::SubscriptionHookup<SetupView>> hookup_;
};

}  // namespace installer
