// The edit field as its window sees it: the GUI messages of typing,
// pasting, the editing keys, clicks and focus, the "settext" command, and
// the picture of its text and caret. A fixed font measures 10 pixels per
// character, 7 for '*' and 30 for 'W', and draws each text as a green bar
// of its width.
#include "basekit/gui/controls/edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basekit/device/inputreplay.h"
#include "basekit/device/mouse.h"
#include "basekit/fontsystem/font.h"
#include "basekit/app/appframe.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/gui/controls/validinput.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/gui/windows/window.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"
#include "platform/clipboard.h"
#include "platform/window.h"
#include "tests/support/pixels.h"
#include "tests/support/testenv.h"

namespace {

constexpr uint32_t kEditGreen = 0xFF00FF00;
constexpr uint32_t kEditRed = 0xFFFF0000;

// Gives text widths that can be worked out by hand, so tests can state exact caret and text
// positions. Only the overloads taking int characters measure by content and draw; the char ones
// return fixed values and leave the bitmap alone.
class FixedFont : public CFont {
public:
    static int Width(const int* text) {
        int width = 0;
        // A null text measures 0, like an empty one. "aW*" gives 10 + 30 + 7 = 47.
        for (; text && *text; ++text) width += *text == '*' ? 7 : *text == 'W' ? 30 : 10;
        return width;
    }
    long Load(const char*, short) override { return 1; }
    long CreateColor(TRGBA) override { return 1; }
    unsigned long Text(Bitmap* bitmap, const int* text, short x, short y, short width, short height, TRGBA*,
                       TTextInfo*, long) override {
        Rgba green(0, 255, 0, 255);
        // The bar is cut at the width the caller allows: three plain characters in a width of 25
        // fill 25 columns, not 30.
        const int w = std::min<int>(Width(text), width);
        for (int row = y; row < y + height; ++row) {
            for (int column = x; column < x + w; ++column) bitmap->PutPixel(column, row, green);
        }
        return 0;
    }
    unsigned long Text(Bitmap*, const char*, short, short, short, short, TRGBA*, TTextInfo*, long) override {
        return 0;
    }
    int DoLineBreak(std::string&, std::vector<std::string>&, short) override { return 0; }
    // Measuring shares Width with drawing, so a caret placed by measured widths lines up with the
    // drawn bar.
    short GetTextWidth(const int* text, short, short, long) override { return static_cast<short>(Width(text)); }
    short GetTextWidth(const char*, short, short, long) override { return 0; }
    short GetTextHeight(const int*, short, short, long) override { return 10; }
    short GetTextHeight(const char*, short, short, long) override { return 10; }
    long QueryFlag() override { return 0; }
};

// One notice as the window's callback receives it. The data pointer is compared by address, which
// lets a test tie a key notice to the very event it sent.
struct Notice {
    long message;
    long a;
    void* data;
    bool operator==(const Notice& o) const { return message == o.message && a == o.a && data == o.data; }
    // Found by GoogleTest to print failures. It leaves out the data pointer, so two notices that
    // differ only there look the same in the output.
    friend void PrintTo(const Notice& n, std::ostream* os) { *os << "{" << n.message << ", " << n.a << "}"; }
};
// Global because Record is a plain function with no access to the fixture. Taken empties it.
std::vector<Notice> g_notices;

// Keeps the message, the third argument, which the tests expect to be the control's id, and the
// data; the other two numbers are dropped.
void Record(long message, long, long a, long, void* data) { g_notices.push_back({message, a, data}); }

constexpr long kEditId = 7;
constexpr long kWindowX = 20;
constexpr long kWindowY = 10;
// The edit in window coordinates.
constexpr long kEditX = 5;
constexpr long kEditY = 4;
constexpr long kEditWidth = 100;
constexpr long kEditHeight = 20;

// Puts one edit in a real window under a real window controller. Tests send messages straight to
// the edit, then read its state, the notices that reached Record, or the pixels it drew. SetUp
// builds the GUI and window, and Make must run before any helper that uses the edit.
class EditTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        // The backend is chosen before InitClientGUI, which then sets up a screen of 200 by 60
        // pixels on it.
        platform::SetWindowBackend(platform::WindowBackend::Memory);
        platform::ClearClipboard();
        ASSERT_TRUE(InitClientGUI(200, 60));
        // The global now points at a member of this fixture, so TearDown has to set it back to
        // null before the fixture dies.
        glb->winCtrl = &windows;
        windows.SetDefaultFont(&font);
        // A solid red caret, 2 columns wide: no other test drawing uses red, so a visible caret
        // shows up as a run of exactly 2 red pixels.
        caret = BitmapManager::Instance().Create(2, 8);
        Rgba red(255, 0, 0, 255);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 2; ++x) caret->PutPixel(x, y, red);
        }
        windows.SetDefaultCaret(caret->ToBitmapClip());
        window.Create("", 1, kWindowX, kWindowY, 150, 40, 0);
        windows.AddWindow(&window, &Record, nullptr);
        Taken();  // the window's own notices
    }
    void TearDown() override {
        // The edit goes first, while its window, the font and the caret bitmap still exist; xExit
        // comes after everything that was built on the GUI.
        edit.reset();
        windows.RemoveAll();
        glb->winCtrl = nullptr;
        BitmapManager::Instance().Destroy(caret);
        // The filters live in a singleton, so those loaded by one test would otherwise carry over
        // to the next.
        ValidInput::Instance().ResetFilters();
        platform::ClearClipboard();
        xExit();
        FoundationTest::TearDown();
    }
    // Builds the edit with the given text and flags and attaches it to the window. A test may call
    // it again to go on with a fresh edit, which replaces the earlier one.
    void Make(const std::string& text, long maxLength, long flags) {
        edit = std::make_unique<Edit>();
        ASSERT_EQ(edit->Create(kEditId, text, kEditX, kEditY, kEditWidth, kEditHeight, maxLength, flags), 1);
        window.AddCntrl(edit.get(), 0);
        edit->SetParent(window.GetID(), &window);
    }
    // The notices queued since the last call.
    std::vector<Notice> Taken() {
        // Notices are queued rather than sent at once, so they must be dispatched before g_notices
        // holds them. The swap then leaves the list empty for the next call.
        windows.DispatchGUIMessages();
        std::vector<Notice> out;
        out.swap(g_notices);
        return out;
    }
    MSG_HANDLER_RESPONSE Key(const KeyboardEvent& event) {
        // The event's address travels in the message's number and comes back as the data of the
        // key notice, which is delivered only later. The copy therefore has to outlive this call.
        events.push_back(std::make_unique<KeyboardEvent>(event));
        return edit->GuiMsgHandler(GUIMSG_KEY, 0, 0, reinterpret_cast<long>(events.back().get()), nullptr);
    }
    MSG_HANDLER_RESPONSE Type(const std::string& character) {
        // A typed character is an event with its text filled in and no special key; Special builds
        // the opposite kind.
        return Key(KeyboardEvent(KeyboardEvent::STATE_PRESSED, false, character, XKEY_NONE));
    }
    MSG_HANDLER_RESPONSE Special(SpecialKey key, KeyboardEvent::State state = KeyboardEvent::STATE_PRESSED) {
        return Key(KeyboardEvent(state, true, "", key));
    }
    // Positions are relative to the window, not to the edit, which is why callers add kEditX and
    // kEditY. In buttons, 1 is the left button held and 0 is none.
    MSG_HANDLER_RESPONSE Mouse(long x, long y, long buttons) {
        return edit->GuiMsgHandler(GUIMSG_MOUSE, x, y, buttons, nullptr);
    }
    void Focus() {
        // The 1 gives the focus, and a 0 in its place takes it away. The focus notice is dropped
        // so that tests see only what follows.
        edit->GuiMsgHandler(GUIMSG_FOCUS, 0, 0, 1, nullptr);
        Taken();
    }
    void* LastEvent() { return events.back().get(); }
    testenv::Picture Drawn() {
        Render& render = Render::Instance();
        render.InvalidateScreen();
        // Blacks out the whole screen first, so that text or a caret left from an earlier picture
        // cannot be counted again.
        render.FillRect(0, 0, render.GetWidthOld(), render.GetHeightOld(), Rgba(0, 0, 0, 255));
        edit->Draw(kWindowX, kWindowY);
        return testenv::PictureOf(reinterpret_cast<const uint8_t*>(render.GetBackBuffer()), render.GetWidthOld(),
                                  render.GetHeightOld(), render.GetWidthOld() * 4);
    }
    // Where a colour's run starts and how many pixels of it are on the row
    // through the middle of the edit.
    static void Run(const testenv::Picture& p, uint32_t colour, int& start, int& length) {
        // Row 10 + 4 + 3 = 17, three rows below the field's top, where it crosses both the text
        // bar and the caret.
        const int y = static_cast<int>(kWindowY + kEditY + 3);
        start = -1;
        length = 0;
        for (int x = 0; x < p.width; ++x) {
            if (p.At(x, y) != colour) continue;
            // The start is the first match, but the length counts every match on the row, gaps
            // included. A caret drawn over the text therefore makes the green count smaller
            // without splitting it in two.
            if (start < 0) start = x;
            ++length;
        }
    }

    // Checks a colour's run; a mismatch saves the picture.
    static void ExpectRun(const testenv::Picture& p, uint32_t colour, int start, int length, const char* name) {
        int foundStart = 0;
        int foundLength = 0;
        Run(p, colour, foundStart, foundLength);
        // When no pixel is expected the start is not compared, since Run reports -1 for it. The
        // name also becomes the file name of the saved picture, so each check needs its own.
        if (foundLength == length && (length == 0 || foundStart == start)) return;
        const std::string file = testenv::TestOutputDir() + "/" + name + ".png";
        testenv::WritePng(file, p);
        ADD_FAILURE() << name << ": run of " << std::hex << colour << std::dec << " at " << foundStart << " length "
                      << foundLength << ", expected " << start << " length " << length << "; picture " << file;
    }

    CWinCtrl windows;
    CWindow window;
    FixedFont font;
    Bitmap* caret = nullptr;
    std::unique_ptr<Edit> edit;
    // Holds every key event until the test ends. The events are allocated one by one, so their
    // addresses stay valid when the vector grows.
    std::vector<std::unique_ptr<KeyboardEvent>> events;
};

TEST_F(EditTest, CreateTakesTheDefaultsAndSetTextSendsNothing) {
    Make("caf\xC3\xA9", 10, CNTRL_PASSWORD);
    // Create adds the tab stop flag to those that were asked for.
    EXPECT_EQ(static_cast<uint32_t>(edit->GetFlags()), CNTRL_PASSWORD | CNTRL_TABSTOP);
    EXPECT_EQ(edit->GetText(), "caf\xC3\xA9");
    // The length counts characters, not bytes: the last letter takes two bytes in UTF-8, so five
    // bytes make a length of 4.
    EXPECT_EQ(edit->GetTextLength(), 4u);
    EXPECT_EQ(edit->GetMaxLength(), 10);
    EXPECT_EQ(edit->GetCursor(), CMouse::CURSOR_IBEAM);
    CRect area;
    edit->GetMouseArea(&area);
    EXPECT_EQ(area.left, kEditX);
    EXPECT_EQ(area.right, kEditX + kEditWidth);
    // A null text is accepted and clears the field.
    EXPECT_TRUE(edit->SetText(static_cast<const char*>(nullptr)));
    EXPECT_EQ(edit->GetText(), "");
    // Only the first parameter is used.
    edit->OnGuiCommandMsg("settext", {"new", "ignored"});
    EXPECT_EQ(edit->GetText(), "new");
    // The command name is case-sensitive, and a command without parameters changes nothing, so
    // "new" stays after both calls.
    edit->OnGuiCommandMsg("SetText", {"other"});
    edit->OnGuiCommandMsg("settext", {});
    EXPECT_EQ(edit->GetText(), "new");
    edit->SetState(XGUI_DISABLED);
    edit->OnGuiCommandMsg("settext", {"while disabled"});
    EXPECT_EQ(edit->GetText(), "new");
    EXPECT_EQ(Mouse(kEditX + 1, kEditY + 1, 0), MSG_NOT_HANDLED);
    edit->SetPos(30, 8);
    edit->GetMouseArea(&area);
    EXPECT_EQ(area.left, 30);
    EXPECT_EQ(area.top, 8);
    // Covers the whole test: neither SetText, nor the command, nor moving or disabling the edit
    // has queued a notice.
    EXPECT_TRUE(Taken().empty());
}

TEST_F(EditTest, TypingReportsEveryKeyAndEveryChange) {
    // Defines one filter, Digits, which lets through 0 to 9. Asking for a name that was not
    // loaded, such as Letters below, returns false.
    testenv::WriteFile("filters.xrs", "{ = ValidInput\n Digits = 0-9\n}\n");
    ASSERT_TRUE(ValidInput::Instance().LoadConfig("filters.xrs"));
    Make("", 3, 0);
    EXPECT_EQ(Type("1"), MSG_NOT_HANDLED);  // no focus yet
    EXPECT_FALSE(edit->SetValidInputFilter("Letters"));
    EXPECT_TRUE(edit->SetValidInputFilter("Digits"));
    edit->GuiMsgHandler(GUIMSG_FOCUS, 0, 0, 1, nullptr);
    EXPECT_TRUE(edit->IsCaretActive());
    EXPECT_EQ(edit->GetState(), XGUI_HIGHLIGHT);
    EXPECT_EQ(Taken(), (std::vector<Notice>{{GUIMSG_FOCUS, kEditId, nullptr}}));

    EXPECT_EQ(Type("1"), MSG_HANDLED);
    void* first = LastEvent();
    // The filter keeps the letter out, yet the edit still answers that it took the key. The window
    // hears of the key but gets no change notice.
    EXPECT_EQ(Type("x"), MSG_HANDLED);  // refused, still taken
    void* refused = LastEvent();
    EXPECT_EQ(Taken(), (std::vector<Notice>{{GUIMSG_KEY, kEditId, first},
                                            {GUIMSG_TEXTCHANGED, kEditId, nullptr},
                                            {GUIMSG_KEY, kEditId, refused}}));
    Type("2");
    Type("3");
    Taken();
    EXPECT_EQ(Type("4"), MSG_HANDLED);  // full: message 0 only
    EXPECT_EQ(Taken(), (std::vector<Notice>{{GUIMSG_KEY, kEditId, LastEvent()}}));
    EXPECT_EQ(edit->GetText(), "123");

    // The rows run in order on one edit, each starting where the last left off. From "123" with
    // the caret at 3, Backspace leaves "12", Home goes to 0, Delete leaves "2" and End goes to 1.
    // A key with nothing to move over or delete is passed on. Space as a special key is taken but
    // inserts nothing.
    const struct {
        SpecialKey key;
        MSG_HANDLER_RESPONSE answer;
        bool changed;
        int caret;
    } keys[] = {
        {XKEY_RIGHT, MSG_NOT_HANDLED, false, 3}, {XKEY_DELETE, MSG_NOT_HANDLED, false, 3},
        {XKEY_BSPACE, MSG_HANDLED, true, 2},     {XKEY_HOME, MSG_HANDLED, false, 0},
        {XKEY_LEFT, MSG_NOT_HANDLED, false, 0},  {XKEY_BSPACE, MSG_NOT_HANDLED, false, 0},
        {XKEY_DELETE, MSG_HANDLED, true, 0},     {XKEY_END, MSG_HANDLED, false, 1},
        {XKEY_SPACE, MSG_HANDLED, false, 1},     {XKEY_TAB, MSG_NOT_HANDLED, false, 1},
        {XKEY_ENTER, MSG_NOT_HANDLED, false, 1}, {XKEY_F5, MSG_NOT_HANDLED, false, 1},
    };
    for (const auto& k : keys) {
        EXPECT_EQ(Special(k.key), k.answer) << k.key;
        EXPECT_EQ(edit->GetCaretPos(), k.caret) << k.key;
        const std::vector<Notice> changed{{GUIMSG_TEXTCHANGED, kEditId, nullptr}};
        // Special keys send no key notice, unlike typed characters; only a real deletion reports,
        // with a change notice.
        EXPECT_EQ(Taken(), k.changed ? changed : std::vector<Notice>()) << k.key;
    }
    EXPECT_EQ(edit->GetText(), "2");
    // There is a character before the caret, but only the press of a key acts, not its release.
    EXPECT_EQ(Special(XKEY_BSPACE, KeyboardEvent::STATE_RELEASED), MSG_NOT_HANDLED);
    EXPECT_EQ(edit->GetText(), "2");
}

TEST_F(EditTest, ReadOnlyMovesTheCaretAndPassesEverythingElse) {
    Make("abc", 10, CNTRL_READONLY);
    Focus();
    // The focus has put the caret at the end, so there is room to go left and then back right.
    EXPECT_EQ(Special(XKEY_LEFT), MSG_HANDLED);
    EXPECT_EQ(Special(XKEY_RIGHT), MSG_HANDLED);
    // Home and End are passed on too, although they would only move the caret.
    for (SpecialKey key : {XKEY_HOME, XKEY_END, XKEY_BSPACE, XKEY_DELETE, XKEY_SPACE}) {
        EXPECT_EQ(Special(key), MSG_NOT_HANDLED) << key;
    }
    edit->SetCaretPos(2);
    EXPECT_EQ(Special(XKEY_BSPACE), MSG_NOT_HANDLED);
    EXPECT_EQ(Type("x"), MSG_NOT_HANDLED);
    ASSERT_TRUE(platform::SetClipboardText("y"));
    // Character 0x16 is what Ctrl+V types. The clipboard is filled first, so the refusal comes
    // from the read-only flag and not from a lack of text.
    EXPECT_EQ(Type("\x16"), MSG_NOT_HANDLED);
    EXPECT_EQ(edit->GetText(), "abc");
    EXPECT_TRUE(Taken().empty());
}

TEST_F(EditTest, CtrlWithALetterTypesNothing) {
    // Ctrl+A, Ctrl+C, Escape and the like come as control characters: none
    // is text, nor counts toward the length.
    Make("", 3, 0);
    Focus();
    // With a limit of 3, the four control characters typed before "a" would have filled the field
    // if they counted.
    for (const char* typed : {"\x01", "\x03", "\x1b", "\x1f", "a", "\x18", "b"}) Type(typed);
    EXPECT_EQ(edit->GetText(), "ab");
    EXPECT_EQ(edit->GetTextLength(), 2u);
}

TEST_F(EditTest, PasteFromTheClipboard) {
    Make("ab", 4, 0);
    // Only lower-case letters fit the pattern, which is what refuses the "x1" pasted further down.
    EXPECT_TRUE(edit->SetRegularExpression("^[a-z]*$"));
    Focus();
    edit->SetCaretPos(1);
    ASSERT_TRUE(platform::SetClipboardText("xy"));
    // Pasted at caret 1, "xy" goes between "a" and "b", and the caret moves on by two to 3. The
    // key notice comes before the change notice.
    EXPECT_EQ(Type("\x16"), MSG_HANDLED);
    EXPECT_EQ(edit->GetText(), "axyb");
    EXPECT_EQ(edit->GetCaretPos(), 3);
    EXPECT_EQ(Taken(),
              (std::vector<Notice>{{GUIMSG_KEY, kEditId, LastEvent()}, {GUIMSG_TEXTCHANGED, kEditId, nullptr}}));

    edit->SetText("ab");
    ASSERT_TRUE(platform::SetClipboardText("x1"));  // a refused character: no 21
    Type("\x16");
    EXPECT_EQ(Taken(), (std::vector<Notice>{{GUIMSG_KEY, kEditId, LastEvent()}}));
    // "ab" and "xyz" make five characters against a limit of four. The change notice arrives
    // although the text is the same, so a receiver cannot take it as proof of a difference.
    ASSERT_TRUE(platform::SetClipboardText("xyz"));  // too long: nothing inserted, still 21
    Type("\x16");
    EXPECT_EQ(Taken(),
              (std::vector<Notice>{{GUIMSG_KEY, kEditId, LastEvent()}, {GUIMSG_TEXTCHANGED, kEditId, nullptr}}));
    EXPECT_EQ(edit->GetText(), "ab");

    // The window manager's paste message inserts nothing.
    const char offered[] = "zz";
    EXPECT_EQ(edit->GuiMsgHandler(GUIMSG_PASTE, 0, 0, 0, const_cast<char*>(offered)), MSG_NOT_HANDLED);
    EXPECT_EQ(edit->GetText(), "ab");

    // With pasting turned off, 0x16 loses its special meaning and is stored as a character, unlike
    // the other control characters.
    Make("", 4, CNTRL_NOPASTE);
    Focus();
    ASSERT_TRUE(platform::SetClipboardText("xy"));
    Type("\x16");
    ASSERT_EQ(edit->GetTextLength(), 1u);
    EXPECT_EQ(edit->GetText(), "\x16");
}

TEST_F(EditTest, ClickFocusesAndPlacesTheCaretAndAClickElsewhereEndsTheEditing) {
    Make("abcdef", 10, 0);
    const long inside = kEditX + 24;  // between the second and the third character
    // Moving over the edit with the button up prepares it for a click. The move itself is not
    // taken, yet it highlights the edit and sends a pressed notice.
    EXPECT_EQ(Mouse(inside, kEditY + 5, 0), MSG_NOT_HANDLED);
    EXPECT_EQ(edit->GetState(), XGUI_HIGHLIGHT);
    EXPECT_EQ(Taken(), (std::vector<Notice>{{GUIMSG_PRESSED, kEditId, nullptr}}));

    // The press gives the edit its window's focus and places the caret after two characters. Both
    // notices arrive twice, and the test fixes that count and order.
    EXPECT_EQ(Mouse(inside, kEditY + 5, 1), MSG_HANDLED);
    EXPECT_EQ(edit->GetState(), XGUI_PRESSED);
    EXPECT_EQ(window.GetFocus(), edit.get());
    EXPECT_TRUE(edit->IsCaretActive());
    EXPECT_EQ(edit->GetCaretPos(), 2);
    EXPECT_EQ(Taken(), (std::vector<Notice>{{GUIMSG_PRESSED, kEditId, nullptr},
                                            {GUIMSG_PRESSED, kEditId, nullptr},
                                            {GUIMSG_FOCUS, kEditId, nullptr},
                                            {GUIMSG_FOCUS, kEditId, nullptr}}));

    // The release inside sends one more pressed notice before the click.
    EXPECT_EQ(Mouse(inside, kEditY + 5, 0), MSG_HANDLED);
    EXPECT_EQ(edit->GetState(), XGUI_HIGHLIGHT);
    EXPECT_EQ(Taken(), (std::vector<Notice>{{GUIMSG_PRESSED, kEditId, nullptr}, {GUIMSG_CLICKED, kEditId, nullptr}}));
    // Goes in at the caret the click placed, which gives the "abxcdef" checked at the end.
    EXPECT_EQ(Type("x"), MSG_HANDLED);
    Taken();

    // Leaving with the button up disarms; a press outside then ends the editing.
    EXPECT_EQ(Mouse(kEditX + kEditWidth + 5, kEditY + 5, 0), MSG_NOT_HANDLED);
    EXPECT_TRUE(Taken().empty());
    // The press outside is not taken, so others can still act on it. It turns the caret off, puts
    // it back to 0 and reports twice, but the text stays.
    EXPECT_EQ(Mouse(kEditX + kEditWidth + 5, kEditY + 5, 1), MSG_NOT_HANDLED);
    EXPECT_EQ(edit->GetState(), XGUI_RELEASED);
    EXPECT_FALSE(edit->IsCaretActive());
    EXPECT_EQ(edit->GetCaretPos(), 0);
    EXPECT_EQ(Taken(), (std::vector<Notice>{{GUIMSG_CLICKEDOUTSIDE, kEditId, nullptr},
                                            {GUIMSG_CLICKEDOUTSIDE, kEditId, nullptr}}));
    EXPECT_EQ(edit->GetText(), "abxcdef");
}

// A click on a long text places the caret in the view it was clicked in;
// given the focus otherwise, the field shows its end with the caret behind it.
TEST_F(EditTest, AClickPlacesTheCaretInTheViewClickedAndTheFocusShowsTheEnd) {
    // Twenty characters of 10 pixels need 200, twice the field's width, so the view has to scroll
    // to show the end.
    Make("abcdefghijklmnopqrst", 30, 0);
    const long inside = kEditX + 24;  // between the second and the third character
    Mouse(inside, kEditY + 5, 0);
    Mouse(inside, kEditY + 5, 1);
    EXPECT_EQ(window.GetFocus(), edit.get());
    EXPECT_EQ(edit->GetFirstVisible(), 0);
    EXPECT_EQ(edit->GetCaretPos(), 2);
    // Takes the focus away first, so that Focus gives it anew, this time without a click. The
    // caret then goes behind the last character and the view scrolls.
    edit->GuiMsgHandler(GUIMSG_FOCUS, 0, 0, 0, nullptr);
    Focus();
    EXPECT_EQ(edit->GetCaretPos(), 20);
    EXPECT_GT(edit->GetFirstVisible(), 0);
}

TEST_F(EditTest, LosingTheFocusReleasesTheEdit) {
    Make("abc", 10, 0);
    Focus();
    edit->SetCaretPos(2);
    // Ends the editing just as a press outside does, with the same two notices, though no mouse is
    // involved.
    EXPECT_EQ(edit->GuiMsgHandler(GUIMSG_FOCUS, 0, 0, 0, nullptr), MSG_NOT_HANDLED);
    EXPECT_EQ(edit->GetState(), XGUI_RELEASED);
    EXPECT_FALSE(edit->IsCaretActive());
    EXPECT_EQ(edit->GetCaretPos(), 0);
    EXPECT_EQ(Taken(), (std::vector<Notice>{{GUIMSG_CLICKEDOUTSIDE, kEditId, nullptr},
                                            {GUIMSG_CLICKEDOUTSIDE, kEditId, nullptr}}));
    // Calling this directly is enough to type again; no focus message is needed.
    edit->ActivateCaret();
    EXPECT_EQ(edit->GetState(), XGUI_HIGHLIGHT);
    EXPECT_TRUE(edit->IsCaretActive());
    EXPECT_EQ(Type("d"), MSG_HANDLED);
}

TEST_F(EditTest, PasswordFieldsDrawAsterisksAndHideTypedKeysFromRecording) {
    InputReplay& replay = InputReplay::Instance();
    replay.Init();
    replay.StartRecording("input.rec");
    Make("WWW", 10, CNTRL_PASSWORD);
    // The focus on a password field is what makes the recorder hide characters; once it is lost,
    // "q" is recorded as its own code, 113.
    Focus();
    KeyboardEvent typed(KeyboardEvent::STATE_PRESSED, false, "p", XKEY_NONE);
    // The event goes to the recorder only and never to the edit, so the text is still "WWW"
    // afterwards.
    replay.KeyboardEventRecordCallback(typed);
    edit->SetCaretPos(2);
    edit->TimerHandler(Edit::kBlinkPeriod, 0, false);  // blink on
    const testenv::Picture shown = Drawn();
    // The text stands in from the field's left edge.
    const int textX = static_cast<int>(kWindowX + kEditX + Edit::kTextMargin);
    // Three asterisks of 7 make 21 columns, and the caret covers columns 14 and 15, leaving 19
    // green. Drawn as letters, the text would need 90, so this also shows that the field measures
    // what it draws.
    ExpectRun(shown, kEditGreen, textX, 21 - 2, "password-text");  // three asterisks, two columns under the caret
    ExpectRun(shown, kEditRed, textX + 14, 2, "password-caret");   // after two asterisks
    EXPECT_EQ(edit->GetText(), "WWW");

    edit->GuiMsgHandler(GUIMSG_FOCUS, 0, 0, 0, nullptr);
    KeyboardEvent after(KeyboardEvent::STATE_PRESSED, false, "q", XKEY_NONE);
    replay.KeyboardEventRecordCallback(after);
    // The recording is ended before the file is read back.
    replay.Exit();
    // The character typed into the password field is recorded as '*' (42).
    EXPECT_EQ(testenv::ReadFile("input.rec"), "K:0 1,0,42,0\r\nK:0 1,0,113,0\r\n");
}

TEST_F(EditTest, CaretBlinksOnlyWhileActiveAndTheApplicationIsActive) {
    Make("ab", 10, CNTRL_CENTERH);
    Focus();
    edit->SetCaretPos(1);
    // Having the focus does not show the caret at once: before the first blink there is no red at
    // all.
    ExpectRun(Drawn(), kEditRed, 0, 0, "blink-off");
    // One full period turns the caret on. Half the field is 50, half of the 20 pixel text is 10,
    // and one character before the caret adds 10, so it stands at 20 + 5 + 50 - 10 + 10 = 75.
    edit->TimerHandler(Edit::kBlinkPeriod, 0, false);
    // Centred: the text starts at half the width minus half its own.
    ExpectRun(Drawn(), kEditRed, static_cast<int>(kWindowX + kEditX) + 50 - 10 + 10, 2, "blink-on");
    // No timer has run since the caret was seen, so it vanishes because the application is
    // inactive, not because of a blink.
    Render::Instance().DeActivate();
    ExpectRun(Drawn(), kEditRed, 0, 0, "application-inactive");
    // Made active again first, so that the disabled state alone accounts for the missing caret.
    Render::Instance().Activate();
    edit->SetState(XGUI_DISABLED);
    ExpectRun(Drawn(), kEditRed, 0, 0, "disabled");
}

} // namespace
