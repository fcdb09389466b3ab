#pragma once
// The registration pages as the wizard drives them: the new player's name
// and password, the registration form and the registration result. The
// wizard only initialises, shows, ticks and polls them; MakeRegistrationPages
// builds the installer's own.
#include <memory>

namespace installer {

class RegistrationPage {
public:
    virtual ~RegistrationPage() = default;
    virtual bool Init() = 0;
    virtual void Destroy() = 0;
    virtual bool Show(bool show) = 0;
    // One frame of the page's own steps; false ends the installer.
    virtual bool Tick() = 0;
    virtual bool IsNextPressed() = 0;
    virtual bool TakeCancelPressed() = 0;
};

struct RegistrationPages {
    std::unique_ptr<RegistrationPage> newPlayer;
    std::unique_ptr<RegistrationPage> playerInfo;
    std::unique_ptr<RegistrationPage> registrationComplete;
};

// The installer's registration pages (registrationviews.h). A page that is
// missing (null) is neither initialised nor shown, and its step waits for
// the player to leave.
RegistrationPages MakeRegistrationPages();

}  // namespace installer
