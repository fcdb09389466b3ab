/*
 * Drives the input recorder and player through a memory-backed window and a hand-set clock,
 * checking both the text that is written and the events and mouse states that come back. Recording
 * tests post window messages, pump them and compare the whole file after Exit. Replay tests write
 * a script, start playback, then step the clock and drain the keyboard or poll the mouse. Times in
 * the scripts are milliseconds since the start, so the order of clock steps and calls decides each
 * result. The replay object is one shared instance, which the base fixture stops after each test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "basekit/device/replayfile.h"
#include "tests/basekit/device/inputtest.h"

namespace {

using platform::WM_CHAR;
using platform::WM_KEYDOWN;
using platform::WM_KEYUP;

class ReplayTest : public InputTest {
protected:
    InputReplay& Replay() { return InputReplay::Instance(); }
    // The cast is unchecked: it holds only while the global keyboard really is a CKeyboard.
    CKeyboard& Keyboard() { return *static_cast<CKeyboard*>(glb->keyboard); }

    // Empties the queue, so each comparison covers just the events that arrived since the previous
    // drain.
    std::vector<KeyboardEvent> Drain() {
        std::vector<KeyboardEvent> out;
        KeyboardEvent e;
        while (Keyboard().GetNextEvent(e)) out.push_back(e);
        return out;
    }
    struct Mouse {
        bool ok;
        std::vector<int> values;
    };
    // Sets the clock to an absolute offset from start_ rather than advancing it, so successive
    // calls should use rising offsets. The outputs begin at 9, a value no script here uses, so a
    // callback that leaves them untouched cannot pass for one that returned zeros.
    Mouse MouseAt(uint32_t elapsed) {
        clock.SetMonotonic(start_ + elapsed);
        int a = 9, b = 9, c = 9, d = 9;
        bool ok = Replay().MousePlaybackCallback(a, b, c, d);
        return {ok, {a, b, c, d}};
    }
    void SetUp() override {
        InputTest::SetUp();
        // Read after the base SetUp. The mouse tests start playback without moving the clock
        // first, so start_ is also the zero point of their records.
        start_ = clock.MonotonicMs();
    }
    uint64_t start_ = 0;
};

const KeyboardEvent kSpaceDown(KeyboardEvent::STATE_PRESSED, true, "", XKEY_SPACE);
const KeyboardEvent kSpaceUp(KeyboardEvent::STATE_RELEASED, true, "", XKEY_SPACE);
KeyboardEvent Char(const std::string& text) { return KeyboardEvent(KeyboardEvent::STATE_PRESSED, false, text, XKEY_NONE); }

TEST_F(ReplayTest, RecordsWhatTheKeyboardProducesAsTimedLines) {
    Replay().StartRecording("input.rec");
    EXPECT_TRUE(Replay().IsRecording());
    clock.Advance(5300);
    Post(WM_KEYDOWN, 32);
    Post(WM_CHAR, 32);
    Pump();
    clock.Advance(112);
    Post(WM_KEYUP, 32);
    // The letter's key-down writes no line of its own; only the character after it does, as 8364,
    // which is 0x20AC.
    Post(WM_KEYDOWN, 'A');
    Post(WM_CHAR, 0x20AC);
    Pump();
    SpecialKey enter = XKEY_ENTER;
    Replay().KeyboardStateRecordCallback(enter, true);
    Replay().MouseRecordCallback(-1, -1, -1, 0);  // the initial state: nothing
    Replay().MouseRecordCallback(10, 20, 1, 0);
    // An unchanged state adds no line. The next call differs in the second and fourth values, so
    // it does, stamped 5300 + 112 + 1 = 5413.
    Replay().MouseRecordCallback(10, 20, 1, 0);
    clock.Advance(1);
    Replay().MouseRecordCallback(10, 21, 1, -2);
    // Replayed events are never recorded again.
    Replay().Exit();
    EXPECT_FALSE(Replay().IsRecording());
    // A "K" line holds state, special flag, code point and special key: "1,1,-1,4" is Space
    // pressed with no character, "1,0,32,0" the character it typed. An "S" line holds key and
    // pressed flag.
    EXPECT_EQ(testenv::ReadFile("input.rec"),
              "K:5300 1,1,-1,4\r\n"
              "K:5300 1,0,32,0\r\n"
              "K:5412 0,1,-1,4\r\n"
              "K:5412 1,0,8364,0\r\n"
              "S:5412 3,1\r\n"
              "M:5412 10,20,1,0\r\n"
              "M:5413 10,21,1,-2\r\n");
    struct stat st;
    ASSERT_EQ(stat("input.rec", &st), 0);
    // The mask leaves the permission bits: the recording holds typed text, so only its owner may
    // read or write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The events still reached the queue.
    EXPECT_EQ(Drain(), (std::vector<KeyboardEvent>{kSpaceDown, Char(" "), kSpaceUp, Char("\xE2\x82\xAC")}));
}

TEST_F(ReplayTest, SecretInputRecordsAPlaceholderForCharactersOnly) {
    Replay().StartRecording("input.rec");
    Replay().SetSecretInput(true);
    Post(WM_KEYDOWN, 'P');
    Post(WM_CHAR, 'p');
    Post(WM_KEYDOWN, 8);
    // Pump before the flag is cleared: the line is written while the message is dispatched, so a
    // later pump would record 112 for "p" instead of the placeholder 42.
    Pump();
    Replay().SetSecretInput(false);
    Post(WM_KEYDOWN, 'Q');
    Post(WM_CHAR, 'q');
    Pump();
    Replay().Exit();
    EXPECT_EQ(testenv::ReadFile("input.rec"), "K:0 1,0,42,0\r\nK:0 1,1,-1,1\r\nK:0 1,0,113,0\r\n");
    EXPECT_EQ(Drain().front(), Char("p"));  // the keyboard itself gets the real character
}

TEST_F(ReplayTest, RecordingAndReplayExcludeEachOther) {
    testenv::WriteFile("replay.txt", "K:0 1,0,97,0\n");
    Replay().StartRecording(Dir() + "/missing/input.rec");  // logged; the state is kept
    EXPECT_TRUE(Replay().IsRecording());
    // Refused while recording is on; after Exit the same call succeeds.
    Replay().StartPlayback("replay.txt");
    EXPECT_FALSE(Replay().IsReplaying());
    Replay().Exit();

    Replay().StartPlayback("replay.txt");
    EXPECT_TRUE(Replay().IsReplaying());
    Replay().StartRecording("input.rec");
    EXPECT_FALSE(Replay().IsRecording());
    testenv::WriteFile("other.txt", "K:0 1,0,98,0\n");
    Replay().StartPlayback("other.txt");  // the first replay goes on
    Keyboard().Tick();
    // Only 97 from replay.txt arrives; a 98 would mean that the second playback had replaced the
    // first.
    EXPECT_EQ(Drain(), std::vector<KeyboardEvent>{Char("a")});
    EXPECT_FALSE(testenv::ReadFile("input.rec").size());
}

TEST_F(ReplayTest, ReplayFeedsTheKeyboardWhenEachRecordIsDue) {
    // A valid record for "x" followed by 5000 spaces. The parser accepts trailing text, so the
    // length alone must get it skipped; otherwise "x" would show up in a drain below.
    std::string longLine = "K:0 1,0,120,0" + std::string(5000, ' ') + "\n";
    testenv::WriteFile("replay.txt",
                       "K:100 1,1,-1,3\r\n"
                       "S:100 3,1\r\n"
                       "K:150 1,0,97,0\r\n"
                       "K:150 1,0,98\r\n"            // four numbers: skipped
                       "K:150 1,0,4294967296,0\r\n"  // beyond 32 bits: skipped
                       "K:-5 1,0,99,0\r\n"           // a negative time: skipped
                       + longLine +                  // too long: skipped
                       "X:150 1,0,100,0\r\n"
                       "K:200 0,1,-1,3\n"
                       "K:200 7,0,-1,0\n"
                       "K:200 1,0,1114112,0\n"
                       "S:250 3,0\n"
                       "K:300 1,0,101,0");  // no LF: lost
    Replay().StartPlayback("replay.txt");
    clock.Advance(99);
    Keyboard().Tick();
    EXPECT_TRUE(Drain().empty());
    EXPECT_FALSE(Keyboard().IsSpecialKeyPressed(XKEY_ENTER));

    // At exactly 100 the keyboard records are due, whereas a mouse record waits until its time is
    // passed.
    clock.Advance(1);
    Keyboard().Tick();
    EXPECT_EQ(Drain(), std::vector<KeyboardEvent>{KeyboardEvent(KeyboardEvent::STATE_PRESSED, true, "", XKEY_ENTER)});
    EXPECT_TRUE(Keyboard().IsSpecialKeyPressed(XKEY_ENTER));  // from the "S" line

    // The clock now stands at 200, so one tick delivers the records of 150 and 200 in file order.
    // State 7 becomes STATE_OTHER, and 1114112, one past U+10FFFF, becomes an event with empty
    // text.
    clock.Advance(100);
    Keyboard().Tick();
    EXPECT_EQ(Drain(), (std::vector<KeyboardEvent>{Char("a"),
                                                   KeyboardEvent(KeyboardEvent::STATE_RELEASED, true, "", XKEY_ENTER),
                                                   KeyboardEvent(KeyboardEvent::STATE_OTHER, false, "", XKEY_NONE),
                                                   Char("")}));
    // A replayed release leaves the key state alone: only "S" lines set it.
    EXPECT_TRUE(Keyboard().IsSpecialKeyPressed(XKEY_ENTER));
    clock.Advance(50);
    Keyboard().Tick();
    EXPECT_FALSE(Keyboard().IsSpecialKeyPressed(XKEY_ENTER));

    // At 1250 the line stamped 300 is long overdue, so the empty drain shows that it was dropped,
    // not merely late.
    clock.Advance(1000);
    Keyboard().Tick();
    EXPECT_TRUE(Drain().empty());

    // Live input keeps flowing, and is not recorded.
    Post(WM_CHAR, 'z');
    Pump();
    EXPECT_EQ(Drain(), std::vector<KeyboardEvent>{Char("z")});
}

TEST_F(ReplayTest, MouseRecordsTakeOverOnceTheirTimeIsPassed) {
    testenv::WriteFile("replay.txt",
                       "M:100 1,2,3,4\r\n"
                       "K:150 1,0,97,0\r\n"
                       "M\r\n"
                       "M:200 5,6,7,8\r\n");
    Replay().StartPlayback("replay.txt");
    // The initial state is seen only at offset 0; from the next call on, zeros stand until the
    // first record's time is passed.
    const std::vector<int> initial{-1, -1, -1, 0}, zero{0, 0, 0, 0}, first{1, 2, 3, 4}, second{5, 6, 7, 8};
    EXPECT_EQ(MouseAt(0).values, initial);
    EXPECT_EQ(MouseAt(50).values, zero);
    EXPECT_EQ(MouseAt(100).values, zero);  // reached, not passed
    // "M" with its line end is an "M" line that yields no numbers: one
    // failed call.
    EXPECT_FALSE(MouseAt(101).ok);
    EXPECT_EQ(MouseAt(102).values, first);
    EXPECT_EQ(MouseAt(200).values, first);
    Mouse m = MouseAt(201);
    EXPECT_TRUE(m.ok);
    EXPECT_EQ(m.values, second);
    EXPECT_EQ(MouseAt(100000).values, second);  // the end of the file
    // This offset does not fit a signed 32-bit integer (maximum 2147483647), so a signed
    // comparison would take it for a time before the records.
    EXPECT_EQ(MouseAt(4000000000u).values, second);
}

TEST_F(ReplayTest, DamagedMouseLineFailsOnceAndTheReplayGoesOn) {
    testenv::WriteFile("replay.txt", "M:10 1,2,3,4\nM:20 1,x,3,4\nM:30 5,6,7,8\n");
    Replay().StartPlayback("replay.txt");
    EXPECT_TRUE(MouseAt(11).ok);
    EXPECT_FALSE(MouseAt(12).ok);
    // M:30 is already past at 40, yet this call still returns the record before the damaged line.
    // The following call moves on to 5,6,7,8, so a late caller catches up step by step.
    Mouse m = MouseAt(40);
    EXPECT_TRUE(m.ok);
    EXPECT_EQ(m.values, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(MouseAt(41).values, (std::vector<int>{5, 6, 7, 8}));
}

TEST_F(ReplayTest, NothingPlaysBackOutsideAReplayOrFromAMissingFile) {
    KeyboardEvent e;
    SpecialKey key = XKEY_NONE;
    bool pressed = false;
    int a, b, c, d;
    EXPECT_FALSE(Replay().KeyboardEventPlaybackCallback(e));
    EXPECT_FALSE(Replay().KeyboardStatePlaybackCallback(key, pressed));
    EXPECT_FALSE(Replay().MousePlaybackCallback(a, b, c, d));
    Replay().StartPlayback("missing.txt");
    // A missing file still enters the replay state, which lasts until Exit: the keyboard finds no
    // event while the mouse reads zeros.
    EXPECT_TRUE(Replay().IsReplaying());
    clock.Advance(10);
    EXPECT_FALSE(Replay().KeyboardEventPlaybackCallback(e));
    EXPECT_TRUE(Replay().MousePlaybackCallback(a, b, c, d));
    EXPECT_EQ(a, 0);
    Replay().Exit();
    EXPECT_FALSE(Replay().IsReplaying());
}

// The time is unsigned and the values signed, so 4294967295 and -2147483648 pass while one step
// beyond either range is refused. Blanks may stand before a number but not before a comma, and
// text after the fourth value is ignored.
TEST(ReplayLines, RecordsParseWithinThirtyTwoBits) {
    struct Case {
        const char* line;
        bool ok;
        uint32_t time;
        int values[4];
    } cases[] = {
        {"M:4294967295 -2147483648,2147483647,0,-1\r\n", true, 4294967295u, {INT32_MIN, INT32_MAX, 0, -1}},
        {"M: 7  1, 2, 3, 4", true, 7, {1, 2, 3, 4}},
        {"M:7 +1,2,3,4 trailing", true, 7, {1, 2, 3, 4}},
        {"M:4294967296 1,2,3,4", false, 0, {}},
        {"M:7 2147483648,2,3,4", false, 0, {}},
        {"M:7 -2147483649,2,3,4", false, 0, {}},
        {"M:7 1 ,2,3,4", false, 0, {}},
        {"M:7 1,2,3", false, 0, {}},
        {"M:-7 1,2,3,4", false, 0, {}},
        {"M7 1,2,3,4", false, 0, {}},
        {"K:7 1,2,3,4", false, 0, {}},
        {"M", false, 0, {}},
        {"", false, 0, {}},
        {"M:99999999999999999999999 1,2,3,4", false, 0, {}},
    };
    for (const Case& c : cases) {
        uint32_t time = 0;
        int values[4] = {};
        EXPECT_EQ(replayfile::ParseRecord(c.line, 'M', time, values, 4), c.ok) << c.line;
        // The outputs of a refused line are not checked, so nothing here promises what they hold.
        if (!c.ok) continue;
        EXPECT_EQ(time, c.time) << c.line;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(values[i], c.values[i]) << c.line;
    }
}

} // namespace
