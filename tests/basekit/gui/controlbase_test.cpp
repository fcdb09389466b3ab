// The control base through the GUI test bench: initial values, states with
// the saved state, the text area, enter and leave notices, hit tests and
// cursors, drawing (background, border, clipped, tiled and clip-parent
// bitmaps), invalidation, the key stealer, "Gui" commands and the validity
// test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "basekit/device/mouse.h"
#include "basekit/fontsystem/sharedfonts.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/gui/controls/keystealer.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"
#include "tests/basekit/gui/guiprobe.h"
#include "tests/support/guibench.h"

namespace {

using testenv::GuiCall;
using testenv::Picture;

// Adds a recognisable test bitmap and a way to draw one control by itself to the GUI bench, so
// that drawing tests can compare whole pictures pixel by pixel.
class GuiControlTest : public GuiBenchTest {
protected:
    // A bitmap whose pixel (x, y) is opaque with red x, green y.
    Bitmap* Gradient(int w, int h) {
        // Each pixel carries its own source position, so a shifted or wrongly cut copy shows up in
        // the comparison. The coordinates are stored in 8 bits, so a side over 256 would repeat
        // colours.
        Bitmap* b = MakeBitmap(w, h, 0);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                Rgba c(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7, 255);
                b->PutPixel(x, y, c);
            }
        }
        return b;
    }
    // The colour that Gradient puts at (x, y), as ARGB: (3, 2) gives 0xFF030207.
    static uint32_t GradientAt(int x, int y) { return 0xFF000007u | (uint32_t(x) << 16) | (uint32_t(y) << 8); }
    // Draws the control alone on a black screen and returns the picture.
    Picture DrawAlone(CControlBase& c, long x = 0, long y = 0, const BitmapClip* clip = nullptr) {
        // Without this the frame might redraw just a part of the screen, and old pixels would stay
        // in the picture.
        Render::Instance().InvalidateScreen();
        struct Drawer : CMsgSys {
            std::function<void()> draw;
            long MsgHandler(unsigned long m, long, long) override {
                if (m == MSG_DRAW) draw();
                return 0;
            }
        } drawer;
        // The lambda holds references to the arguments and locals, so it may run only during this
        // call; Frame() below triggers it. The control's own drawing comes first and the optional
        // clip goes over it.
        drawer.draw = [&] {
            Rgb black(0, 0, 0);
            Render::Instance().FillRect(0, 0, 800, 600, Rgba(0, 0, 0, 255));
            c.Draw(x, y);
            if (clip) c.DrawBitmap(clip, x, y);
        };
        RegisterMsg(&drawer, MSG_DRAW, 50);
        Frame();
        return Back();
    }
};

TEST_F(GuiControlTest, ANewControlHasTheInitialValues) {
    CControlBase c;
    EXPECT_EQ(c.GetState(), XGUI_RELEASED);
    EXPECT_EQ(c.GetSavedState(), XGUI_NOSTATE);
    EXPECT_EQ(c.GetTextColor(), TRGBA(255, 255, 255, 0));
    EXPECT_EQ(c.GetOpacity(), 255);
    EXPECT_EQ(c.GetCursor(), CMouse::CURSOR_ARROW);
    EXPECT_EQ(c.GetFlags(), 0);
    EXPECT_EQ(c.GetHotkey(), XKEY_NONE);
    // Length starts at 0, so the -1 checked below must come from the call.
    int start = 0, length = 0;
    c.GetEllipsisPart(start, length);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(c.Clone(), nullptr);
    EXPECT_EQ(c.GetCtrl(0), &c);
    EXPECT_EQ(c.GetCtrl(1), nullptr);
}

TEST_F(GuiControlTest, StatesComeBackThroughTheSavedState) {
    struct Case {
        std::vector<long> steps;
        long end;
    };
    // Each row lists the states set in order and the state expected at the end. Checked and
    // unchecked are remembered across disabled and hidden, even when both follow each other, and
    // releasing brings them back. Pressed is not remembered, and highlight does not save checked,
    // so those rows end in released.
    const Case cases[] = {
        {{XGUI_CHECKED, XGUI_DISABLED, XGUI_RELEASED}, XGUI_CHECKED},
        {{XGUI_DISABLED, XGUI_RELEASED}, XGUI_RELEASED},
        {{XGUI_PRESSED, XGUI_DISABLED, XGUI_RELEASED}, XGUI_RELEASED},
        {{XGUI_UNCHECKED, XGUI_HIDDEN, XGUI_RELEASED}, XGUI_UNCHECKED},
        {{XGUI_CHECKED, XGUI_HIDDEN, XGUI_DISABLED, XGUI_RELEASED}, XGUI_CHECKED},
        {{XGUI_CHECKED, XGUI_HIGHLIGHT, XGUI_RELEASED}, XGUI_RELEASED},
    };
    for (const Case& k : cases) {
        ProbeControl c(1, 0, 0, 10, 10);
        for (long state : k.steps) EXPECT_EQ(c.SetState(state), 1);
        EXPECT_EQ(c.GetState(), k.end) << k.steps.size();
    }
    ProbeControl same(1, 0, 0, 10, 10);
    // Setting the state the control already has returns 0; a real change returns 1.
    EXPECT_EQ(same.SetState(XGUI_RELEASED), 0);
    // Under the pointer, released shows the highlight.
    same.SetState(XGUI_PRESSED);
    same.SetMouseOver(1);
    EXPECT_EQ(same.SetState(XGUI_RELEASED), 1);
    EXPECT_EQ(same.GetState(), XGUI_HIGHLIGHT);
}

TEST_F(GuiControlTest, TheTextAreaStaysInsideTheControl) {
    struct Case {
        long x, y, w, h;
        long ex, ey, ew, eh;
    };
    // Input area, then expected area, for a 100 x 20 control. The position is clamped to 0..99 and
    // 0..19 first, then the size is cut to what remains: x 150 becomes 99 and leaves width 1. A
    // size of -1 means the rest of the control, so y 3 gives height 17, while another negative
    // size such as -7 becomes 0.
    const Case cases[] = {
        {-5, 3, -1, -1, 0, 3, 100, 17},
        {150, 0, 10, 10, 99, 0, 1, 10},
        {10, 5, 500, 500, 10, 5, 90, 15},
        {0, 30, -1, -1, 0, 19, 100, 1},
        {0, 0, -7, 4, 0, 0, 0, 4},
    };
    for (const Case& k : cases) {
        ProbeControl c(1, 0, 0, 100, 20);
        EXPECT_EQ(c.SetTextArea(k.x, k.y, k.w, k.h), 1);
        long x, y, w, h;
        c.GetTextArea(x, y, w, h);
        EXPECT_EQ((std::vector<long>{x, y, w, h}), (std::vector<long>{k.ex, k.ey, k.ew, k.eh})) << k.x << "," << k.y;
    }
    // A smaller size clamps the stored area again.
    ProbeControl c(1, 0, 0, 100, 20);
    c.SetTextArea(50, 5, 40, 10);
    // At 60 x 10 the area still starts at (50, 5), but just 10 columns and 5 rows are left of its
    // 40 x 10.
    c.SetSize(60, 10);
    long x, y, w, h;
    c.GetTextArea(x, y, w, h);
    EXPECT_EQ((std::vector<long>{x, y, w, h}), (std::vector<long>{50, 5, 10, 5}));
}

TEST_F(GuiControlTest, EnterAndLeaveNoticesAndMessages) {
    ProbeWindow w(1, 100, 100, 200, 200);
    ProbeControl c(3, 10, 10, 20, 20);
    c.AddEnterMessage("Lobby.Hover");
    c.AddEnterMessage("table7");
    c.AddLeaveMessage("Lobby.Away");
    w.AddCntrl(&c, 0);
    Add(&w);
    Frame();
    // Adding the window and drawing the first frame may already cause calls and messages; both
    // records are emptied so that the checks see the moves alone.
    TakeCalls();
    TakePublished();
    // The control covers 110..129 on screen in both directions. The second move stays inside and
    // must not repeat the enter notice.
    MoveTo(115, 115);
    MoveTo(116, 116);
    MoveTo(130, 130);  // the right and bottom edges are outside
    std::vector<GuiCall> calls = TakeCalls();
    std::vector<GuiCall> control;
    // The window and other parts may report too, so the list is narrowed to calls carrying control
    // id 3.
    for (const GuiCall& call : calls) {
        if (call.a == 3) control.push_back(call);
    }
    EXPECT_EQ(control, (std::vector<GuiCall>{{24, 1, 3, 0, nullptr}, {25, 1, 3, 0, nullptr}}));
    // Several enter messages are published as one string, joined by a space in the order they were
    // added.
    EXPECT_EQ(TakePublished(), (std::vector<std::string>{"Lobby.Hover table7", "Lobby.Away"}));

    // Disabled: the flag follows the pointer, but nothing is told.
    c.SetState(XGUI_DISABLED);
    MoveTo(115, 115);
    EXPECT_EQ(c.GetMouseOver(), 1);
    MoveTo(10, 10);
    EXPECT_EQ(c.GetMouseOver(), 0);
    for (const GuiCall& call : TakeCalls()) EXPECT_NE(call.a, 3) << call;
    EXPECT_TRUE(TakePublished().empty());
}

TEST_F(GuiControlTest, HitTestsAndCursorsUseTheMouseArea) {
    ProbeControl c(1, 10, 10, 20, 20);
    c.SetCursor("hand");
    struct Case {
        long x, y;
        HitTestResponse hit;
    };
    // A 20 pixel control at 10 covers 10..29, so 29 hits and 30 misses.
    for (const Case& k : {Case{10, 10, HIT_CLIENT}, Case{29, 29, HIT_CLIENT}, Case{30, 15, HIT_NONE},
                          Case{15, 30, HIT_NONE}, Case{9, 15, HIT_NONE}}) {
        EXPECT_EQ(c.HitTest(k.x, k.y), k.hit) << k.x << "," << k.y;
        // The name is filled in beforehand to show that a miss leaves the caller's string
        // untouched.
        std::string name = "arrow";
        EXPECT_EQ(c.GetCurrentCursor(static_cast<int>(k.x), static_cast<int>(k.y), name), k.hit == HIT_CLIENT);
        EXPECT_EQ(name, k.hit == HIT_CLIENT ? "hand" : "arrow");
    }
    std::string name;
    // A disabled control still counts as hit but offers no cursor; a hidden one is not hit at all.
    c.SetState(XGUI_DISABLED);
    EXPECT_EQ(c.HitTest(15, 15), HIT_CLIENT);
    EXPECT_FALSE(c.GetCurrentCursor(15, 15, name));
    c.SetState(XGUI_HIDDEN);
    EXPECT_EQ(c.HitTest(15, 15), HIT_NONE);
}

TEST_F(GuiControlTest, TheManagerShowsTheCursorOfTheControlUnderThePointer) {
    struct NamedMouse : CMouse {
        void SetCursor(const std::string& name) override { names.push_back(name); }
        std::vector<std::string> names;
    };
    auto* mouse = new NamedMouse;
    // The global mouse is replaced by one that records cursor names. The pointer must be reset
    // straight after the delete, since the moves below reach the mouse through it.
    delete glb->mouse;
    glb->mouse = mouse;
    ProbeWindow w(1, 0, 0, 100, 100);
    ProbeControl c(3, 10, 10, 20, 20);
    c.SetCursor("hand");
    w.AddCntrl(&c, 0);
    Add(&w);
    MoveTo(15, 15);
    EXPECT_EQ(mouse->names.back(), "hand");
    MoveTo(50, 50);
    EXPECT_EQ(mouse->names.back(), "arrow");
}

TEST_F(GuiControlTest, BackgroundAndBorderDrawAtTheBitmapOffset) {
    ProbeControl c(1, 10, 20, 30, 20);
    c.SetBitmapCoords(5, 0);
    c.SetBackgroundColor(Rgba(0, 0, 255, 255));
    c.SetBorderColor(Rgba(255, 255, 0, 255));
    c.SetBorderWidth(2);
    Picture p = DrawAlone(c, 100, 100);
    // Draw offset, control position and bitmap offset add up to (115, 120). The border takes
    // offsets 0 and 1, the background starts at 2, and (29, 19) is the last pixel of the 30 x 20
    // control.
    const int px = 100 + 10 + 5, py = 100 + 20;
    EXPECT_EQ(p.At(px, py), 0xFFFFFF00u);
    EXPECT_EQ(p.At(px + 1, py + 1), 0xFFFFFF00u);
    EXPECT_EQ(p.At(px + 2, py + 2), 0xFF0000FFu);
    EXPECT_EQ(p.At(px + 29, py + 19), 0xFFFFFF00u);
    EXPECT_EQ(p.At(px + 30, py + 10), 0xFF000000u);
    EXPECT_EQ(p.At(px - 1, py + 10), 0xFF000000u);
    // The same control drawn hidden leaves the screen black, with neither background nor border.
    c.SetState(XGUI_HIDDEN);
    EXPECT_EQ(DrawAlone(c, 100, 100).At(px + 10, py + 10), 0xFF000000u);
}

// The expected picture: black, with the source pixel (sx, sy) drawn at
// (x, y) wherever place says.
template <class F>
Picture Expected(F place) {
    Picture p;
    p.width = 800;
    p.height = 600;
    p.pixels.assign(800 * 600 * 4, 0);
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) p.Set(x, y, place(x, y));
    }
    return p;
}

TEST_F(GuiControlTest, BitmapsAreCutToTheControl) {
    ProbeControl c(1, 10, 10, 30, 20);
    Bitmap* big = Gradient(50, 50);
    // The 50 x 50 source is larger than the control, so its top left 30 x 20 pixels appear,
    // unscaled.
    Picture drawn = DrawAlone(c, 0, 0, big->ToBitmapClip());
    EXPECT_TRUE(testenv::SamePicture(drawn, Expected([](int x, int y) {
        return x >= 10 && x < 40 && y >= 10 && y < 30 ? GradientAt(x - 10, y - 10) : 0xFF000000u;
    }), "cut"));
    // The Bitmap form draws the same.
    Render::Instance().InvalidateScreen();
    c.SetBkgClip(nullptr);
    // The rectangle is given by its edges, right and bottom excluded: 10 columns from 5 and 4 rows
    // from 6. That part lands at the control's top left corner, so screen pixel (10, 10) shows
    // source pixel (5, 6).
    CRect part(5, 6, 15, 10);
    c.SetBkgClip(&part);
    Picture fromClip = DrawAlone(c, 0, 0, big->ToBitmapClip());
    EXPECT_TRUE(testenv::SamePicture(fromClip, Expected([](int x, int y) {
        return x >= 10 && x < 20 && y >= 10 && y < 14 ? GradientAt(x - 10 + 5, y - 10 + 6) : 0xFF000000u;
    }), "background clip"));
}

TEST_F(GuiControlTest, TiledBitmapsFillTheControlWithRemainders) {
    // 30 x 20 over 8 x 8: 3 x 2 whole tiles, a 6 wide column, a 4 high row
    // and a 6 x 4 corner.
    ProbeControl c(1, 10, 10, 30, 20, CNTRL_TILED);
    Bitmap* tile = Gradient(8, 8);
    Picture drawn = DrawAlone(c, 0, 0, tile->ToBitmapClip());
    EXPECT_TRUE(testenv::SamePicture(drawn, Expected([](int x, int y) {
        // The pattern restarts every 8 pixels from the control's corner, not the screen's. The
        // last pixel (39, 29) is 29 and 19 in, so it shows tile pixel (5, 3).
        return x >= 10 && x < 40 && y >= 10 && y < 30 ? GradientAt((x - 10) % 8, (y - 10) % 8) : 0xFF000000u;
    }), "tiled"));
}

TEST_F(GuiControlTest, ClipParentCutsTheBitmapToItsRectangle) {
    // The parent at (20, 10) 40 x 30; the control starts 15 pixels left of it
    // and 5 below its top, and reaches 10 below its bottom.
    ProbeControl parent(1, 20, 10, 40, 30), c(2, 5, 15, 30, 35, CNTRL_CLIPBYPARENT);
    c.SetClipParent(&parent);
    c.SetBitmapCoords(100, 100);  // not applied here
    Bitmap* picture = Gradient(30, 35);
    // The draw position of 200, 200 has no effect on the expected picture either. The overlap is x
    // 20..34 and y 15..39, and since the control starts at x 5, screen column 20 shows source
    // column 15.
    Picture drawn = DrawAlone(c, 200, 200, picture->ToBitmapClip());
    EXPECT_TRUE(testenv::SamePicture(drawn, Expected([](int x, int y) {
        // Drawn at the parent's own coordinates: columns 15..29, rows 0..24.
        return x >= 20 && x < 35 && y >= 15 && y < 40 ? GradientAt(x - 5, y - 15) : 0xFF000000u;
    }), "clip parent"));
    // Entirely outside the parent: nothing.
    c.SetPos(100, 15);
    Picture none = DrawAlone(c, 0, 0, picture->ToBitmapClip());
    EXPECT_EQ(GuiBenchTest::InkBox(none, render::Rectangle<int>(0, 0, 800, 600), 0xFF000000u).width, 0);
}

TEST_F(GuiControlTest, InvalidationFollowsTheControlInsideItsWindow) {
    ProbeWindow w(1, 100, 200, 300, 300);
    ProbeControl c(3, 10, 20, 30, 40);
    w.AddCntrl(&c, 0);
    Frame();
    Render& render = Render::Instance();
    // The checks below read the shared renderer, so they need a screen with nothing pending.
    ASSERT_FALSE(render.IsInvalidated());
    // The rectangle is relative to the control, which is 30 wide, so a start at 40 lies outside
    // and must not mark anything.
    c.InvalidateRect(render::Rectangle<int>(40, 0, 10, 10));  // right of the control
    EXPECT_FALSE(render.IsInvalidated());
    c.SetPos(10, 20);  // the same place
    EXPECT_FALSE(render.IsInvalidated());
    c.InvalidateRect(render::Rectangle<int>(25, 35, 10, 10));  // cut to 5 x 5
    int count = 0;
    ClipRegion::RectList& rects = render.GetClipRegion().GetRects(count);
    ASSERT_EQ(count, 1);
    // Window, control and rectangle positions add up to (135, 255). From (25, 35), 5 pixels remain
    // to the control's edges at 30 and 40.
    EXPECT_EQ(rects[0], render::Rectangle<int>(100 + 10 + 25, 200 + 20 + 35, 5, 5));
    Frame();
    w.HideWindow();
    // Draws away whatever hiding the window marked, so that the next check sees the effect of
    // Invalidate() alone.
    Frame();
    c.Invalidate();
    EXPECT_FALSE(render.IsInvalidated());
    EXPECT_FALSE(c.IsVisible());
}

TEST_F(GuiControlTest, TheKeyStealerTakesKeysWhileEnabled) {
    const KeyboardEvent key(KeyboardEvent::STATE_PRESSED, false, "a", XKEY_NONE);
    // The event travels as an address in the last number argument, so the key object must live
    // through all the calls.
    const long c = reinterpret_cast<long>(&key);
    struct Case {
        long state;
        long msg;
        MSG_HANDLER_RESPONSE answer;
    };
    // Message 0 is taken while released or checked and passed on while disabled or hidden. Message
    // 8 is passed on even when the stealer is enabled.
    for (const Case& k : {Case{XGUI_RELEASED, 0, MSG_HANDLED}, Case{XGUI_CHECKED, 0, MSG_HANDLED},
                          Case{XGUI_DISABLED, 0, MSG_NOT_HANDLED}, Case{XGUI_HIDDEN, 0, MSG_NOT_HANDLED},
                          Case{XGUI_RELEASED, 8, MSG_NOT_HANDLED}}) {
        CKeyStealer stealer;
        stealer.SetState(k.state);
        EXPECT_EQ(stealer.GuiMsgHandler(k.msg, 0, 0, c, nullptr), k.answer) << k.state << " " << k.msg;
        EXPECT_EQ(stealer.HitTest(0, 0), HIT_NONE);
    }
}

TEST_F(GuiControlTest, GuiCommandsSplitTheCommandFromItsArguments) {
    ProbeControl c(1, 0, 0, 1, 1);
    // An empty message has no command word and must be dropped before anything is taken from it.
    c.OnGuiMsg({});
    EXPECT_TRUE(c.commands.empty());
    c.OnGuiMsg({"SetText", "two", "words"});
    EXPECT_EQ(c.commands, (std::vector<std::string>{"SetText", "two", "words"}));
}

TEST_F(GuiControlTest, ValidityAcceptsEveryStateAndAnyMessagingTarget) {
    ProbeWindow w(1, 0, 0, 10, 10);
    ProbeControl c(1, 0, 0, 1, 1);
    w.AddCntrl(&c, 0);
    // Converting a control to int is its validity test, which reads the control's own state as
    // well as its window.
    for (long state : {XGUI_PRESSED, XGUI_RELEASED, XGUI_HIGHLIGHT, XGUI_DISABLED, XGUI_HIDDEN, XGUI_CHECKED,
                       XGUI_UNCHECKED}) {
        c.SetState(state);
        EXPECT_TRUE(static_cast<int>(c)) << state;
    }
    // No control here has id 42: the target is not looked up by the validity test.
    c.SetCntrlMessagingSystem(42);
    EXPECT_TRUE(static_cast<int>(c));
    c.SetState(9);
    EXPECT_FALSE(static_cast<int>(c));
    c.SetState(XGUI_RELEASED);
    // The control itself is in order again, so this failure comes from the window's flags.
    w.SetFlag(static_cast<long>(XWIN_ISMOVING) | 1);
    EXPECT_FALSE(static_cast<int>(c));
}

TEST_F(GuiControlTest, NoticesGoToTheMessagingTargetOrTheOwner) {
    ProbeWindow w(1, 0, 0, 100, 100);
    ProbeControl sender(3, 0, 0, 10, 10), target(4, 0, 0, 10, 10);
    w.AddCntrl(&sender, 0);
    w.AddCntrl(&target, 0);
    Add(&w);
    Frame();
    TakeCalls();
    // Without a target the call returns 0 and the owner hears of it through the manager, once the
    // queue is dispatched. With target 4 set, the call below returns 1 and the target has the
    // message at once, without a dispatch.
    EXPECT_EQ(sender.SendGUIMessage(1, 0, 3, 0, nullptr), 0);
    Manager().DispatchGUIMessages();
    EXPECT_EQ(TakeCalls(), (std::vector<GuiCall>{{1, 1, 3, 0, nullptr}}));
    sender.SetCntrlMessagingSystem(4);
    EXPECT_EQ(sender.SendGUIMessage(1, 0, 3, 4, nullptr), 1);
    // The second value went in as 0 and arrives as 1, the id of the window.
    EXPECT_EQ(target.Of(1), (std::vector<ProbeMessage>{{1, 1, 3, 4}}));
}

TEST_F(GuiControlTest, CopiesTakeTheFieldsButNotTheTimersOrLines) {
    ProbeControl c(3, 5, 6, 7, 8, CNTRL_TABSTOP);
    c.SetText("hello");
    c.SetState(XGUI_CHECKED);
    c.SetResID("BTN");
    // The copy constructor takes the resource id along, while Copy() below leaves it empty.
    CControlBase copy(c);
    EXPECT_EQ(copy.GetText(), "hello");
    EXPECT_EQ(copy.GetState(), XGUI_CHECKED);
    EXPECT_EQ(copy.GetResID(), "BTN");
    EXPECT_EQ(copy.GetFlags(), static_cast<long>(CNTRL_TABSTOP));
    CControlBase other;
    other.Copy(c);
    EXPECT_EQ(other.GetX(), 5);
    // The source covers x 5..11 and y 6..13, so a hit on its last pixel shows that the mouse area
    // was copied with the position.
    EXPECT_EQ(other.HitTest(11, 13), HIT_CLIENT);
    EXPECT_EQ(other.GetResID(), "");
}

TEST_F(GuiControlTest, TextWidthWithoutAFontIsLoggedAsAnError) {
    CControlBase c;
    c.SetText("abc");
    EXPECT_EQ(c.GetTextWidth(), 0);
    EXPECT_NE(LogText().find("CControlBase::GetTextWidth() Not a valid CFont object"), std::string::npos);
}

TEST_F(GuiControlTest, RotatedTextBecomesTheLookInEveryState) {
    // The directory is needed just for the load, and it is unset again so that later tests in the
    // process don't inherit it.
    setenv("BASEKIT_FONT_DIRS", "/usr/share/fonts/truetype/dejavu", 1);
    SmartPointer<CFont> font = xLoadSharedFont("FONT_ROT", "DejaVuSans.ttf", 20);
    unsetenv("BASEKIT_FONT_DIRS");
    ASSERT_TRUE(font) << "DejaVu Sans is missing (scripts/install-deps installs fonts-dejavu-core)";
    ProbeControl c(1, 10, 10, 120, 30, CNTRL_NOWORDWRAP);
    TRGBA white(255, 255, 255, 255);
    c.SetFont(font.Get(), &white);
    c.SetText("Wide");
    const long width = c.GetTextWidth();
    EXPECT_EQ(width, font->GetTextWidth("Wide", -1, -1, 0));
    // The text must be wider than 30, the control's width after turning; otherwise the ink check
    // below could pass for text that never turned.
    EXPECT_GT(width, 30);

    EXPECT_EQ(c.RotateText(90, false), 1);
    // Turning draws the text into a bitmap and clears the string, so the text isn't drawn a second
    // time over it. Width and height swap, from 120 x 30 to 30 x 120.
    EXPECT_EQ(c.GetText(), "");
    EXPECT_EQ(c.GetRotation(), 90);
    EXPECT_EQ(c.GetWidth(), 30);
    EXPECT_EQ(c.GetHeight(), 120);
    // All four states share one bitmap, so a state change does not alter the look.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.GetStateBitmap(i), c.GetStateBitmap(0));
    // The text now runs down: its ink is taller than wide, about as tall as
    // the text was wide.
    Picture drawn = DrawAlone(c, 0, 0, c.GetStateBitmap(0));
    // The search box is the control's new rectangle, with black as the background colour that
    // doesn't count as ink.
    render::Rectangle<int> ink = GuiBenchTest::InkBox(drawn, render::Rectangle<int>(10, 10, 30, 120), 0xFF000000u);
    EXPECT_GT(ink.height, ink.width);
    EXPECT_NEAR(ink.height, width, 3);
    // Nothing left to turn.
    EXPECT_EQ(c.RotateText(180, true), 1);
    // With the text already empty, the call still reports 1 but leaves the rotation at 90.
    EXPECT_EQ(c.GetRotation(), 90);
}

} // namespace
