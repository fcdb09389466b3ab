// The news line's queue on the GUI test bench and the manual clock: three
// messages shown one after another as the ticker frees the line, a message
// to an empty queue shown at once, and a handler without its control.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "basekit/fontsystem/truetypefont.h"
#include "basekit/foundation/threads/tick.h"
#include "basekit/foundation/threads/timer.h"
#include "basekit/gui/controls/scrolltext.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/gui/windows/window.h"
#include "common/gui/scrollhandler.h"
#include "tests/support/guibench.h"

namespace {

class ScrollHandlerTest : public GuiBenchTest {
protected:
    void SetUp() override {
        GuiBenchTest::SetUp();
        setenv("BASEKIT_FONT_DIRS", "/usr/share/fonts/truetype/dejavu", 1);
        ASSERT_EQ(font.Load("DejaVuSansMono.ttf", 0), 1) << "fonts-dejavu-core is not installed";
        Manager().SetDefaultFont(&font);
        ASSERT_EQ(window.Create("", 1, 100, 50, 300, 200, 0), 1);
        Add(&window);
        // A step wider than any message: one ticker call runs a message
        // through.
        ASSERT_EQ(ticker.Create("", 10, 10, 100, 20, 100000, 0), 1);
        window.AddCntrl(&ticker, 0);
    }
    void TearDown() override {
        handler.Exit();
        window.RemoveCntrl(&ticker);
        Manager().RemoveAll();
        window.Destroy();
        unsetenv("BASEKIT_FONT_DIRS");
        GuiBenchTest::TearDown();
    }
    // The frame timers every ten milliseconds (as the frame runs them,
    // without its wait for messages) until the line shows the text in that
    // state; the milliseconds since Init then.
    uint32_t RunUntil(const std::string& text, bool scrolling) {
        for (int i = 0; i < 100 && !(ticker.GetText() == text && ticker.IsScrolling() == scrolling); ++i) Pass(10);
        EXPECT_EQ(ticker.GetText(), text);
        EXPECT_EQ(ticker.IsScrolling(), scrolling ? 1 : 0);
        return Tick(true) - start;
    }
    void Pass(int ms) {
        for (int i = 0; i < ms; i += 10) {
            clock.Advance(10);
            Tick(true).Update();
            xUpdateObjTimers();
        }
    }

    TrueTypeFont font{12};
    CWindow window;
    CScrollText ticker;
    CScrollHandler handler;
    Tick start{true};
};

TEST_F(ScrollHandlerTest, MessagesRunOneAfterAnother) {
    // Before Init the text is dropped.
    handler.AddMessage("dropped");
    EXPECT_TRUE(handler.GetMessages().empty());
    start = Tick(true);
    handler.Init(&ticker);

    // The first shows at once, the others wait.
    handler.AddMessage("one");
    EXPECT_EQ(ticker.GetText(), "one\x07");
    EXPECT_EQ(ticker.IsScrolling(), 1);
    handler.AddMessage("two");
    handler.AddMessage("three");
    EXPECT_EQ(handler.GetMessages().size(), 3u);

    // Both timers join at the first pass, 10 ms after Init. The ticker runs
    // the first message through 20 ms later; the line then waits for the
    // handler's tick 100 ms after it joined, and so on.
    EXPECT_EQ(RunUntil("one\x07", false), 30u);
    EXPECT_EQ(RunUntil("two\x07", true), 110u);
    EXPECT_EQ(handler.GetMessages().size(), 2u);
    EXPECT_EQ(RunUntil("two\x07", false), 130u);
    EXPECT_EQ(RunUntil("three\x07", true), 210u);
    // The last one gone, nothing new is given.
    RunUntil("three\x07", false);
    EXPECT_EQ(handler.GetMessages().size(), 1u);
    Pass(80);
    EXPECT_TRUE(handler.GetMessages().empty());
    EXPECT_EQ(ticker.GetText(), "three\x07");

    // An empty queue shows a new message at once.
    handler.AddMessage("four");
    EXPECT_EQ(ticker.GetText(), "four\x07");
    EXPECT_EQ(ticker.IsScrolling(), 1);
    handler.AddMessage("five");
    handler.Flush();
    EXPECT_TRUE(handler.GetMessages().empty());
    // After Exit the handler's timer is gone: a message added then is shown
    // but never taken from the queue.
    handler.Exit();
    handler.AddMessage("six");
    RunUntil("six\x07", false);
    Pass(400);
    EXPECT_EQ(handler.GetMessages().size(), 1u);
}

}  // namespace
