/*
 * Checks how window key messages turn into keyboard events, key state, modifiers, activity
 * messages and listener calls. Most tests post messages through the base fixture, pump them to the
 * window, and then read the event queue or the key state; posting alone changes neither. Expected
 * events are written as short strings, which keeps the message table readable. The key-code table
 * and the listener tests need no window: one calls static functions, the other notifies a bare
 * base-class keyboard directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/basekit/device/inputtest.h"

namespace {

using platform::WM_CHAR;
using platform::WM_KEYDOWN;
using platform::WM_KEYUP;

struct Posted {
    unsigned message;
    WPARAM wParam;
    // The low bits of a key message's lParam are its repeat count, so 1 stands for a plain single
    // press.
    LPARAM lParam = 1;
};

// An event in short: "+3" key 3 pressed, "-3" released, "'a'" a character,
// "?3" any other state.
std::string Describe(const KeyboardEvent& e) {
    // "!" marks a character event whose state is not pressed, so such an event cannot match an
    // expected "'a'".
    if (!e.IsSpecial()) return (e.GetState() == KeyboardEvent::STATE_PRESSED ? "'" : "!'") + e.GetCharacter() + "'";
    const char* state = e.GetState() == KeyboardEvent::STATE_PRESSED    ? "+"
                        : e.GetState() == KeyboardEvent::STATE_RELEASED ? "-"
                                                                        : "?";
    // Text carried by a special key is appended, so an Enter event that wrongly held a character
    // would not equal "+3".
    return state + std::to_string(e.GetSpecialKey()) + (e.GetCharacter().empty() ? "" : "'" + e.GetCharacter());
}

class KeyboardTest : public InputTest {
protected:
    CKeyboard& Keyboard() { return *static_cast<CKeyboard*>(glb->keyboard); }

    // Reads until the queue is empty, so a case cannot pass with surplus events left behind.
    std::vector<std::string> Drain() {
        std::vector<std::string> out;
        KeyboardEvent e;
        while (Keyboard().GetNextEvent(e)) out.push_back(Describe(e));
        return out;
    }
};

TEST_F(KeyboardTest, KeyMessagesBecomeEventsInOrder) {
    // Bit 30 says that the key was already down before this message, which is how Windows marks
    // auto-repeat.
    const LPARAM kRepeat = 1 | (1 << 30);
    // Special keys report their own press and release, while letters show only through WM_CHAR.
    // For Space, 32 gives "+4" from the key-down, "' '" from the character and "-4" from the
    // key-up; for Enter the character 13 is dropped.
    struct Case {
        const char* name;
        std::vector<Posted> posted;
        std::vector<std::string> events;
    } cases[] = {
        {"enter gives no character", {{WM_KEYDOWN, 13}, {WM_CHAR, 13}, {WM_KEYUP, 13}}, {"+3", "-3"}},
        {"space gives its character between press and release",
         {{WM_KEYDOWN, 32}, {WM_CHAR, 32}, {WM_KEYUP, 32}},
         {"+4", "' '", "-4"}},
        {"auto-repeat counts as presses",
         {{WM_KEYDOWN, 8}, {WM_CHAR, 8}, {WM_KEYDOWN, 8, kRepeat}, {WM_CHAR, 8}, {WM_KEYUP, 8}},
         {"+1", "+1", "-1"}},
        {"tab and escape give no character",
         {{WM_KEYDOWN, 9}, {WM_CHAR, 9}, {WM_KEYDOWN, 27}, {WM_CHAR, 27}},
         {"+2", "+5"}},
        {"held letters give characters only",
         {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}, {WM_KEYUP, 'A'}},
         {"'a'", "'a'"}},
        {"a letter after a special key is not suppressed",
         {{WM_KEYDOWN, 13}, {WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}},
         {"+3", "'a'"}},
        {"control characters pass", {{WM_KEYDOWN, 0x11}, {WM_KEYDOWN, 'V'}, {WM_CHAR, 0x16}}, {"'\x16'"}},
        {"code points become UTF-8",
         {{WM_CHAR, 0xE9}, {WM_CHAR, 0x20AC}, {WM_CHAR, 0x1F600}},
         {"'\xC3\xA9'", "'\xE2\x82\xAC'", "'\xF0\x9F\x98\x80'"}},
        {"no character beyond U+10FFFF or of half a pair", {{WM_CHAR, 0x110000}, {WM_CHAR, 0xD83D}}, {}},
        {"function keys and arrows", {{WM_KEYDOWN, 0x70}, {WM_KEYDOWN, 0x7B}, {WM_KEYUP, 0x25}}, {"+16", "+27", "-12"}},
    };
    for (const Case& c : cases) {
        for (const Posted& p : c.posted) Post(p.message, p.wParam, p.lParam);
        Pump();
        EXPECT_EQ(Drain(), c.events) << c.name;
        // Releases the keys the cases press, so that a Control left down by one case does not
        // affect the next. These releases queue events such as "-3", which the clear below
        // removes.
        for (WPARAM vk : std::vector<WPARAM>{13, 32, 8, 9, 27, 'A', 0x11, 'V', 0x70, 0x7B}) Post(WM_KEYUP, vk);
        Pump();
        Keyboard().ClearEventQueue();
    }
}

// The queue is not read here: the state changes when the message is dispatched, whether or not
// anyone fetches the event.
TEST_F(KeyboardTest, SpecialKeyStateFollowsPressAndRelease) {
    EXPECT_FALSE(Keyboard().IsSpecialKeyPressed(XKEY_ENTER));  // never seen
    Post(WM_KEYDOWN, 13);
    Pump();
    EXPECT_TRUE(Keyboard().IsSpecialKeyPressed(XKEY_ENTER));
    EXPECT_FALSE(Keyboard().IsSpecialKeyPressed(XKEY_SPACE));
    Post(WM_KEYUP, 13);
    Pump();
    EXPECT_FALSE(Keyboard().IsSpecialKeyPressed(XKEY_ENTER));
}

// An event carries the modifiers held when its message came, whenever it
// is read: Shift, Control and Alt of either side, held until both sides are
// up (the right Shift told by its scan code, the right Control and Alt by
// the extended-key bit).
TEST_F(KeyboardTest, EventsCarryTheModifiersHeldWhenTheyCame) {
    // The scan code sits from bit 16 of lParam upward. Both Shift keys send the same virtual key,
    // so this is what tells the right one from the left.
    const LPARAM rightShift = 1 | (LPARAM(platform::kRightShiftScanCode) << 16);
    const LPARAM extended = 1 | platform::kKeyExtended;
    Post(WM_KEYDOWN, platform::VK_SHIFT);
    Post(WM_KEYDOWN, platform::VK_TAB);                // Shift+Tab
    Post(WM_KEYDOWN, platform::VK_SHIFT, rightShift);  // both sides
    Post(WM_KEYUP, platform::VK_SHIFT);                // the left one up
    Post(WM_CHAR, 'A');                                // still Shift
    Post(WM_KEYUP, platform::VK_SHIFT, rightShift);
    Post(WM_KEYDOWN, platform::VK_MENU, extended);     // right Alt
    Post(WM_KEYDOWN, platform::VK_CONTROL);
    Post(WM_KEYDOWN, platform::VK_DOWN);               // Control+Alt+Down
    Post(WM_KEYUP, platform::VK_MENU);                 // the left Alt was never down
    Post(WM_KEYDOWN, platform::VK_F1 + 3);  // F4
    Post(WM_KEYUP, platform::VK_MENU, extended);
    Post(WM_KEYUP, platform::VK_CONTROL);
    Post(WM_KEYDOWN, platform::VK_TAB);
    // Everything is dispatched before the first event is read. By then all modifiers are up, so a
    // lookup at reading time would give 0 for each event.
    Pump();
    const int shift = KeyboardEvent::MOD_SHIFT, control = KeyboardEvent::MOD_CONTROL, alt = KeyboardEvent::MOD_ALT;
    std::vector<int> modifiers;
    KeyboardEvent e;
    while (Keyboard().GetNextEvent(e)) modifiers.push_back(e.GetModifiers());
    // The five events are Shift+Tab, "A", Down, F4 and the last Tab. The modifier keys queue no
    // events of their own.
    EXPECT_EQ(modifiers, (std::vector<int>{shift, shift, control | alt, control | alt, 0}));
}

TEST_F(KeyboardTest, EveryKeyDownAnnouncesActivity) {
    MessageCounter counter{"Keyboard.ActivityEvent"};
    Post(WM_KEYDOWN, 'A');
    Post(WM_CHAR, 'a');
    Post(WM_KEYUP, 'A');
    Post(WM_KEYDOWN, 13);
    Post(WM_KEYDOWN, 0xFF);  // a key Windows has no code for
    Pump();
    // The three are the key-downs of "A", 13 and 0xFF; the character and the release do not count.
    EXPECT_EQ(counter.Count("Keyboard.ActivityEvent"), 3);
}

TEST_F(KeyboardTest, LanguageChangeRequestGoesToTheDefaultProcedure) {
    long result = 0;
    // True means that the message was handled and result holds the answer. The plain change notice
    // below returns false, leaving it to the caller.
    EXPECT_TRUE(DispatchWinMsg(window, platform::WM_INPUTLANGCHANGEREQUEST, 0, 0x409, result));
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(DispatchWinMsg(window, platform::WM_INPUTLANGCHANGE, 0, 0x409, result));
}

TEST(KeyboardTable, VirtualKeysOfSpecialKeys) {
    // The index is the SpecialKey value: entry 3 is 13 for Enter, entry 16 is 112 for F1.
    // Reordering the enum breaks this table and also recorded input files, which store these
    // numbers.
    const unsigned expected[] = {0, 8, 9, 13, 32, 27, 45, 46, 36, 35, 33, 34, 37, 38, 39, 40,
                                 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123};
    for (int key = 0; key <= 27; ++key) {
        EXPECT_EQ(CKeyboard::GetVirtualKeycodeFromSpecialKey(static_cast<SpecialKey>(key)), expected[key]) << key;
        // Key 0 is no key, so its reverse lookup is checked apart, below.
        if (key > 0) {
            EXPECT_EQ(CKeyboard::GetSpecialKeyFromVirtualKeycode(expected[key]), key);
        }
    }
    // 28 and -1 lie just outside the table at either end and must give 0 rather than read past it.
    EXPECT_EQ(CKeyboard::GetVirtualKeycodeFromSpecialKey(static_cast<SpecialKey>(28)), 0u);
    EXPECT_EQ(CKeyboard::GetVirtualKeycodeFromSpecialKey(static_cast<SpecialKey>(-1)), 0u);
    EXPECT_EQ(CKeyboard::GetSpecialKeyFromVirtualKeycode(65), XKEY_NONE);
    EXPECT_EQ(CKeyboard::GetSpecialKeyFromVirtualKeycode(0), XKEY_NONE);
}

// Logs each call, then overwrites the arguments it received by reference. If listeners shared one
// text and key, the next one would log "changed" and F12's number.
class Listener : public IKeyboardEventListener {
public:
    void OnKeyPressed(std::string& text, SpecialKey& key, bool handled) override {
        calls.push_back("pressed " + text + std::to_string(key) + (handled ? " handled" : ""));
        text = "changed";
        key = XKEY_F12;
        // Calling an empty std::function throws, and onCall stays empty until a test sets it.
        if (onCall) onCall();
    }
    void OnKeyReleased(std::string& text, SpecialKey& key, bool handled) override {
        calls.push_back("released " + text + std::to_string(key) + (handled ? " handled" : ""));
    }
    std::vector<std::string> calls;
    std::function<void()> onCall;
};

TEST(KeyboardListeners, RegisteredOnceToldOfPressesAndReleasesOnly) {
    struct Keyboard : CKeyboardBase {
        void Tick() override {}
    } keyboard;
    Listener a, b, never;
    keyboard.RegisterEventListener(&a);
    keyboard.RegisterEventListener(&b);
    // A second registration must not add a second entry, or each press would be logged twice by
    // this listener.
    keyboard.RegisterEventListener(&a);
    keyboard.UnregisterEventListener(&never);

    KeyboardEvent enter(KeyboardEvent::STATE_PRESSED, true, "", XKEY_ENTER);
    keyboard.NotifyEventListeners(enter, true);
    keyboard.NotifyEventListeners(KeyboardEvent(KeyboardEvent::STATE_RELEASED, false, "x", XKEY_NONE), false);
    keyboard.NotifyEventListeners(KeyboardEvent(KeyboardEvent::STATE_OTHER, true, "", XKEY_TAB), false);
    // Three notifications give two entries: STATE_OTHER is passed to nobody. "x0" is the text "x"
    // followed by key number 0, XKEY_NONE.
    EXPECT_EQ(a.calls, (std::vector<std::string>{"pressed 3 handled", "released x0"}));
    EXPECT_EQ(b.calls, a.calls);  // a's changes to its copies reached nobody
    EXPECT_EQ(enter.GetSpecialKey(), XKEY_ENTER);

    // A listener that unregisters another during the walk: that one is not
    // called any more.
    a.onCall = [&] { keyboard.UnregisterEventListener(&b); };
    // The first listener registered is called first and removes the other before its turn, so
    // their counts go to 3 and stay at 2.
    keyboard.NotifyEventListeners(enter, false);
    EXPECT_EQ(a.calls.size(), 3u);
    EXPECT_EQ(b.calls.size(), 2u);
    keyboard.UnregisterEventListener(&a);
    // With both listeners gone the walk has nobody to call, and the count stays at 3.
    keyboard.NotifyEventListeners(enter, false);
    EXPECT_EQ(a.calls.size(), 3u);
}

} // namespace
