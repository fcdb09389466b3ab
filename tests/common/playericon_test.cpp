// A seat's player icon on the GUI test bench: avatars of both rows of the
// configured strip, bottom-centred in the icon canvas (and cut where the
// canvas is smaller), ghosts, the marker, play modes, bubbles and the join
// button, and the configurations that leave no avatars.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/gui/windows/guidefs.h"
#include "basekit/resources/resdata.h"
#include "basekit/render/render.h"
#include "common/gui/playericon.h"
#include "tests/common/gamegui.h"
#include "tests/support/guibench.h"

namespace {

using testenv::Picture;

// These numbers must match the Defines of kSeatResources, since the controls are looked up by
// them.
enum : long {
    kIconControl = 1,
    kSmallControl = 2,
    kNameControl = 3,
    kMarkerControl = 4,
    kSecondControl = 5,
    kBubbleControl = 6,
    kJoinControl = 7
};
// The window's place from its Create line below. It is added to a control's own place to get
// screen coordinates.
constexpr int kSeatWindowX = 100, kSeatWindowY = 50;
// Avatars of 8 x 10, three a row.
constexpr int kAvatarW = 8, kAvatarH = 10;
// One solid colour per avatar: the top row holds indices 0 to 2, the bottom row 3 to 5. Distinct
// colours make a wrong index or row visible.
const std::vector<uint32_t> kTop = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
const std::vector<uint32_t> kBottom = {0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};

// The icon canvas of 12 x 14 is larger than an avatar and the small one of 6 x 6 is smaller, which
// covers both centring and cutting. The places and sizes return as numbers in the pixel and dirty
// rectangle checks, so change them together.
const char kSeatResources[] =
    "{ = Defines\n IDW_SEAT = 100\n IDC_ICON = 1\n IDC_SMALL = 2\n IDC_NAME = 3\n IDC_MARKER = 4\n"
    " IDC_SECOND = 5\n IDC_BUBBLE = 6\n IDC_JOIN = 7\n}\n"
    "{ = Window, IDW_SEAT\n Create = 0, 100, 50, 200, 150, 0\n"
    " { = Canvas, IDC_ICON\n  Create = 10, 20, 12, 14\n }\n"
    " { = Canvas, IDC_SMALL\n  Create = 40, 20, 6, 6\n }\n"
    " { = Static, IDC_NAME\n  Create = \"\", 10, 40, 50, 12\n }\n"
    " { = Static, IDC_MARKER\n  Create = \"\", 70, 20, 8, 8\n }\n"
    " { = Static, IDC_SECOND\n  Create = \"\", 70, 40, 20, 10\n }\n"
    " { = Static, IDC_BUBBLE\n  Create = \"\", 100, 20, 30, 20\n }\n"
    " { = Button, IDC_JOIN\n  Create = Join, 100, 60, 40, 20\n }\n"
    "}\n";

class PlayerIconTest : public GuiBenchTest {
protected:
    // The configuration and the strip must be on disk before a test calls CPlayerIcon::Init, which
    // reads them.
    void SetUp() override {
        GuiBenchTest::SetUp();
        std::filesystem::create_directories("xrs");
        strip = gamegui::Strip(kAvatarW, kAvatarH, 3, {kTop[0], kTop[1], kTop[2], kBottom[0], kBottom[1], kBottom[2]});
        // The first avatar has a corner of little and one of much alpha.
        strip.Set(0, 0, 0x64102030u);
        // Alpha 100 in the first corner and 200 here fall on either side of the ghost's limit of
        // 127.
        strip.Set(1, 0, 0xC8102030u);
        ASSERT_TRUE(testenv::WritePng("avatars.png", strip));
        Config("AVATAR_COUNT = 3\n AVATAR_FILENAME = avatars.png\n");
        testenv::WriteFile("seat.xrs", kSeatResources);
        ASSERT_EQ(data.Load("seat.xrs"), 1);
        ASSERT_EQ(dialog.Create(&data, 100, nullptr, 0, nullptr), 1);
    }
    // The dialog was created from the resource data, so it goes first, then the data, then the
    // bench.
    void TearDown() override {
        dialog.Destroy();
        data.Free();
        GuiBenchTest::TearDown();
    }
    // Replaces the whole file, so a test can swap the configuration before its own Init.
    static void Config(const std::string& items) {
        testenv::WriteFile("xrs/config_common_main.xrs", "{ = Config\n " + items + "}\n");
    }
    // Passes the controls in the order CPlayerIcon expects: bubble, icon, second, name, marker,
    // join.
    int Init(CPlayerIcon& icon, long iconId = kIconControl, int markerAlways = 1) {
        return icon.Init(Ctrl(kBubbleControl), Ctrl(iconId), Ctrl(kSecondControl), Ctrl(kNameControl),
                         Ctrl(kMarkerControl), Ctrl(kJoinControl), markerAlways);
    }
    CControlBase* Ctrl(long id) { return dialog.GetCtrl(id); }
    long State(long id) { return Ctrl(id)->GetState(); }
    // The avatar at (x, y) of a picture of w x h.
    Picture Expected(int index, int w, int h) {
        // Starts from a fully transparent canvas and copies the avatar in. Index 4 comes from
        // strip position (8, 10); in a canvas of 12 x 14 it lands at (2, 4). For a smaller canvas
        // the offsets turn negative and the bounds check drops what lies outside.
        Picture picture = gamegui::Solid(w, h, 0);
        const int sx = (index % 3) * kAvatarW, sy = (index / 3) * kAvatarH;
        const int dx = (w - kAvatarW) / 2, dy = h - kAvatarH;
        for (int y = 0; y < kAvatarH; ++y) {
            for (int x = 0; x < kAvatarW; ++x) {
                if (dx + x >= 0 && dy + y >= 0 && dx + x < w && dy + y < h)
                    picture.Set(dx + x, dy + y, strip.At(sx + x, sy + y));
            }
        }
        return picture;
    }
    // Finds the line anywhere in the log, so an expected text may be just the beginning of a
    // message.
    bool Logged(const std::string& line) { return LogText().find(line) != std::string::npos; }
    // The dirty rectangles of the screen as "x,y,w,h" each.
    static std::vector<std::string> Dirty() {
        // GetRects sets the count before the loop body runs, and the loop stops there even if the
        // container holds more entries.
        int count = 0;
        std::vector<std::string> out;
        for (const auto& r : Render::Instance().GetClipRegion().GetRects(count)) {
            if (static_cast<int>(out.size()) == count) break;
            out.push_back(std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
                          std::to_string(r.height));
        }
        return out;
    }

    // The data is declared before the dialog so that it also outlives it on destruction.
    Picture strip;
    CResData data;
    CDialog dialog;
};

TEST_F(PlayerIconTest, AvatarsOfBothRowsSitBottomCentredInTheCanvas) {
    CPlayerIcon icon;
    ASSERT_EQ(Init(icon), 1);
    EXPECT_EQ(icon.GetAvatarCount(), 3u);
    EXPECT_EQ(icon.GetIconWidth(), kAvatarW);
    EXPECT_EQ(icon.GetIconHeight(), kAvatarH);
    // The index equal to the count is the first of the bottom row.
    for (int index : {1, 3, 5}) {
        SCOPED_TRACE(index);
        ASSERT_EQ(icon.SetIcon(0, static_cast<unsigned long>(index), 0), 1);
        EXPECT_EQ(icon.GetIconIndex(), static_cast<unsigned long>(index));
        EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(icon.GetIconBitmap()), Expected(index, 12, 14),
                                         "icon_" + std::to_string(index)));
    }
    Redraw();
    // Avatar 5 was set last. These two points are its first and last pixel: 2 + 8 - 1 = 9 across
    // and 4 + 10 - 1 = 13 down.
    EXPECT_EQ(Back().At(kSeatWindowX + 10 + 2, kSeatWindowY + 20 + 4), kBottom[2]);
    EXPECT_EQ(Back().At(kSeatWindowX + 10 + 9, kSeatWindowY + 20 + 13), kBottom[2]);
    // Beyond the bottom row: refused, the avatar stays.
    EXPECT_EQ(icon.SetIcon(0, 6, 0), 0);
    EXPECT_TRUE(Logged("game.general.playericon - ERROR CPlayerIcon::SetIcon: No avatar 6 of 6."));
    EXPECT_EQ(icon.GetIconIndex(), 5u);
    EXPECT_EQ(icon.SetIcon(0, ~0ul, 0), 0);
    EXPECT_EQ(State(kMarkerControl), XGUI_RELEASED);
}

TEST_F(PlayerIconTest, ACanvasSmallerThanTheAvatarShowsItsMiddleBottom) {
    CPlayerIcon icon;
    ASSERT_EQ(Init(icon, kSmallControl), 1);
    // Avatar 4 starts at (8, 10) in the strip. The canvas shows its columns 1 to 6 and rows 4 to
    // 9.
    ASSERT_EQ(icon.SetIcon(0, 4, 0), 1);
    // (6 - 8) / 2 = -1 across, 6 - 10 = -4 down.
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(icon.GetIconBitmap()),
                                     gamegui::Part(strip, kAvatarW + 1, kAvatarH + 4, 6, 6), "icon_small"));
}

TEST_F(PlayerIconTest, AGhostIsHalfTransparentAndHidesTheMarker) {
    CPlayerIcon icon;
    ASSERT_EQ(Init(icon), 1);
    // The ghost bit is passed together with the flags but reported apart from them: the flags read
    // back as 1, and IsGhost as 1.
    ASSERT_EQ(icon.SetIcon(CPlayerIcon::kGhost | 1, 0, 0), 1);
    EXPECT_EQ(icon.GetIconFlags(), 1u);
    EXPECT_EQ(icon.IsGhost(), 1);
    EXPECT_EQ(State(kMarkerControl), XGUI_HIDDEN);
    // Alpha below 127 goes, any other loses 127.
    Picture ghost = Expected(0, 12, 14);
    // Only alpha changes; the colour bits stay, even where the pixel becomes fully transparent.
    for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 12; ++x) {
            const uint32_t p = ghost.At(x, y);
            const uint32_t alpha = p >> 24;
            ghost.Set(x, y, (p & 0xFFFFFFu) | ((alpha < 127 ? 0 : alpha - 127) << 24));
        }
    }
    // The three kinds of pixel: 100 becomes 0, 200 becomes 73 and 255 becomes 128.
    EXPECT_EQ(ghost.At(2, 4) >> 24, 0u);
    EXPECT_EQ(ghost.At(3, 4) >> 24, 0xC8u - 127);
    EXPECT_EQ(ghost.At(4, 4) >> 24, 128u);
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(icon.GetIconBitmap()), ghost, "icon_ghost"));
    // The play mode shows the marker, then hides it again for the ghost.
    ASSERT_EQ(icon.SetPlayMode(1), 1);
    EXPECT_EQ(State(kMarkerControl), XGUI_HIDDEN);
    EXPECT_EQ(State(kIconControl), XGUI_RELEASED);
}

TEST_F(PlayerIconTest, AHighlightHidesTheMarkerOnlyWhenItIsNotAlwaysShown) {
    for (int always : {1, 0}) {
        SCOPED_TRACE(always);
        // Both rounds share the dialog's marker, so its state is set afresh before each icon.
        Ctrl(kMarkerControl)->SetState(XGUI_RELEASED);
        CPlayerIcon icon;
        ASSERT_EQ(Init(icon, kIconControl, always), 1);
        // The last argument asks for the highlight.
        ASSERT_EQ(icon.SetIcon(0, 2, 1), 1);
        EXPECT_EQ(State(kMarkerControl), always ? XGUI_RELEASED : XGUI_HIDDEN);
    }
}

TEST_F(PlayerIconTest, PlayModesShowAndHideTheSeatsControls) {
    CPlayerIcon icon;
    ASSERT_EQ(Init(icon), 1);
    // Mode 0 hides all four controls, and the negative mode after it must not bring them back.
    ASSERT_EQ(icon.SetPlayMode(0), 1);
    for (long id : {kMarkerControl, kIconControl, kSecondControl, kNameControl})
        EXPECT_EQ(State(id), XGUI_HIDDEN) << id;
    // A negative mode leaves them.
    ASSERT_EQ(icon.SetPlayMode(-1), 1);
    for (long id : {kMarkerControl, kIconControl, kSecondControl, kNameControl})
        EXPECT_EQ(State(id), XGUI_HIDDEN) << id;
    // The areas of the icon and the second control are painted again, in
    // screen places (the window's offset added), even with nothing changed.
    Render::Instance().GetClipRegion().Clear();
    ASSERT_EQ(icon.SetPlayMode(0), 1);
    // The icon is at 100 + 10, 50 + 20 and the second control at 100 + 70, 50 + 40.
    EXPECT_EQ(Dirty(), (std::vector<std::string>{"110,70,12,14", "170,90,20,10"}));
    ASSERT_EQ(icon.SetPlayMode(2), 1);
    for (long id : {kMarkerControl, kIconControl, kSecondControl, kNameControl})
        EXPECT_EQ(State(id), XGUI_RELEASED) << id;
    char name[] = "anna";
    icon.SetName(name);
    EXPECT_EQ(Ctrl(kNameControl)->GetText(), "anna");
    // A null name is ignored and the old text stays.
    icon.SetName(nullptr);
    EXPECT_EQ(Ctrl(kNameControl)->GetText(), "anna");

    // Init accepts missing bubble, second and join controls. Each call that needs one of them then
    // returns 0 and logs an error.
    CPlayerIcon bare;
    ASSERT_EQ(bare.Init(nullptr, Ctrl(kIconControl), nullptr, Ctrl(kNameControl), Ctrl(kMarkerControl), nullptr, 1), 1);
    EXPECT_EQ(bare.SetPlayMode(1), 0);
    EXPECT_TRUE(Logged("game.general.playericon - ERROR CPlayerIcon::SetPlayMode: Missing ctrl."));
    EXPECT_EQ(bare.SetBubble(1), 0);
    EXPECT_TRUE(Logged("game.general.playericon - ERROR CPlayerIcon::SetBubble: No control assigned."));
    EXPECT_EQ(bare.ShowJoinButton(0), 0);
    EXPECT_TRUE(Logged("game.general.playericon - ERROR CPlayerIcon::ShowJoinButton: No ctl."));
    EXPECT_EQ(bare.HideJoinButton(), 0);
    EXPECT_TRUE(Logged("game.general.playericon - ERROR CPlayerIcon::HideJoinButton: No ctl."));
    // Null is accepted here, and a button can still be assigned after Init.
    bare.SetJoinButton(nullptr);
    bare.SetJoinButton(Ctrl(kJoinControl));
    EXPECT_EQ(bare.HideJoinButton(), 1);
    EXPECT_EQ(State(kJoinControl), XGUI_HIDDEN);
    // Hiding a button that is already hidden still marks its area for painting, at 100 + 100, 50 +
    // 60.
    Render::Instance().GetClipRegion().Clear();
    EXPECT_EQ(bare.HideJoinButton(), 1);
    EXPECT_EQ(Dirty(), std::vector<std::string>{"200,110,40,20"});
    EXPECT_EQ(bare.ShowJoinButton(7), 1);
    EXPECT_EQ(State(kJoinControl), XGUI_RELEASED);
}

TEST_F(PlayerIconTest, BubblesFollowTheWishAndTheSwitchOfAllIcons) {
    CPlayerIcon icon;
    ASSERT_EQ(Init(icon), 1);
    ASSERT_EQ(icon.SetBubble(0), 1);
    EXPECT_EQ(State(kBubbleControl), XGUI_HIDDEN);
    // Switched off for all icons: the wish is kept, nothing changes.
    CPlayerIcon::SetGlobalBubbleVisible(0);
    // The call succeeds although the bubble stays hidden, because the wish is stored for later.
    ASSERT_EQ(icon.SetBubble(1), 1);
    EXPECT_EQ(State(kBubbleControl), XGUI_HIDDEN);
    icon.UpdateBubbleFromGlobal();
    EXPECT_EQ(State(kBubbleControl), XGUI_HIDDEN);
    // A new icon switches them on again; the kept wish shows the bubble.
    CPlayerIcon another;
    EXPECT_EQ(CPlayerIcon::IsGlobalBubbleVisible(), 1);
    icon.UpdateBubbleFromGlobal();
    EXPECT_EQ(State(kBubbleControl), XGUI_RELEASED);
    CPlayerIcon::SetGlobalBubbleVisible(0);
    icon.UpdateBubbleFromGlobal();
    EXPECT_EQ(State(kBubbleControl), XGUI_HIDDEN);
    // The switch outlives this test's icons and would stay off until another one is built.
    CPlayerIcon::SetGlobalBubbleVisible(1);
}

TEST_F(PlayerIconTest, ConfigurationsWithoutAvatarsFailInit) {
    struct Case {
        const char* config;  // null: no file
        const char* line;
    };
    // Each row breaks one thing and names the message it must cause. The strip written by SetUp
    // stays on disk, so only the row naming missing.png fails on the picture.
    const Case cases[] = {
        {nullptr, "CPlayerIcon::Init: Failed to load (xrs/config_common_main.xrs)"},
        {"AVATAR_FILENAME = avatars.png\n", "CPlayerIcon::Init: Unable to retrieve item(AVATAR_COUNT)"},
        {"AVATAR_COUNT = 0\n AVATAR_FILENAME = avatars.png\n", "CPlayerIcon::Init: AVATAR_COUNT 0 is not above 0"},
        {"AVATAR_COUNT = -2\n AVATAR_FILENAME = avatars.png\n", "CPlayerIcon::Init: AVATAR_COUNT -2 is not above 0"},
        {"AVATAR_COUNT = 3\n", "CPlayerIcon::Init: Unable to retrieve item(AVATAR_FILENAME)"},
        {"AVATAR_COUNT = 3\n AVATAR_FILENAME = missing.png\n", "CPlayerIcon::Init: Failed to load (missing.png)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Removes the file of SetUp or of the previous case; otherwise the row without a
        // configuration would find one.
        std::remove("xrs/config_common_main.xrs");
        if (c.config) Config(c.config);
        CPlayerIcon icon;
        EXPECT_EQ(Init(icon), 0);
        EXPECT_TRUE(Logged(std::string("game.general.playericon - ERROR ") + c.line));
        // After a failed Init the control is known but there are no pictures. An icon that never
        // had Init, as at the end, reports the missing control instead.
        EXPECT_EQ(icon.SetIcon(0, 0, 0), 0);
        EXPECT_TRUE(Logged("game.general.playericon - ERROR CPlayerIcon::SetIcon: No icon pictures."));
    }
    CPlayerIcon none;
    EXPECT_EQ(none.SetIcon(0, 0, 0), 0);
    EXPECT_TRUE(Logged("game.general.playericon - ERROR CPlayerIcon::SetIcon: No icon control."));
}

}  // namespace
