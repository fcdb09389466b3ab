#include "setupwiz/presentation/registrationpages.h"

#include "setupwiz/presentation/registrationviews.h"

namespace installer {

namespace {

// A registration view as the wizard drives it; its own Show is called, not
// the base page's.
template <class View>
class PageOf : public RegistrationPage {
public:
    bool Init() override { return view_.Init(); }
    void Destroy() override { view_.Destroy(); }
    bool Show(bool show) override { return view_.Show(show); }
    bool Tick() override { return view_.Tick(); }
    bool IsNextPressed() override { return view_.IsNextPressed(); }
    bool TakeCancelPressed() override { return view_.TakeCancelPressed(); }

private:
    View view_;
};

}  // namespace

RegistrationPages MakeRegistrationPages() {
    RegistrationPages pages;
    pages.newPlayer = std::make_unique<PageOf<NewPlayerView>>();
    pages.playerInfo = std::make_unique<PageOf<PlayerInfoView>>();
    pages.registrationComplete = std::make_unique<PageOf<RegistrationCompleteView>>();
    return pages;
}

}  // namespace installer
