// The installer's pages worked by the keyboard alone, in a real SDL window
// on a virtual X server, with the download strip shown over them as the
// wizard has it: one key per action, each waited for, a picture kept when
// it does not come. Each page starts with the keys and the mark on its
// first choice; Tab walks every control of each page that takes input and
// Shift+Tab walks back; the leave question answers Return and Escape
// with Stay and gives the page its keys back, and only Tab to Leave with
// Return leaves; a combo box's selection moves by the arrows and its list
// opens with F4 or Alt+Down (Return picks, Escape closes), a group's choice
// by the arrows, the terms box toggles by Space and the avatar arrows turn
// by Return; once the form's error box has gone, the field it names has the
// keys. Pictures are kept in "test-output/" beside the test program.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/gui/controls/checkbox.h"
#include "basekit/gui/controls/comboboxex.h"
#include "basekit/gui/controls/edit.h"
#include "basekit/gui/controls/sliderex.h"
#include "common/update/countrylist.h"
#include "setupwiz/presentation/registrationviews.h"
#include "setupwiz/presentation/views.h"
#include "tests/setupwiz/pageinput.h"

namespace {

namespace fs = std::filesystem;
using namespace pageinput;

class InstallerKeysTest : public PageInputTest {
protected:
    void SetUp() override {
        PageInputTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        fs::create_directories("pictures");
        fs::copy_file(fs::path(CASINO_DEMO_PICTURES) / "avatars.tga", "pictures/avatars.tga",
                      fs::copy_options::overwrite_existing);
        ASSERT_TRUE(strip_.Init());
        strip_.Show(true);
    }
    void TearDown() override {
        strip_.Destroy();
        PageInputTest::TearDown();
    }

    // The id of the focused control of the dialog; 0 without one.
    static long FocusOf(CDialog& dialog) { return dialog.GetFocus() ? dialog.GetFocus()->GetID() : 0; }
    // Tab, one press at a time, each moving the focus, until the control
    // has it.
    void TabTo(CDialog& dialog, long id, const std::string& picture) {
        for (int i = 0; i < 30 && FocusOf(dialog) != id; ++i) {
            const long from = FocusOf(dialog);
            ASSERT_TRUE(PressUntil("Tab", [&] { return FocusOf(dialog) != from; }, picture));
        }
        ASSERT_EQ(FocusOf(dialog), id);
    }

    // Whether the picture shows the focus mark around the focused control
    // (a field, which shows its caret instead, has none).
    static bool MarkShown(CDialog& dialog, const testenv::Picture& picture) {
        CRect area;
        CControlBase* focus = dialog.GetFocus();
        if (!focus || !focus->GetFocusArea(area)) return focus != nullptr;
        return testenv::FocusMarked(picture, static_cast<int>(dialog.GetX() + area.left),
                                    static_cast<int>(dialog.GetY() + area.top), static_cast<int>(area.Width()),
                                    static_cast<int>(area.Height()));
    }

    // From the focus it has, marked before any key, each Tab gives the next
    // id of the list, and Shift+Tab then the one before.
    void TabWalks(CDialog& dialog, const std::vector<long>& order, const std::string& name) {
        SCOPED_TRACE(name);
        ASSERT_GE(order.size(), 2u);
        ASSERT_EQ(FocusOf(dialog), order.front()) << "the focus a shown page takes";
        const testenv::Picture start = Screen();
        Keep(name + "-start", start);
        EXPECT_TRUE(MarkShown(dialog, start)) << "no mark before the first Tab (picture " << name << "-start.png)";
        for (size_t i = 1; i < order.size(); ++i) {
            ASSERT_TRUE(PressUntil("Tab", [&] { return FocusOf(dialog) == order[i]; },
                                   name + "-tab-" + std::to_string(i)))
                << "Tab " << i << " should reach " << order[i] << ", the focus is on " << FocusOf(dialog);
            if (i == 1) Keep(name + "-tab", Screen());
        }
        const long back = order[order.size() - 2];
        EXPECT_TRUE(PressUntil("shift+Tab", [&] { return FocusOf(dialog) == back; }, name + "-shift-tab"))
            << "Shift+Tab should reach " << back << ", the focus is on " << FocusOf(dialog);
    }

    installer::DownloadView strip_;
};

// Every page's controls that take input, in the order Tab walks them from
// the focus the page takes when shown, around to that focus again.
TEST_F(InstallerKeysTest, TabWalksEveryPageAndShiftTabWalksBack) {
    ASSERT_TRUE(common::KeyCode::Instance().Init());
    struct Page {
        const char* name;
        std::function<std::unique_ptr<installer::SetupPage>()> make;
        std::vector<long> order;
    };
    const Page pages[] = {
        {"language", [] { return std::make_unique<installer::LanguageSelectionView>(); }, {4101, 4120, 4121, 4101}},
        {"keycode", [] { return std::make_unique<installer::KeyCodeView>(); }, {9001, 9020, 9021, 9001}},
        {"packages", [] { return std::make_unique<installer::GamePackageView>(); }, {3001, 3020, 3021, 3001}},
        {"account", [] { return std::make_unique<installer::ExistingPlayerView>(); }, {4001, 4020, 4021, 4001}},
        {"newplayer", [] { return std::make_unique<installer::NewPlayerView>(); }, {5001, 5002, 5003, 5020, 5021, 5001}},
        {"playerinfo",
         [] { return std::make_unique<installer::PlayerInfoView>(); },
         {6002, 6003, 6004, 6005, 6007, 6010, 6014, 6015, 6016, 6017, 6018, 6019, 6020, 6022, 6023, 6025,
          6031, 6032, 6040, 6041, 6101, 6002}},
        {"complete", [] { return std::make_unique<installer::RegistrationCompleteView>(); }, {7020, 7021, 7020}},
    };
    for (const Page& each : pages) {
        std::unique_ptr<installer::SetupPage> page = each.make();
        ASSERT_TRUE(page->Init()) << each.name;
        page->Show(true);
        TabWalks(page->Dialog(), each.order, each.name);
        page->Show(false);
        page->Destroy();
    }
}

// The final page while the games are still coming has the keys and the
// mark on Cancel; once they are there Cancel goes, and the keys and the
// mark go to Finish, which Return presses.
TEST_F(InstallerKeysTest, TheFinalPageMarksFinishOnceTheGamesAreThere) {
    struct Download : installer::PackageDownload {
        bool InstallAndUpdateModules(const std::vector<std::string>&) override { return true; }
        bool IsActive() override { return active; }
        bool active = true;
    } download;
    installer::FinishView finish(download);
    ASSERT_TRUE(finish.Init());
    finish.Show(true);
    ASSERT_TRUE(finish.Tick());
    EXPECT_EQ(FocusOf(finish.Dialog()), 8021);
    const testenv::Picture waiting = Screen();
    Keep("finish-waiting", waiting);
    EXPECT_TRUE(MarkShown(finish.Dialog(), waiting)) << "no mark while the games come (finish-waiting.png)";
    download.active = false;
    ASSERT_TRUE(finish.Tick());
    EXPECT_EQ(FocusOf(finish.Dialog()), 8020);
    const testenv::Picture done = Screen();
    Keep("finish-done", done);
    EXPECT_TRUE(MarkShown(finish.Dialog(), done)) << "no mark on Finish (finish-done.png)";
    EXPECT_TRUE(PressUntil(
        "Return", [&] { return finish.IsNextPressed(); }, "finish-return"));
    finish.Show(false);
    finish.Destroy();
}

// The leave question over the language page and over the key-code page: an
// Escape on the page asks it; Return and Escape both stay, and the page has
// its keys again (the field its typing, where it stood; the page Return and
// Escape); Tab to Leave and Return leaves.
TEST_F(InstallerKeysTest, TheLeaveQuestionStaysOnReturnAndEscapeAndThePageHasItsKeysBack) {
    installer::ExitInstallerView question;
    ASSERT_TRUE(question.Init());
    const auto asks = [&](installer::SetupPage& page, const std::string& name) {
        ASSERT_TRUE(PressUntil("Escape", [&] { return page.Tick() && page.TakeCancelPressed(); }, name + "-escape"));
        ASSERT_TRUE(question.Show());
    };
    const auto stays = [&](const std::string& key, const std::string& name) {
        EXPECT_TRUE(PressUntil(key, [&] {
            question.ProcessButtons();
            return question.TakeExitCancelled();
        }, name)) << key << " did not stay";
        EXPECT_FALSE(question.TakeExitConfirmed()) << key << " left";
    };

    installer::LanguageSelectionView language;
    ASSERT_TRUE(language.Init());
    language.Show(true);
    for (const std::string key : {"Return", "Escape"}) {
        asks(language, "language");
        Keep("question-" + key, Screen());
        stays(key, "language-question-" + key);
        ASSERT_FALSE(question.IsShowing());
        EXPECT_TRUE(PressUntil("Return", [&] { return language.IsNextPressed(); }, "language-after-" + key))
            << "the page lost its keys to the question";
        language.Show(false);
        language.Destroy();
        ASSERT_TRUE(language.Init());
        language.Show(true);
    }
    language.Show(false);
    language.Destroy();

    ASSERT_TRUE(common::KeyCode::Instance().Init());
    installer::KeyCodeView keyCode;
    ASSERT_TRUE(keyCode.Init());
    keyCode.Show(true);
    auto* field = dynamic_cast<Edit*>(keyCode.Dialog().GetCtrl(9001));
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(Xdotool("type --delay 40 AB"), "");
    ASSERT_TRUE(FramesUntil([&] { return field->GetText() == "AB"; })) << field->GetText();
    asks(keyCode, "keycode");
    stays("Escape", "keycode-question");
    ASSERT_EQ(Xdotool("type --delay 40 C"), "");
    EXPECT_TRUE(FramesUntil([&] { return field->GetText() == "ABC"; }))
        << "the field lost its typing to the question: [" << field->GetText() << "]";
    Keep("keycode-after-question", Screen());

    // Leaving takes Tab to Leave, then Return.
    asks(keyCode, "keycode-leave");
    CDialog* shown = nullptr;
    for (CWindowBase* window : glb->winCtrl->GetWindowList()) {
        if (window->GetID() == 13000) shown = dynamic_cast<CDialog*>(window);
    }
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(PressUntil("Tab", [&] { return FocusOf(*shown) == 13001; }, "question-tab"));
    Keep("question-leave-marked", Screen());
    EXPECT_TRUE(PressUntil("Return", [&] {
        question.ProcessButtons();
        return question.TakeExitConfirmed();
    }, "question-leave"));
    keyCode.Show(false);
    keyCode.Destroy();
}

// What the keys change: the language list, which has the keys once the
// first page shows, opens by F4 and by Alt+Down, its Escape closes it and
// leaves the page be, its Return picks, and Return on the closed list goes
// on; the package and the account choices move by the arrows once their
// pages show; on the form the birth day
// moves by the arrows and its list opens with its scroll bar, the terms box
// toggles by Space and the avatar turns by Return on its arrow.
TEST_F(InstallerKeysTest, TheKeysChangeTheChoicesOfThePages) {
    installer::LanguageSelectionView language;
    ASSERT_TRUE(language.Init());
    language.Show(true);
    auto* languages = dynamic_cast<CComboboxEx*>(language.Dialog().GetCtrl(4101));
    ASSERT_NE(languages, nullptr);
    ASSERT_EQ(FocusOf(language.Dialog()), 4101) << "the first page starts with the keys on its list";
    for (const char* open : {"F4", "alt+Down"}) {
        EXPECT_TRUE(PressUntil(open, [&] { return languages->IsListOpen(); }, std::string("language-") + open));
        Keep(std::string("language-open-") + open, Screen());
        EXPECT_TRUE(PressUntil("Escape", [&] { return !languages->IsListOpen(); }, "language-escape"));
        FramesUntil([] { return false; });
        EXPECT_FALSE(language.TakeCancelPressed()) << "Escape on the open list cancelled the page";
    }
    ASSERT_TRUE(PressUntil("F4", [&] { return languages->IsListOpen(); }, "language-reopen"));
    EXPECT_TRUE(PressUntil("Return", [&] { return !languages->IsListOpen(); }, "language-pick"));
    EXPECT_EQ(languages->GetSelectedIndex(), 0);
    FramesUntil([] { return false; });
    EXPECT_FALSE(language.IsNextPressed()) << "Return on the open list went on";
    EXPECT_TRUE(PressUntil("Return", [&] { return language.IsNextPressed(); }, "language-return"))
        << "Return on the closed list did not go on";
    language.Show(false);
    language.Destroy();

    installer::GamePackageView packages;
    ASSERT_TRUE(packages.Init());
    packages.Show(true);
    CControlBase* group = packages.Dialog().GetCtrl(3001);
    ASSERT_NE(group, nullptr);
    const long package = group->GetSelected();
    EXPECT_TRUE(PressUntil(
        "Down", [&] { return group->GetSelected() != package; }, "packages-down"))
        << "Down did not move the package once the page showed";
    Keep("packages-choice", Screen());
    packages.Show(false);
    packages.Destroy();

    installer::ExistingPlayerView account;
    ASSERT_TRUE(account.Init());
    account.Show(true);
    const int before = account.GetChoice();
    ASSERT_NE(before, 0);
    EXPECT_TRUE(PressUntil("Down", [&] { return account.GetChoice() == 3 - before; }, "account-down"));
    Keep("account-choice", Screen());
    EXPECT_TRUE(PressUntil("Up", [&] { return account.GetChoice() == before; }, "account-up"));
    EXPECT_TRUE(PressUntil("Return", [&] { return account.IsNextPressed(); }, "account-return"));
    account.Show(false);
    account.Destroy();

    installer::PlayerInfoView form;
    ASSERT_TRUE(form.Init());
    form.Show(true);
    CDialog& dialog = form.Dialog();
    auto* day = dynamic_cast<CComboboxEx*>(dialog.GetCtrl(6005));
    ASSERT_NE(day, nullptr);
    ASSERT_NO_FATAL_FAILURE(TabTo(dialog, 6005, "form-tab"));
    const int picked = day->GetSelectedIndex();
    EXPECT_TRUE(PressUntil("Down", [&] { return day->GetSelectedIndex() == picked + 1; }, "form-day-down"));
    // The list of 31 days shows a scroll bar beside its rows.
    ASSERT_TRUE(PressUntil("alt+Down", [&] { return day->IsListOpen(); }, "form-day-open"));
    const testenv::Picture open = Screen();
    Keep("form-day-list", open);
    ASSERT_TRUE(day->NeedsSlider());
    SliderEx* bar = day->GetSlider();
    ASSERT_NE(bar, nullptr);
    const int barX = static_cast<int>(dialog.GetX() + bar->GetX()), barY = static_cast<int>(dialog.GetY() + bar->GetY());
    // Its thumb, below its up arrow, stands out from the rows.
    const int thumbY = barY + 14;
    const uint32_t row = open.At(static_cast<int>(dialog.GetX() + day->GetX() + 24), thumbY);
    EXPECT_GT(Distance(open.At(barX + static_cast<int>(bar->GetWidth()) / 2, thumbY), row), 60)
        << "no scroll bar beside the rows";
    EXPECT_TRUE(PressUntil("End", [&] { return day->GetHoverIndex() == 30; }, "form-day-end"));
    EXPECT_TRUE(PressUntil("Return", [&] { return !day->IsListOpen(); }, "form-day-pick"));
    EXPECT_EQ(day->GetSelectedIndex(), 30);

    auto* terms = dynamic_cast<CCheckbox*>(dialog.GetCtrl(6040));
    ASSERT_NE(terms, nullptr);
    ASSERT_NO_FATAL_FAILURE(TabTo(dialog, 6031, "form-tab"));
    const int avatar = form.GetAvatarIndex();
    ASSERT_TRUE(PressUntil("Tab", [&] { return FocusOf(dialog) == 6032; }, "form-avatar-next"));
    EXPECT_TRUE(PressUntil("Return", [&] { return form.GetAvatarIndex() != avatar; }, "form-avatar-return"));
    ASSERT_NO_FATAL_FAILURE(TabTo(dialog, 6040, "form-tab"));
    const long state = terms->GetState();
    EXPECT_TRUE(PressUntil("space", [&] { return terms->GetState() != state; }, "form-terms-space"));
    Keep("form-terms", Screen());
    form.Show(false);
    form.Destroy();
}

// On a fresh form, the terms box reached by Tab and ticked by Space: Create,
// enabled by the tick, stands in the Tab order at once, between Read and
// Cancel, both ways; unticked, it leaves it again.
TEST_F(InstallerKeysTest, CreateEnabledByTheTermsBoxTakesItsPlaceInTheTabOrderAtOnce) {
    installer::PlayerInfoView form;
    ASSERT_TRUE(form.Init());
    form.Show(true);
    CDialog& dialog = form.Dialog();
    ASSERT_EQ(FocusOf(dialog), 6002);
    ASSERT_NO_FATAL_FAILURE(TabTo(dialog, 6040, "create-tab"));
    CControlBase* create = dialog.GetCtrl(6100);
    ASSERT_EQ(create->GetState(), XGUI_DISABLED);
    ASSERT_TRUE(PressUntil("space", [&] { return create->GetState() != XGUI_DISABLED; }, "create-ticked"));
    for (const long next : {6041L, 6100L}) {
        ASSERT_TRUE(PressUntil("Tab", [&] { return FocusOf(dialog) == next; }, "create-tab-" + std::to_string(next)))
            << "the focus is on " << FocusOf(dialog);
    }
    Keep("create-marked", Screen());
    ASSERT_TRUE(PressUntil("Tab", [&] { return FocusOf(dialog) == 6101; }, "create-cancel"));
    ASSERT_TRUE(PressUntil("shift+Tab", [&] { return FocusOf(dialog) == 6100; }, "create-back"))
        << "the focus is on " << FocusOf(dialog);
    // Unticked, Create is off and out of the walk: Read goes to Cancel.
    for (const long back : {6041L, 6040L}) {
        ASSERT_TRUE(PressUntil("shift+Tab", [&] { return FocusOf(dialog) == back; }, "create-untick-back"));
    }
    ASSERT_TRUE(PressUntil("space", [&] { return create->GetState() == XGUI_DISABLED; }, "create-unticked"));
    for (const long next : {6041L, 6101L}) {
        ASSERT_TRUE(PressUntil("Tab", [&] { return FocusOf(dialog) == next; }, "create-off-" + std::to_string(next)))
            << "the focus is on " << FocusOf(dialog);
    }
    form.Show(false);
    form.Destroy();
}

// The form sent by Return on Create with the zip code left empty: once
// Return has closed the error box, the zip code field has the keys, and the
// digits typed next land in it.
TEST_F(InstallerKeysTest, TheFieldTheErrorBoxNamesHasTheKeysOnceTheBoxHasGone) {
    // One country, as the cache file keeps it: name, 0x01, code, 0x01, hidden.
    const char kCountry[] = "Sweden\x01SE\x01\x00";
    testenv::WriteFile(CCountryList::kCacheFile, std::string(kCountry, sizeof kCountry));
    ASSERT_EQ(CCountryList::LoadFromFile(), 1);
    installer::PlayerInfoView form;
    ASSERT_TRUE(form.Init());
    form.Show(true);
    CDialog& dialog = form.Dialog();
    for (const std::pair<long, const char*>& filled :
         {std::pair<long, const char*>{6002, "Ann"}, {6004, "Lee"}, {6014, "Main Street 1"}, {6017, "Oslo"}}) {
        dialog.GetCtrl(filled.first)->SetText(filled.second);
    }
    auto* country = dynamic_cast<CComboboxEx*>(dialog.GetCtrl(6020));
    ASSERT_NE(country, nullptr);
    ASSERT_TRUE(country->SetSelected(0));
    auto* zip = dynamic_cast<Edit*>(dialog.GetCtrl(6018));
    ASSERT_NE(zip, nullptr);
    dialog.SetFocus(dialog.GetCtrl(6040));
    ASSERT_TRUE(PressUntil("space", [&] { return dialog.GetCtrl(6100)->GetState() != XGUI_DISABLED; }, "zip-terms"));
    for (const long next : {6041L, 6100L}) {
        ASSERT_TRUE(PressUntil("Tab", [&] { return FocusOf(dialog) == next; }, "zip-tab"));
    }
    ASSERT_TRUE(PressUntil("Return", [&] { return form.Tick() && BoxShows(); }, "zip-create"));
    Keep("zip-box", Screen());
    ASSERT_TRUE(PressUntil("Return", [&] { return !BoxShows(); }, "zip-box-closed"));
    EXPECT_TRUE(FramesUntil([&] { return FocusOf(dialog) == 6018; }))
        << "the focus is on " << FocusOf(dialog) << ", not on the zip code";
    ASSERT_EQ(Xdotool("type --delay 40 0150"), "");
    EXPECT_TRUE(FramesUntil([&] { return zip->GetText() == "0150"; }))
        << "the digits went elsewhere: zip code [" << zip->GetText() << "]";
    Keep("zip-typed", Screen());
    form.Show(false);
    form.Destroy();
    CCountryList::DumpList();
}

// The back office calls the user name taken while the person's keys are in
// the password's second field; its answer comes as a message whenever it
// comes, here while the download strip below the page moves on. Once Return
// has closed the box, the user name has the keys (the caret behind its
// text), and what is typed next lands in it, not in the password.
TEST_F(InstallerKeysTest, ATakenUserNameHasTheKeysOnceTheBoxHasGone) {
    installer::NewPlayerView page;
    ASSERT_TRUE(page.Init());
    page.Show(true);
    CDialog& dialog = page.Dialog();
    for (const std::pair<long, const char*>& filled :
         {std::pair<long, const char*>{5001, "roadrunner"}, {5002, "Wheel2Spin"}, {5003, "Wheel2Spin"}}) {
        dialog.GetCtrl(filled.first)->SetText(filled.second);
    }
    dialog.SetFocus(dialog.GetCtrl(5003));
    msgcoord::Message taken("Player.UsernameCheck.Failed");
    taken.AddArgument("24101");
    msgcoord::Coordinator::Instance().SendAsync(taken);
    ASSERT_TRUE(FramesUntil([] { return BoxShows(); })) << "no box says that the name is taken";
    msgcoord::Message progress("Downloader.DownloadProgress");
    progress.AddArgument("Wheel");
    progress.AddArgument("0.5");
    msgcoord::Coordinator::Instance().SendAsync(progress);
    FramesUntil([] { return false; });
    Keep("taken-box", Screen());
    ASSERT_TRUE(PressUntil("Return", [] { return !BoxShows(); }, "taken-box-closed"));
    EXPECT_TRUE(FramesUntil([&] { return FocusOf(dialog) == 5001; }))
        << "the focus is on " << FocusOf(dialog) << ", not on the user name";
    ASSERT_EQ(Xdotool("type --delay 40 2"), "");
    EXPECT_TRUE(FramesUntil([&] { return dialog.GetText(5001) == "roadrunner2"; }))
        << "the key went elsewhere: user name [" << dialog.GetText(5001) << "]";
    EXPECT_EQ(dialog.GetText(5003), "Wheel2Spin");
    Keep("taken-typed", Screen());
    page.Show(false);
    page.Destroy();
}

}  // namespace
