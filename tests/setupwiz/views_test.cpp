// The installer's pages and its exit dialog as a player meets them, on the
// GUI test bench with the demo brand kit: built from their resource files,
// buttons clicked through posted mouse messages, control states, texts,
// sounds asked for and published messages checked.
#include "setupwiz/presentation/views.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/gui/controls/boxcontrol.h"
#include "basekit/gui/controls/comboboxex.h"
#include "basekit/gui/controls/edit.h"
#include "basekit/gui/controls/progressex.h"
#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/windows/guidefs.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/resources/languagehandler.h"
#include "basekit/resources/stringlist.h"
#include "lobbykit/config/configmainxrs.h"
#include "lobbykit/config/keycode.h"
#include "lobbykit/config/languagefiles.h"
#include "lobbykit/dialogs/messagedialog.h"
#include "lobbykit/sound/soundplayer.h"
#include "setupwiz/presentation/registrationviews.h"
#include "tests/lobbykit/configpeer.h"
#include "tests/lobbykit/soundtest.h"
#include "tests/setupwiz/pagetest.h"
#include "tests/support/guibench.h"
#include "tests/support/testenv.h"

namespace {

using Names = std::vector<std::string>;

// The downloader as the pages see it: what they asked for and whether it
// still works.
class FakeDownload : public installer::PackageDownload {
public:
    // Records the asked-for modules in the order given and reports success without fetching
    // anything, so a test can compare the exact list afterwards. No test here makes a download
    // fail to start.
    bool InstallAndUpdateModules(const std::vector<std::string>& modules) override {
        started.push_back(modules);
        return true;
    }
    // The answer is whatever the test last put into active. The final page is driven through
    // waiting and done by flipping that flag between two calls of Tick.
    bool IsActive() override { return active; }

    // One entry per call: an empty vector means that no download was asked for, and a size of 1
    // that a click led to exactly one request.
    std::vector<Names> started;
    bool active = false;
};

// Where the pages' buttons are: next and cancel at the foot of every page
// (480 x 300 at 160, 150), leave and stay in the exit dialog (360 x 180).
constexpr int kViewNextX = 160 + 405, kViewCancelX = 160 + 285, kViewFootY = 150 + 271;

// The pages lean on process-wide singletons for language, texts and configuration, so the fixture
// sets these up before a test and takes texts and configuration back after it. Mouse positions in
// the tests are screen coordinates: the dialog's corner plus the control's offset inside it, as in
// 160 + 405 for the next button.
class SetupViewsTest : public GuiBenchTest {
protected:
    // The base fixture comes first because the rest builds on its bench. The kit's files and the
    // texts have to be in place before a page's Init, which builds the page from them. The
    // language "en" also decides the language module the package page asks for, Lang_en.
    void SetUp() override {
        GuiBenchTest::SetUp();
        soundtest::CopyBrandKit();
        common::LanguageIsoXrs::Instance().SetLanguageIso("en", false);
        auto& strings = ResourceStrings::StringListManager::GetSharedInstance();
        strings.SetString("CONST_PACKAGE_ALL_GAMES", "All games", "");
        strings.SetString("CONST_PACKAGE_WHEEL", "The wheel only", "");
        strings.SetString("CONST_FINISH_DONE", "Your casino is installed.", "");
        strings.SetString("CONST_KEYCODE_ERROR_TITLE_UC", "WRONG KEY CODE", "");
        strings.SetString("CONST_STR_LANGUAGESELECTION_INFO_TEXT1", "Installed in this language.", "");
        // At 0 the package page starts downloads and the final page waits for the downloader. The
        // test that sets 1 sees neither happen, so the value is put back here before each test.
        glb->validate = 0;
    }
    // The string list and the main configuration outlive the fixture. Without clearing them, a
    // text or a KEYCODE_MANDATORY setting from one test would leak into the next one.
    void TearDown() override {
        ResourceStrings::StringListManager::GetSharedInstance().Clear();
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        GuiBenchTest::TearDown();
    }
    // A control that the dialog doesn't have gives -1 instead of a null dereference, so a wrong id
    // shows up as a failed comparison with the state expected.
    static long State(installer::SetupPage& page, long control) {
        CControlBase* found = page.Dialog().GetCtrl(control);
        return found ? found->GetState() : -1;
    }
    // The control's text; a radio button's caption.
    static std::string TextOf(installer::SetupPage& page, long control) {
        CControlBase* found = page.Dialog().GetCtrl(control);
        if (!found) return "<none>";
        auto* box = dynamic_cast<CBoxControl*>(found);
        return box && box->GetCaption() ? box->GetCaption()->GetText() : found->GetText();
    }
    // The pointer is moved to the spot before the press, and press and release happen at the same
    // point, so the control under it sees one complete click.
    void Click(int x, int y) {
        MoveTo(x, y);
        LeftDown(x, y);
        LeftUp(x, y);
    }
    // The published messages of that name.
    Names Published(const std::string& name) { return pagetest::Named(TakePublished(), name); }
    bool Logged(const std::string& context, const std::string& level, const std::string& line) const {
        return pagetest::HasLine(LogText(), context, level, line);
    }
    // The rectangle of the back buffer against one colour; a failure saves
    // both pictures.
    bool Filled(int x, int y, int width, int height, uint32_t argb, const std::string& name) {
        // Reads the back buffer as it was last drawn, so Redraw has to come first after a change.
        // The rectangle is copied into one picture, a second of the same size is filled with the
        // colour, and the two are compared under the given name.
        const testenv::Picture back = Back();
        testenv::Picture shown, expected;
        shown.width = expected.width = width;
        shown.height = expected.height = height;
        // Four bytes for a pixel: a rectangle of 20 x 6 needs 480. Both buffers must have their
        // size before the loop, because Set writes into them.
        shown.pixels.resize(static_cast<size_t>(width * height * 4));
        expected.pixels.resize(shown.pixels.size());
        for (int row = 0; row < height; ++row) {
            for (int column = 0; column < width; ++column) {
                shown.Set(column, row, back.At(x + column, y + row));
                expected.Set(column, row, argb);
            }
        }
        return testenv::SamePicture(shown, expected, name);
    }
    // Replaces the kit's game packages with count packages "Package <n>".
    static void WritePackages(int count) {
        // Builds the whole file anew, with Main as the mandatory module. For a count of 1 there
        // follows one GamePackage block with the id CONST_TEST_PACKAGE_1 and the module Game1,
        // then the closing brace; for 0 the mandatory block stands alone. It must run before the
        // page's Init.
        std::string text = "{ = GamePackages\n { = Mandatory\n  Module = Main\n }\n";
        for (int i = 1; i <= count; ++i) {
            const std::string id = "CONST_TEST_PACKAGE_" + std::to_string(i);
            // The file names a package by a text id, so the id needs its entry in the string list
            // for the radio button to read "Package 1" and so on.
            ResourceStrings::StringListManager::GetSharedInstance().SetString(id, "Package " + std::to_string(i), "");
            text += " { = GamePackage, " + id + "\n  Module = Game" + std::to_string(i) + "\n }\n";
        }
        testenv::WriteFile(installer::GamePackages::kFileName, text + "}\n");
    }
    // Handed to the pages by their constructors. As a member of the fixture it outlives the pages,
    // which are locals of the test, and it starts out idle and without requests in each test.
    FakeDownload download;
};

TEST_F(SetupViewsTest, GamePackagePageShowsUpToEightPackagesAndHidesTheRest) {
    // The counts surround the limit: no package, one below the eight radio buttons, exactly eight,
    // and one too many.
    for (const int count : {0, 7, 8, 9}) {
        SCOPED_TRACE(count);
        WritePackages(count);
        installer::GamePackageView page(download);
        if (count > 8) {
            EXPECT_FALSE(page.Init());
            // Both levels report: first the step that counted the packages, then the Init that
            // gave up because of it.
            EXPECT_TRUE(Logged("installer.gamepackageview", "ERROR",
                               "SetupPackages: Found more than the 8 maximum allowed packages"));
            EXPECT_TRUE(Logged("installer.gamepackageview", "ERROR", "Init: Failed to set up packages"));
        } else {
            ASSERT_TRUE(page.Init()) << LogText();
            EXPECT_FALSE(page.Dialog().IsShowing());  // built hidden
            // The radio buttons have the ids 3003 to 3010 and are filled from the front. With 7
            // packages 3003 to 3009 read "Package 1" to "Package 7" and 3010 is hidden; with none,
            // all eight are hidden.
            for (int i = 0; i < 8; ++i) {
                if (i < count) {
                    EXPECT_EQ(TextOf(page, 3003 + i), "Package " + std::to_string(i + 1));
                    EXPECT_NE(State(page, 3003 + i), XGUI_HIDDEN);
                } else {
                    EXPECT_EQ(State(page, 3003 + i), XGUI_HIDDEN) << 3003 + i;
                }
            }
        }
        // Reached after the failed Init as well, so Destroy has to cope with a page that was not
        // fully set up. It also clears the way for the next round, which builds the same dialog
        // again.
        page.Destroy();
    }
}

TEST_F(SetupViewsTest, GamePackagePageDownloadsTheChosenPackageWithTheMandatoryModules) {
    installer::GamePackageView page(download);
    ASSERT_TRUE(page.Init()) << LogText();
    page.Show(true);
    EXPECT_EQ(TextOf(page, 3003), "All games");
    EXPECT_EQ(TextOf(page, 3004), "The wheel only");
    // The demo kit offers two packages, so the third radio button is the first one left over.
    EXPECT_EQ(State(page, 3005), XGUI_HIDDEN);
    // A group box checks its first radio button; take the choice away.
    page.Dialog().GetCtrl(3001)->SetSelected(0);

    // Next without a choice: logged, no download, and the wizard moves on.
    Click(kViewNextX, kViewFootY);
    EXPECT_TRUE(Logged("installer.gamepackageview", "ERROR", "InitiatePackageDownload: No radio button selected"));
    EXPECT_TRUE(download.started.empty());
    // A missing choice doesn't hold the player here, unlike on the account page. The click has
    // also disabled the next button, which is why the test releases it by hand before clicking it
    // again.
    EXPECT_TRUE(page.IsNextPressed());
    EXPECT_EQ(State(page, 3020), XGUI_DISABLED);

    // The second package (its radio button in the group box at 20, 50).
    Click(160 + 20 + 10 + 8, 150 + 50 + 24 + 26 + 11);
    page.Dialog().GetCtrl(3020)->SetState(XGUI_RELEASED);
    Click(kViewNextX, kViewFootY);
    ASSERT_EQ(download.started.size(), 1u) << LogText();
    // The order counts in this comparison: the chosen package's own module leads, Main and
    // Installer follow, and the module for the current language comes last.
    EXPECT_EQ(download.started[0], (Names{"Wheel", "Main", "Installer", "Lang_en"}));
    EXPECT_TRUE(Logged("installer.gamepackageview", "DEBUG", "Package 'Lang_en' was added to download task"));
    // The two buttons are reported differently. Taking a cancel clears it, so the second call
    // after one click gives false, while next can be asked again and again with the same answer.
    EXPECT_FALSE(page.TakeCancelPressed());
    Click(kViewCancelX, kViewFootY);
    EXPECT_TRUE(page.TakeCancelPressed());
    EXPECT_FALSE(page.TakeCancelPressed());
    EXPECT_TRUE(page.IsNextPressed());  // next stays set
    page.Destroy();
}

TEST_F(SetupViewsTest, WithValidationOffNoPackageIsDownloadedAndTheFinalPageIsDoneAtOnce) {
    // Set before the pages are built, and it holds for both of them. The base value from SetUp is
    // 0, with which the same clicks do start a download.
    glb->validate = 1;
    installer::GamePackageView packages(download);
    ASSERT_TRUE(packages.Init());
    packages.Show(true);
    // The first radio button: 38 is 20 + 10 + 8 across, and 85 is 50 + 24 + 11 down. A package is
    // chosen, so a missing choice can't be the reason that nothing is downloaded.
    Click(160 + 38, 150 + 85);  // the first package
    Click(kViewNextX, kViewFootY);
    EXPECT_TRUE(packages.IsNextPressed());
    EXPECT_TRUE(download.started.empty());
    EXPECT_NE(State(packages, 3020), XGUI_DISABLED);  // no download started
    packages.Destroy();

    // The downloader claims to be busy, so the final page can't be finishing because it found it
    // idle. With this setting a single Tick completes the page anyway.
    download.active = true;
    installer::FinishView finish(download);
    ASSERT_TRUE(finish.Init());
    EXPECT_TRUE(finish.Tick());
    EXPECT_EQ(TextOf(finish, 8001), "Your casino is installed.");
    EXPECT_EQ(State(finish, 8020), XGUI_RELEASED);
    EXPECT_EQ(State(finish, 8021), XGUI_DISABLED);
    finish.Destroy();
}

TEST_F(SetupViewsTest, FinalPageWaitsWhileTheDownloaderIsActive) {
    download.active = true;
    installer::FinishView page(download);
    ASSERT_TRUE(page.Init());
    page.Show(true);
    // The text is read from the page instead of being spelled out, so the check holds for whatever
    // waiting text the kit has.
    const std::string waiting = TextOf(page, 8001);
    // Tick returns true while the page waits too; its result doesn't say whether the page is done.
    // That shows in the text and in the two buttons, which swap their states.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(page.Tick());
    EXPECT_EQ(TextOf(page, 8001), waiting);
    EXPECT_EQ(State(page, 8020), XGUI_DISABLED);  // as the resource file has it
    EXPECT_EQ(State(page, 8021), XGUI_RELEASED);
    // The page notices the change at its next Tick, not before: text and buttons switch together
    // there.
    download.active = false;
    EXPECT_TRUE(page.Tick());
    EXPECT_EQ(TextOf(page, 8001), "Your casino is installed.");
    EXPECT_EQ(State(page, 8020), XGUI_RELEASED);
    EXPECT_EQ(State(page, 8021), XGUI_DISABLED);
    // Once done, the page stays done. A downloader that becomes active again must not bring back
    // the waiting state, or the next button would be disabled and the click below would have no
    // effect.
    download.active = true;  // idle from now on
    EXPECT_TRUE(page.Tick());
    Click(kViewNextX, kViewFootY);
    EXPECT_TRUE(page.IsNextPressed());
    EXPECT_TRUE(Logged("installer.finishview", "INFO", "FINISH"));
    page.Destroy();
}

// The page for a player whose account the casino asks for at its first
// start says so; a kit without that text says its general one, never
// nothing.
TEST_F(SetupViewsTest, FinalPageForAnAccountAskedAtTheFirstStartFallsBackToTheGeneralText) {
    const std::string asked = "Your casino is installed. It asks for your account when it starts.";
    // Each pair holds the kit's special text and the text the page must then show. The second
    // round overwrites the entry of the first under the same id.
    for (const auto& [kitText, shown] :
         std::vector<std::pair<std::string, std::string>>{{asked, asked}, {"", "Your casino is installed."}}) {
        SCOPED_TRACE(shown);
        ResourceStrings::StringListManager::GetSharedInstance().SetString("CONST_FINISH_DONE_EXISTING_ACCOUNT", kitText,
                                                                          "");
        installer::FinishView page(download);
        ASSERT_TRUE(page.Init()) << LogText();
        // Has to be set before the Tick that finishes the page, since that is where the text is
        // chosen. The downloader is idle here, so the first Tick does it.
        page.SetAccountAskedAtFirstStart(true);
        page.Show(true);
        EXPECT_TRUE(page.Tick());
        EXPECT_EQ(TextOf(page, 8001), shown);
        EXPECT_EQ(State(page, 8020), XGUI_RELEASED);
        page.Destroy();
    }
}

TEST_F(SetupViewsTest, DownloadBarFollowsTheDownloadersMessages) {
    installer::DownloadView page;
    ASSERT_TRUE(page.Init()) << LogText();
    // The bar's value is read through the derived class. The cast also proves that the resource
    // file makes 2001 a progress bar and not some other control.
    auto* bar = dynamic_cast<CProgressEx*>(page.Dialog().GetCtrl(2001));
    ASSERT_NE(bar, nullptr);
    // Sends one message in the downloader's name. SendAsync does not wait for the receivers, so
    // TakePublished follows to let the message through before the caller reads the bar.
    auto send = [&](const Names& arguments, const char* name = "Downloader.DownloadProgress") {
        msgcoord::Message message(name);
        for (const std::string& argument : arguments) message.AddArgument(argument);
        msgcoord::Coordinator::Instance().SendAsync(message);
        TakePublished();
    };
    // The first argument names the module and the second is the finished share between 0 and 1,
    // which goes to the bar unchanged.
    send({"Wheel", "0.25"});
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.25);
    // The share is expected in second place, so a lone number is not taken for it and the bar
    // keeps its 0.25.
    send({"0.75"});  // one argument: untouched
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.25);
    // Two arguments are enough to be processed. Text that is not a number then counts as 0 and
    // sets the bar back, in contrast to the message that was too short.
    send({"Wheel", "lots"});  // no number
    EXPECT_DOUBLE_EQ(bar->GetValue(), 0.0);
    // The end of validation needs no arguments and fills the bar, whatever value it had; here it
    // jumps from 0 to 1.
    send({}, "Downloader.ValidatingEnded");
    EXPECT_DOUBLE_EQ(bar->GetValue(), 1.0);
    page.Destroy();
}

// The strip's title says whether the games are still coming or all there.
TEST_F(SetupViewsTest, DownloadStripSaysWhenTheDownloadIsDone) {
    auto& strings = ResourceStrings::StringListManager::GetSharedInstance();
    strings.SetString("CONST_DOWNLOAD_RUNNING", "Downloading your games", "");
    strings.SetString("CONST_DOWNLOAD_DONE", "Your games are downloaded", "");
    installer::DownloadView page;
    ASSERT_TRUE(page.Init()) << LogText();
    // The same page goes through the three messages in turn. The last one starts a download after
    // a finished one, so the title must be able to go back.
    for (const auto& [message, title] :
         std::vector<std::pair<const char*, const char*>>{{"Downloader.DownloadStarted", "Downloading your games"},
                                                          {"Downloader.DownloadFinished", "Your games are downloaded"},
                                                          {"Downloader.DownloadStarted", "Downloading your games"}}) {
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message(message));
        TakePublished();
        EXPECT_EQ(TextOf(page, installer::DownloadView::kTitle), title) << message;
    }
    page.Destroy();
}

// The registration form ends above the download strip, which shows
// throughout: it lies over no page.
TEST_F(SetupViewsTest, TheDownloadStripLiesOverNoPage) {
    // The folder has to exist first, because copy_file doesn't create it. Both paths are relative
    // to the test's working directory.
    std::filesystem::create_directories("pictures");  // the registration form's avatars
    std::filesystem::copy_file(std::filesystem::path(CASINO_DEMO_PICTURES) / "avatars.tga", "pictures/avatars.tga");
    installer::DownloadView strip;
    ASSERT_TRUE(strip.Init()) << LogText();
    installer::PlayerInfoView form;
    installer::KeyCodeView keyCode;
    installer::FinishView finish(download);
    // Read once, since the strip stays where it is while the pages are built and destroyed one
    // after another.
    const CRect below = strip.Dialog().GetWindowRect();
    for (installer::SetupPage* page : std::vector<installer::SetupPage*>{&form, &keyCode, &finish}) {
        ASSERT_TRUE(page->Init()) << LogText();
        const CRect rect = page->Dialog().GetWindowRect();
        // Two rectangles are apart when one ends before the other begins, in at least one
        // direction; touching edges are allowed. A page at 150 with a height of 300 ends at 450,
        // above the strip's top at 462, so the first condition already holds.
        EXPECT_TRUE(rect.bottom <= below.top || rect.top >= below.bottom || rect.right <= below.left ||
                    rect.left >= below.right)
            << page->Dialog().GetID() << ": " << rect.left << "," << rect.top << " - " << rect.right << ","
            << rect.bottom;
        page->Destroy();
    }
    strip.Destroy();
}

TEST_F(SetupViewsTest, AccountQuestionMovesOnOnlyWithAChoice) {
    installer::ExistingPlayerView page;
    ASSERT_TRUE(page.Init()) << LogText();
    page.Show(true);
    // The kit chooses "I am new here", its first radio button: a first
    // installation is mostly a new player's.
    EXPECT_EQ(page.GetChoice(), 1);
    // Clears the group's selection. GetChoice then gives 0, while the radio buttons count from 1.
    page.Dialog().GetCtrl(4001)->SetSelected(0);
    EXPECT_EQ(page.GetChoice(), 0);
    Click(kViewNextX, kViewFootY);
    // Without a choice the page stays, yet the click is logged and the button is disabled. The
    // second attempt below therefore needs the button released by hand.
    EXPECT_FALSE(page.IsNextPressed());
    EXPECT_EQ(State(page, 4020), XGUI_DISABLED);
    EXPECT_TRUE(Logged("installer.existingplayerview", "INFO", "NEXT"));

    // The button's point is 198, 261: the group box starts 60 below the page's top, this button 40
    // below that, and the other one at 10. Going back and forth shows that a click replaces the
    // earlier choice in both directions.
    Click(160 + 20 + 10 + 8, 150 + 60 + 40 + 11);  // "I already have an account"
    EXPECT_EQ(page.GetChoice(), 2);
    Click(160 + 20 + 10 + 8, 150 + 60 + 10 + 11);  // "I am new here"
    EXPECT_EQ(page.GetChoice(), 1);
    Click(160 + 20 + 10 + 8, 150 + 60 + 40 + 11);
    EXPECT_EQ(page.GetChoice(), 2);
    page.Dialog().GetCtrl(4020)->SetState(XGUI_RELEASED);
    Click(kViewNextX, kViewFootY);
    EXPECT_TRUE(page.IsNextPressed());
    page.Destroy();
}

TEST_F(SetupViewsTest, WrongKeyCodeShowsTheBoxThenGivesTheFieldBackAndARightOneMovesOn) {
    common::SoundPlayer& player = common::SoundPlayer::Instance();
    // Has to precede the player's Init. The switch is global, so it is set back at the end, after
    // the player's Exit; until then the sound is mixed on request and can be measured.
    platform::ail_test::SetOffline(true);
    ASSERT_TRUE(player.Init());
    ASSERT_TRUE(player.LoadDefineFile("xrs/sound_defines.xrs"));
    player.Enable(true);

    // The page checks the typed text against this singleton and stores an accepted code in it, so
    // it has to be ready before the page is used.
    ASSERT_TRUE(common::KeyCode::Instance().Init());
    installer::KeyCodeView page;
    ASSERT_TRUE(page.Init()) << LogText();
    EXPECT_FALSE(page.Dialog().IsShowing());
    page.Show(true);
    auto* edit = dynamic_cast<Edit*>(page.Dialog().GetCtrl(9001));
    ASSERT_NE(edit, nullptr);
    // Showing the page puts the focus into the field, so the player can type at once.
    EXPECT_EQ(page.Dialog().GetFocus(), edit);

    edit->SetText("NOT-A-CODE");
    // The caret is moved to the front on purpose. When the field is given back, it must stand at
    // 10, behind the last character of "NOT-A-CODE", which proves that the page moved it.
    edit->SetCaretPos(0);
    Click(kViewNextX, kViewFootY);
    EXPECT_FALSE(page.IsNextPressed());  // only the page's own step decides
    // The click is merely noted; Tick does the checking and opens the message box. The button
    // stays usable, since the player is to try again.
    EXPECT_TRUE(page.Tick());
    EXPECT_FALSE(page.IsNextPressed());
    EXPECT_NE(State(page, 9020), XGUI_DISABLED);
    CDialog* box = nullptr;
    // The box belongs to the window manager and not to the page, so it is looked up by its window
    // id among the open windows.
    for (CWindowBase* window : Manager().GetWindowList()) {
        auto* dialog = dynamic_cast<CDialog*>(window);
        if (dialog && dialog->GetID() == common::MessageDialog::kWindow) box = dialog;
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetCtrl(100002)->GetText(), "WRONG KEY CODE");
    // The focus is taken away so that its return can be seen. While the box is open a Tick must
    // leave it alone; the Tick after the OK brings it back to the field.
    page.Dialog().SetFocus(nullptr);
    EXPECT_TRUE(page.Tick());  // the box still shows
    EXPECT_EQ(page.Dialog().GetFocus(), nullptr);
    Click(220 + 180, 210 + 151);  // its OK
    EXPECT_TRUE(page.Tick());
    EXPECT_EQ(page.Dialog().GetFocus(), edit);
    EXPECT_EQ(edit->GetCaretPos(), 10);

    edit->SetText("C3DEZCAMPZQ");
    Click(kViewNextX, kViewFootY);
    EXPECT_TRUE(page.Tick());
    EXPECT_TRUE(page.IsNextPressed());
    EXPECT_FALSE(page.IsCancelPressed());
    std::string stored;
    // An accepted code is not just let through but kept in the KeyCode singleton, where it can be
    // read afterwards.
    EXPECT_TRUE(common::KeyCode::Instance().GetKeyCode(stored));
    EXPECT_EQ(stored, "C3DEZCAMPZQ");
    // The mixed sound is recognised by its pitch. Three percent of 880 leave room from about 854
    // to 906 Hz.
    EXPECT_NEAR(soundtest::Hz(soundtest::Mix(clock, 100)), 880, 880 * 0.03);  // GUI_CONFIRM

    // Hides and shows the page again after next was pressed. Cancel then goes the same way as next
    // did, noted by the click and decided by Tick, and next no longer counts as pressed at the
    // end.
    page.Show(false);
    page.Show(true);
    Click(kViewCancelX, kViewFootY);
    EXPECT_FALSE(page.IsCancelPressed());
    EXPECT_TRUE(page.Tick());
    EXPECT_TRUE(page.IsCancelPressed());
    EXPECT_FALSE(page.IsNextPressed());
    page.Destroy();
    // The player is shut down while the offline mode still holds; turning the mode off first would
    // change the output under a running player.
    player.Exit();
    platform::ail_test::SetOffline(false);
}

// Where the casino needs a key code, the page asks for one, and an empty
// field's box says that one is needed (its title too), not that it is wrong.
TEST_F(SetupViewsTest, AnEmptyMandatoryKeyCodeIsCalledMissingNotWrong) {
    auto& strings = ResourceStrings::StringListManager::GetSharedInstance();
    strings.SetString("CONST_KEYCODE_ERROR_MESSAGE", "This key code is not valid.", "");
    strings.SetString("CONST_KEYCODE_MISSING_TITLE_UC", "KEY CODE NEEDED", "");
    strings.SetString("CONST_KEYCODE_MISSING_MESSAGE", "Please enter your key code.", "");
    strings.SetString("CONST_KEYCODE_MANDATORY_INFO", "Please enter the key code of your campaign.", "");
    // One round per row: whether a code is needed, what is typed, the page's own text, and the
    // title and message of the box. Two blanks count as empty in the first row. The last row shows
    // that an empty field gets the "wrong" texts where no code is needed.
    const struct {
        bool mandatory;
        const char* typed;
        const char* page;
        const char* title;
        const char* said;
    } cases[] = {
        {true, "  ", "Please enter the key code of your campaign.", "KEY CODE NEEDED", "Please enter your key code."},
        {true, "NOT-A-CODE", "Please enter the key code of your campaign.", "WRONG KEY CODE",
         "This key code is not valid."},
        {false, "", "If you have a campaign key code, please enter it.", "WRONG KEY CODE",
         "This key code is not valid."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string main = testenv::ReadFile("xrs/config_common_main.xrs");
        const std::string key = " KEYCODE_MANDATORY = ";
        const size_t at = main.find(key);
        ASSERT_NE(at, std::string::npos);
        // Replaces everything from the key to the end of its line, so the old value doesn't matter
        // and a later round finds the key again. "KEYCODE_MANDATORY = FALSE" becomes
        // "KEYCODE_MANDATORY = TRUE", for example, and the other settings stay as they are.
        main.replace(at, main.find('\n', at) - at, key + (c.mandatory ? "TRUE" : "FALSE"));
        testenv::WriteFile("xrs/config_common_main.xrs", main);
        // The configuration singleton keeps what it has read. Without the reset the page would
        // still go by the previous round's setting; it must come after the file is written and
        // before Init.
        common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
        installer::KeyCodeView page;
        ASSERT_TRUE(page.Init()) << LogText();
        page.Show(true);
        EXPECT_EQ(TextOf(page, 9002), c.page);
        page.Dialog().GetCtrl(9001)->SetText(c.typed);
        Click(kViewNextX, kViewFootY);
        EXPECT_TRUE(page.Tick());
        EXPECT_FALSE(page.IsNextPressed());
        CDialog* box = nullptr;
        for (CWindowBase* window : Manager().GetWindowList()) {
            auto* dialog = dynamic_cast<CDialog*>(window);
            // Asks for a showing box as well, so that a hidden one still in the window list is not
            // mistaken for this round's.
            if (dialog && dialog->GetID() == common::MessageDialog::kWindow && dialog->IsShowing()) box = dialog;
        }
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->GetCtrl(100002)->GetText(), c.title);
        EXPECT_EQ(box->GetCtrl(100003)->GetText(), c.said);
        // The box is never answered in these rounds, so the page is destroyed with its box still
        // open, and the next round must find a fresh one.
        page.Destroy();
    }
}

TEST_F(SetupViewsTest, LanguageChangeStoresTheLanguageAndSaysSo) {
    // A kit with a second language.
    testenv::WriteFile("xrs/config_languages.xrs", "{ = Languages\n Language = English, en\n Language = Deutsch, de\n}\n");
    // Makes the singleton take the list just written; the page fills its combo box from it in
    // Init.
    common::LanguagesXrs::Instance().Reload();
    installer::LanguageSelectionView page;
    ASSERT_TRUE(page.Init()) << LogText();
    auto* combo = dynamic_cast<CComboboxEx*>(page.Dialog().GetCtrl(4101));
    ASSERT_NE(combo, nullptr);
    // The combo box offers the two languages of the file and starts on the one in use, "en", shown
    // by its name.
    ASSERT_EQ(combo->GetItemCount(), 2);
    ASSERT_NE(combo->GetSelectedControl(), nullptr);
    EXPECT_EQ(combo->GetSelectedControl()->GetText(), "English");
    // Drops what building the page has published, so the check below sees the messages of
    // ApplyLanguage alone.
    TakePublished();

    // The same language again: nothing changes, nothing is said.
    page.ApplyLanguage();
    EXPECT_EQ(Published("Language.Changed"), Names{});

    // Items are chosen by the name shown and not by the language code; the page has to find "de"
    // for it by itself.
    ASSERT_TRUE(combo->SetSelected("Deutsch"));
    page.Show(true);
    Click(kViewNextX, kViewFootY);
    EXPECT_TRUE(page.IsNextPressed());
    EXPECT_EQ(State(page, 4120), XGUI_DISABLED);
    // The language is held in two places, the stored setting and the handler for the running
    // program. A change has to reach both, or the installer would speak one language and remember
    // another.
    EXPECT_EQ(common::LanguageIsoXrs::Instance().GetLanguageIso(), "de");
    EXPECT_EQ(LanguageHandler::Instance().GetLanguageIso(), "de");
    // Exactly one message: a second one for the same change would make this comparison fail.
    EXPECT_EQ(Published("Language.Changed"), Names{"Language.Changed"});
    EXPECT_NE(testenv::ReadFile(common::LanguageIsoXrs::kFileName).size(), 0u);
    page.Destroy();
    // These singletons live on after the test, so German would otherwise stay the language of
    // whatever runs next in the process.
    common::LanguageIsoXrs::Instance().SetLanguageIso("en", false);
    LanguageHandler::Instance().SetCurrentLanguage("en");
    common::LanguagesXrs::Instance().Reload();
}

TEST_F(SetupViewsTest, ExitDialogIsBuiltAnewAtEveryShowingAndItsAnswersAreTakenOnce) {
    installer::ExitInstallerView exit;
    ASSERT_TRUE(exit.Init());
    // The same view object serves both rounds, first staying and then leaving, so an answer left
    // over from the first would show in the second.
    for (const bool leave : {false, true}) {
        ASSERT_TRUE(exit.Show());
        EXPECT_TRUE(exit.IsShowing());
        // The dialog in the middle of the screen: the leave button red, the
        // stay button green, edges of the button faces (clear of their
        // captions) and of the dialog checked.
        Redraw();
        // The dialog's corner is 220, 210, which puts 360 x 180 in the middle of 800 x 600. The
        // leave button's patch starts 42 to the right and 138 down in it, the stay button's at
        // 212.
        EXPECT_TRUE(Filled(220 + 42, 210 + 138, 20, 6, 0xFF962828, "installer-exit-leave"));
        EXPECT_TRUE(Filled(220 + 212, 210 + 138, 20, 6, 0xFF288C3C, "installer-exit-stay"));
        EXPECT_TRUE(Filled(220 + 2, 210 + 170, 356, 8, 0xFF242C46, "installer-exit-back"));
        Click(220 + (leave ? 95 : 265), 210 + 151);
        // The click alone doesn't close the dialog; ProcessButtons picks it up, hides the dialog
        // and keeps the answer until it is taken.
        EXPECT_TRUE(exit.ProcessButtons());
        EXPECT_FALSE(exit.IsShowing());
        // Exactly one of the two answers is set, matching the button clicked. Taking clears it, so
        // asking a second time gives false for both.
        EXPECT_EQ(exit.TakeExitConfirmed(), leave);
        EXPECT_EQ(exit.TakeExitCancelled(), !leave);
        EXPECT_FALSE(exit.TakeExitConfirmed());
        EXPECT_FALSE(exit.TakeExitCancelled());
    }
}

TEST_F(SetupViewsTest, MessageBoxesAreFramedOnTheirOwnBackgroundWithTheIconOfTheirType) {
    // A page behind the box.
    installer::KeyCodeView page;
    ASSERT_TRUE(page.Init());
    page.Show(true);
    // The icons of the types already shown, kept so that each new one can be compared with those
    // before it.
    std::vector<testenv::Picture> icons;
    // The numbers 0 to 5 are cast to the icon types, and each gets a new box. It is destroyed at
    // the end of the round so that the next box is not drawn over it.
    for (int icon = 0; icon <= 5; ++icon) {
        SCOPED_TRACE(icon);
        common::MessageDialog box;
        ASSERT_TRUE(box.Init("Test.BoxClosed", "", ""));
        ASSERT_TRUE(box.Show("TITLE", "A text.", static_cast<common::MessageDialog::ICON_TYPES>(icon),
                             common::MessageDialog::DIALOG_TYPE_OK, false, false));
        Redraw();
        const testenv::Picture back = Back();
        // The frame in the brand's gold, the box's own background inside it.
        EXPECT_TRUE(Filled(220, 260, 2, 40, 0xFFD6B25A, "messagebox-frame"));
        EXPECT_TRUE(Filled(224, 300, 8, 8, 0xFF364268, "messagebox-back"));
        testenv::Picture picture;
        // Cuts the icon out of the screen: a square of 48 with its corner 16 right and 48 down in
        // the box, thus at 236, 258.
        picture.width = picture.height = 48;
        picture.pixels.resize(48 * 48 * 4);
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 48; ++x) picture.Set(x, y, back.At(220 + 16 + x, 210 + 48 + y));
        }
        // Measures the area that differs from the box's background. More than 30 of the 48 columns
        // must be covered, so a blank or nearly blank icon fails.
        EXPECT_GT(InkBox(picture, render::Rectangle<int>(0, 0, 48, 48), 0xFF364268).width, 30) << "no icon";
        for (size_t other = 0; other < icons.size(); ++other) {
            // Counted without tolerance. More than 100 of the 2304 pixels have to differ, so a few
            // stray pixels don't pass for another icon.
            EXPECT_GT(testenv::DifferingPixels(picture, icons[other], 0), 100) << "the same icon as type " << other;
        }
        // Added after the comparison, or the icon would be compared with itself and differ in 0
        // pixels.
        icons.push_back(picture);
        if (HasFailure()) testenv::WritePng(testenv::TestOutputDir() + "/messagebox-icon.png", back);
        box.Destroy();
    }
    // Looks the icon's name up in the log, since a complaint about it there would not fail Init or
    // Show.
    EXPECT_EQ(LogText().find("iconBm"), std::string::npos) << LogText();
    page.Destroy();
}

TEST_F(SetupViewsTest, EveryPageDrawsFromTheKit) {
    constexpr uint32_t kTitleBar = 0xFF141A2C, kBody = 0xFF242C46, kGreen = 0xFF288C3C, kRed = 0xFF962828,
                       kField = 0xFFEBEBEB, kChosen = 0xFF289650, kRing = 0xFF5A5A5A, kFace = 0xFFFFFFFF;
    download.active = true;  // the final page keeps waiting
    // The table holds functions instead of finished pages, so a page is built when its turn comes
    // and no two exist together. The flags say which parts a page has: the final page is listed
    // without buttons here because it is still waiting and its next button is disabled.
    const struct {
        const char* name;
        std::function<std::unique_ptr<installer::SetupPage>()> make;
        int top;       // the dialog at (160, top)
        bool buttons;  // next and cancel at its foot
        bool text;     // a text under the title
    } pages[] = {
        {"languageselection", [] { return std::make_unique<installer::LanguageSelectionView>(); }, 150, true, true},
        {"download", [] { return std::make_unique<installer::DownloadView>(); }, 462, false, false},
        {"keycode", [] { return std::make_unique<installer::KeyCodeView>(); }, 150, true, true},
        {"gamepackage", [&] { return std::make_unique<installer::GamePackageView>(download); }, 150, true, false},
        {"existingplayer", [] { return std::make_unique<installer::ExistingPlayerView>(); }, 150, true, false},
        {"finish", [&] { return std::make_unique<installer::FinishView>(download); }, 150, false, true},
        {"newplayer", [] { return std::make_unique<installer::NewPlayerView>(); }, 150, true, true},
        {"registrationcomplete", [] { return std::make_unique<installer::RegistrationCompleteView>(); }, 150, true,
         true},
    };
    for (const auto& entry : pages) {
        SCOPED_TRACE(entry.name);
        const std::string name = std::string("installer-") + entry.name;
        // HasFailure stays true for the rest of the test once a check has failed. Remembering it
        // beforehand lets a picture be saved for the page that brought the first failure and not
        // for those after it.
        const bool failedBefore = HasFailure();
        std::unique_ptr<installer::SetupPage> page = entry.make();
        ASSERT_TRUE(page->Init()) << LogText();
        page->Show(true);
        Redraw();
        const testenv::Picture back = Back();
        const int x = 160, y = entry.top;
        // The title in the title bar, the body around the texts.
        EXPECT_TRUE(Filled(x, y, 480, 3, kTitleBar, name + "-titlebar"));
        EXPECT_GT(InkBox(back, render::Rectangle<int>(x, y, 480, 36), kTitleBar).width, 60);
        if (entry.text) {
            EXPECT_GT(InkBox(back, render::Rectangle<int>(x + 20, y + 52, 440, 40), kBody).width, 100);
        }
        const std::string kind = entry.name;
        // The download strip below the pages is all title bar.
        if (kind != "download") {
            EXPECT_TRUE(Filled(x, y + 36, 12, 60, kBody, name + "-body"));
        }
        if (entry.buttons) {
            // Small patches near the left edge of the buttons, clear of the captions. They are 20
            // wide and lie well left of the points 405 and 285 that the clicks aim at.
            EXPECT_TRUE(Filled(x + 352, y + 258, 20, 6, kGreen, name + "-next"));
            EXPECT_TRUE(Filled(x + 232, y + 258, 20, 6, kRed, name + "-cancel"));
        }
        if (kind == "languageselection" || kind == "keycode") {
            // The combo box or the key-code field, light on the body.
            EXPECT_TRUE(Filled(x + 22, y + 112, 8, 4, kField, name + "-field"));
        }
        if (kind == "languageselection") {
            EXPECT_GT(InkBox(back, render::Rectangle<int>(x + 26, y + 112, 180, 20), kField).width, 20);  // "English"
        }
        if (kind == "gamepackage" || kind == "existingplayer") {
            // Two radio buttons, the first chosen (green dot) and the second
            // cleared (white face), each in its grey ring with its caption
            // beside it.
            const bool packages = kind == "gamepackage";
            // Where the two radio buttons start. The package page has its first at 50 + 24 = 74
            // and the account page at 60 + 10 = 70; the second is at 100 on both, so one formula
            // serves the two.
            const int left = x + 30, first = y + (packages ? 74 : 70), second = y + 100;
            EXPECT_TRUE(Filled(left + 6, first + 6, 4, 4, kChosen, name + "-chosen"));
            EXPECT_TRUE(Filled(left + 6, second + 6, 4, 4, kFace, name + "-cleared"));
            // One pixel at the top middle of the button, where the ring passes; the patches above
            // lie at its centre and can't show whether the ring is there.
            EXPECT_EQ(back.At(left + 8, first + 1), kRing);
            EXPECT_EQ(back.At(left + 8, second + 1), kRing);
            for (const int top : {first, second}) {
                EXPECT_GT(InkBox(back, render::Rectangle<int>(left + 22, top, 178, 16), kBody).width, 40);
            }
            if (packages) {
                // The third package is not there: no box, no caption.
                EXPECT_TRUE(Filled(left, y + 126, 200, 16, kBody, name + "-hidden"));
            }
        }
        if (kind == "download") {
            // The empty bar, below the lowest page's foot.
            EXPECT_TRUE(Filled(x + 14, y + 34, 452, 24, kBody, name + "-bar"));
            // The pages end at 150 + 300 = 450 and the strip begins at 462, so the two don't
            // overlap.
            EXPECT_GT(y, 150 + 300);
        }
        if (HasFailure() && !failedBefore) {
            testenv::WritePng(testenv::TestOutputDir() + "/" + name + ".png", back);
        }
        page->Destroy();
    }
}

TEST_F(SetupViewsTest, PagesWithoutTheirFilesFailInit) {
    // The kit lies as a copy in the test's working directory, so removing a file here is undone by
    // the next test's SetUp.
    std::filesystem::remove("xrs/gui_installer_keycode.xrs");
    installer::KeyCodeView page;
    EXPECT_FALSE(page.Init());
    EXPECT_TRUE(Logged("installer.keycodeview", "ERROR", "Init: Failed to load xrs/gui_installer_keycode.xrs"));
    installer::ExitInstallerView exit;
    // Removed after the view was constructed, which is early enough: the file is read in Init. The
    // failure is reported through the return value, and the view is left without a dialog to show.
    std::filesystem::remove("xrs/gui_installer_exit.xrs");
    EXPECT_FALSE(exit.Init());
}

}  // namespace
