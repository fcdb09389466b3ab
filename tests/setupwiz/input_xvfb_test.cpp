// The installer's pages as a person works them, in a real SDL window on a
// virtual X server: a combo box's list opened with the mouse is seen, with
// the kit's look and with a look that gives only the head; Return and
// Escape press the default and the cancel button of a page and of the error
// box; Ctrl+A selects an edit field's text and the focused field draws its
// caret, its text standing in from the field's edge. Pictures are kept in
// "test-output/" beside the test program. (The keys alone on every page and
// the leave question: keys_xvfb_test.cpp.)
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "basekit/gui/controls/comboboxex.h"
#include "basekit/gui/controls/edit.h"
#include "basekit/resources/resdata.h"
#include "setupwiz/presentation/registrationviews.h"
#include "setupwiz/presentation/views.h"
#include "tests/setupwiz/pageinput.h"

namespace {

namespace fs = std::filesystem;
using namespace pageinput;

// A page like the kit's language page whose combo box has a head only: a
// background colour, no font, text colour, button or list look.
const char kHeadOnly[] =
    "{ = Defines\n IDW_HEADONLY = 500\n IDC_HEADONLY_BACK = 501\n IDC_HEADONLY_COMBO = 502\n}\n"
    "{ = Window, IDW_HEADONLY\n Create = 0, 160, 150, 480, 300, 0\n"
    " { = Static, IDC_HEADONLY_BACK\n  Create = \"\", 0, 0, 480, 300\n  BackgroundColor = \"36 44 70 255\"\n }\n"
    " { = ComboboxEx, IDC_HEADONLY_COMBO\n  Create = 20, 110, 220, 24, 72, 20, 12, 12, NULL, 0\n"
    "  BackgroundColor = \"235 235 235 255\"\n  Text = \"Red\"\n  Text = \"Green\"\n  Text = \"Blue\"\n }\n}\n";

class InstallerInputTest : public PageInputTest {
protected:
    // Opens the combo box's list with a click on its drop button and checks
    // what the list shows below the head.
    void OpenedListIsSeen(CComboboxEx& combo, long windowX, long windowY, const std::string& name) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(FramesUntil([] { return true; }));
        const testenv::Picture closed = Screen();
        const int x = static_cast<int>(windowX + combo.GetX()), y = static_cast<int>(windowY + combo.GetY());
        const int width = static_cast<int>(combo.GetWidth()), height = static_cast<int>(combo.GetHeight());
        // The drop button shows an arrow on the head.
        const int drop = x + width - 20;
        const uint32_t head = closed.At(x + 2, y + 2);
        EXPECT_GT(FarFrom(closed, drop + 2, y + 2, 16, height - 4, head), 6) << "no drop arrow";

        Click(drop + 10, y + height / 2);
        ASSERT_TRUE(FramesUntil([&] { return combo.IsListOpen(); })) << "the list did not open";
        ASSERT_EQ(PointerTo(window_, 700, 20), "");  // off the list
        FramesUntil([] { return false; });
        const testenv::Picture open = Screen();
        Keep(name, open);
        const int rows = static_cast<int>(std::min(combo.GetItemCount(), combo.GetListHeight() / height));
        ASSERT_GT(rows, 0);
        EXPECT_GT(Changed(closed, open, x, y + height, width, rows * height), width * rows * height / 2)
            << "the list does not cover the page below the head";
        for (int row = 0; row < rows; ++row) {
            const int top = y + height + row * height;
            // The row's own background, right of its text, and the text on it.
            const uint32_t back = open.At(x + width - 24, top + height / 2);
            EXPECT_GT(Distance(back, closed.At(x + width - 24, top + height / 2)), 40) << "row " << row;
            EXPECT_GT(FarFrom(open, x + 2, top + 2, width / 2, height - 4, back), 10) << "no text in row " << row;
        }
        Click(drop + 10, y + height / 2);
        EXPECT_TRUE(FramesUntil([&] { return !combo.IsListOpen(); }));
    }

};

TEST_F(InstallerInputTest, AnOpenComboListIsSeenWithTheKitsLookAndWithAHeadOnlyLook) {
    installer::LanguageSelectionView page;
    ASSERT_TRUE(page.Init());
    page.Show(true);
    auto* combo = dynamic_cast<CComboboxEx*>(page.Dialog().GetCtrl(4101));
    ASSERT_NE(combo, nullptr);
    OpenedListIsSeen(*combo, page.Dialog().GetX(), page.Dialog().GetY(), "combo-kit");
    page.Show(false);
    page.Destroy();

    // The window manager's defaults as the installer has them from the
    // kit's main resource file.
    CResData main;
    ASSERT_EQ(main.Load("xrs/gui_common_main.xrs"), 1);
    ASSERT_NE(glb->winCtrl->GetDefaultFont(), nullptr);
    testenv::WriteFile("headonly.xrs", kHeadOnly);
    CResData data;
    ASSERT_EQ(data.Load("headonly.xrs"), 1);
    CDialog dialog;
    ASSERT_EQ(dialog.Create(&data, 500, nullptr, 0, nullptr), 1);
    auto* plain = dynamic_cast<CComboboxEx*>(dialog.GetCtrl(502));
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(plain->SetSelected(0));
    OpenedListIsSeen(*plain, dialog.GetX(), dialog.GetY(), "combo-headonly");
    dialog.Destroy();
    data.Free();
    glb->winCtrl->SetDefaultFont(nullptr);
    main.Free();
}

TEST_F(InstallerInputTest, ReturnAndEscapePressThePagesAndBoxesButtons) {
    // A page without a field: Return is its next button.
    {
        installer::ExistingPlayerView page;
        ASSERT_TRUE(page.Init());
        page.Show(true);
        Key("Return");
        EXPECT_TRUE(page.IsNextPressed());
        page.Show(false);
        page.Destroy();
    }
    // Escape its cancel button.
    {
        installer::LanguageSelectionView page;
        ASSERT_TRUE(page.Init());
        page.Show(true);
        Key("Escape");
        EXPECT_TRUE(page.TakeCancelPressed());
        EXPECT_FALSE(page.IsNextPressed());
        page.Show(false);
        page.Destroy();
    }
    // The key-code page: typed into its field, Return checks the code; the
    // error box takes Return itself, and Escape then leaves the page.
    ASSERT_TRUE(common::KeyCode::Instance().Init());
    installer::KeyCodeView page;
    ASSERT_TRUE(page.Init());
    page.Show(true);
    auto* field = dynamic_cast<Edit*>(page.Dialog().GetCtrl(9001));
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(Xdotool("type --delay 40 WRONG"), "");
    ASSERT_TRUE(FramesUntil([&] { return field->GetText() == "WRONG"; })) << field->GetText();
    Key("Return");
    ASSERT_TRUE(FramesUntil([&] { return page.Tick() && BoxShows(); })) << "no error box";
    Keep("keycode-box", Screen());
    Key("Return");
    EXPECT_TRUE(FramesUntil([&] { return page.Tick() && !BoxShows(); })) << "Return did not close the box";
    EXPECT_FALSE(page.IsNextPressed());
    Key("Escape");
    EXPECT_TRUE(FramesUntil([&] { return page.Tick() && page.IsCancelPressed(); }));
    page.Show(false);
    page.Destroy();
}

// A registration error while its user name field, clicked, has the keys:
// Return and Escape close the box, and the field has the keys again.
TEST_F(InstallerInputTest, TheRegistrationErrorBoxTakesReturnAndEscapeOverAClickedField) {
    installer::NewPlayerView page;
    ASSERT_TRUE(page.Init());
    page.Show(true);
    auto* field = dynamic_cast<Edit*>(page.Dialog().GetCtrl(5001));
    ASSERT_NE(field, nullptr);
    Click(static_cast<int>(page.Dialog().GetX() + field->GetX() + 20),
          static_cast<int>(page.Dialog().GetY() + field->GetY() + 8));
    for (const char* key : {"Return", "Escape"}) {
        SCOPED_TRACE(key);
        Key("Return");  // no user name
        ASSERT_TRUE(FramesUntil([&] { return page.Tick() && BoxShows(); })) << "no error box";
        Key(key);
        EXPECT_TRUE(FramesUntil([&] { return page.Tick() && !BoxShows(); })) << key << " did not close the box";
        EXPECT_FALSE(page.TakeCancelPressed());
    }
    Keep("newplayer-closed", Screen());
    ASSERT_EQ(Xdotool("type --delay 40 abc"), "");
    EXPECT_TRUE(FramesUntil([&] { return field->GetText() == "abc"; })) << "[" << field->GetText() << "]";
    page.Show(false);
    page.Destroy();
}

TEST_F(InstallerInputTest, CtrlASelectsTheFieldsTextAndTheFocusedFieldDrawsItsCaret) {
    installer::KeyCodeView page;
    ASSERT_TRUE(page.Init());
    page.Show(true);
    auto* field = dynamic_cast<Edit*>(page.Dialog().GetCtrl(9001));
    ASSERT_NE(field, nullptr);
    const int x = static_cast<int>(page.Dialog().GetX() + field->GetX());
    const int y = static_cast<int>(page.Dialog().GetY() + field->GetY());
    const int height = static_cast<int>(field->GetHeight());
    constexpr uint32_t kFieldBack = 0xFFEBEBEB, kText = 0xFF141414;

    // The empty field's caret blinks where its text starts, in from its
    // left edge.
    int caretShown = 0, caretHidden = 0;
    for (int frame = 0; frame < 400 && !(caretShown && caretHidden); ++frame) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        FramesUntil([] { return true; });
        const testenv::Picture p = Screen();
        int inked = 0;
        for (int row = y + 4; row < y + height - 4; ++row) inked += p.At(x + Edit::kTextMargin, row) == kText;
        ++(inked >= height - 8 ? caretShown : caretHidden);
        if (inked >= height - 8 && caretShown == 1) Keep("caret", p);
    }
    EXPECT_GT(caretShown, 0) << "no caret";
    EXPECT_GT(caretHidden, 0) << "the caret does not blink";

    ASSERT_EQ(Xdotool("type --delay 40 abc"), "");
    ASSERT_TRUE(FramesUntil([&] { return field->GetText() == "abc"; })) << field->GetText();
    Key("ctrl+a");
    const testenv::Picture selected = Screen();
    Keep("selected", selected);
    EXPECT_GT(FarFrom(selected, x + 1, y + 3, 20, height - 6, kFieldBack), 20) << "the selection is not shown";
    ASSERT_EQ(Xdotool("type --delay 40 Z"), "");
    EXPECT_TRUE(FramesUntil([&] { return field->GetText() == "Z"; })) << field->GetText();
    Key("ctrl+a");
    Key("BackSpace");
    EXPECT_EQ(field->GetText(), "");
    page.Show(false);
    page.Destroy();
}

TEST_F(InstallerInputTest, AClickGivesAFieldTheKeysWhileTheDownloadStripLiesAbove) {
    installer::DownloadView strip;
    ASSERT_TRUE(strip.Init());
    fs::create_directories("pictures");
    fs::copy_file(fs::path(CASINO_DEMO_PICTURES) / "avatars.tga", "pictures/avatars.tga");
    installer::PlayerInfoView page;
    ASSERT_TRUE(page.Init());
    strip.Show(true);
    page.Show(true);
    for (const long id : {6002L, 6004L}) {
        auto* field = dynamic_cast<Edit*>(page.Dialog().GetCtrl(id));
        ASSERT_NE(field, nullptr);
        Click(static_cast<int>(page.Dialog().GetX() + field->GetX() + 20),
              static_cast<int>(page.Dialog().GetY() + field->GetY() + 8));
        ASSERT_EQ(Xdotool("type --delay 40 abc"), "");
        EXPECT_TRUE(FramesUntil([&] { return field->GetText() == "abc"; }))
            << id << ": first [" << page.Dialog().GetCtrl(6002)->GetText() << "] last ["
            << page.Dialog().GetCtrl(6004)->GetText() << "]";
    }
    page.Show(false);
    page.Destroy();
    strip.Destroy();
}

} // namespace
