// The client's history board on the GUI test bench: boards laid out
// vertically and horizontally from a resource file, checked pixel for pixel
// against boards painted here from the layout rules; the server's
// "WinHistoryArray" with entries that name no symbol; moving the board to a
// player position; and every resource problem with its log line.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/resources/resdata.h"
#include "basekit/render/bitmapmanager.h"
#include "common/history/clienthistoryled.h"
#include "common/history/serverhistoryled.h"
#include "tests/common/gamegui.h"
#include "tests/support/guibench.h"
#include "wirekit/comm/commnode.h"

namespace {

using testenv::Picture;

// Three distinct colours with 0xFF in the top byte, so they differ from one another and from the
// all-zero pixels under a board that has no background.
constexpr uint32_t kRed = 0xFFE01010u, kGreen = 0xFF10C020u, kBlue = 0xFF2030F0u;
// Must match the window's "Create = 0, 100, 50, ..." in LedResources. The canvas sits at 20, 30
// inside that window, so on the screen it starts at 120, 80.
constexpr int kLedWindowX = 100, kLedWindowY = 50;
// Symbols of 6 x 4, spaced 1 across and 2 down; two places each.
constexpr int kW = 6, kH = 4, kSpaceX = 1, kSpaceY = 2;

// Symbol 0 red at place 0, 1 green at place 1, 2 blue at both, 3 (no
// result) nowhere.
std::string LedResources(int layout, int canvasW, int canvasH) {
    // The test of resource problems replaces pieces of this text by exact match, so indents and
    // line ends matter. SymbolPositions holds one x, y pair into the strip for each place: the
    // cells start at 0, 6 and 12, and -1, -1 means no picture at that place. SymbolSizes gives the
    // height before the width (4, 6 for symbols of 6 x 4), while SymbolSpaces gives the gap across
    // before the gap down.
    return "{ = Defines\n IDW_TABLE = 100\n IDC_BOARD = 7\n IDC_LABEL = 8\n}\n"
           "{ = Bitmaps\n IDB_SYMBOLS = symbols.png, 0, 0, -1, -1\n}\n"
           "{ = Window, IDW_TABLE\n Create = 0, 100, 50, 200, 150, 0\n"
           " { = Canvas, IDC_BOARD\n  Create = 20, 30, " +
           std::to_string(canvasW) + ", " + std::to_string(canvasH) +
           "\n }\n"
           " { = Static, IDC_LABEL\n  Create = \"\", 0, 0, 10, 10\n }\n}\n"
           "{ = Data\n { = HistoryLed\n"
           "  Layout = " +
           std::to_string(layout) +
           "\n  SymbolsBitmap = IDB_SYMBOLS\n  CanvasId = 7\n  NumHistory = 5\n"
           "  NumSymbolPositions = 2\n  NumSymbols = 4\n  NumPlayerPositions = 2\n  SymbolSpaces = 1, 2\n"
           "  { = SymbolPositions\n   ; symbol 0\n   S0 = 0, 0, -1, -1\n   S1 = -1, -1, 6, 0\n"
           "   S2 = 12, 0, 12, 0\n   S3 = -1, -1, -1, -1\n  }\n"
           "  { = SymbolSizes\n   S0 = 4, 6\n   S1 = 4, 6\n   S2 = 4, 6\n   S3 = 4, 6\n  }\n"
           "  { = PlayerPositions\n   P0 = 20, 30\n   P1 = 190, 140\n  }\n"
           " }\n}\n";
}

// The board as the layout rules draw it over a background.
Picture Painted(bool vertical, const Picture& background, const std::vector<unsigned long>& history) {
    Picture board = background;
    // The same table as SymbolPositions in LedResources, written as place numbers; the two have to
    // change together.
    const std::vector<std::vector<int>> places = {{0}, {1}, {0, 1}, {}};
    const uint32_t colours[] = {kRed, kGreen, kBlue};
    for (size_t i = 0; i < history.size(); ++i) {
        // Symbol 3 and a number such as 99 both paint nothing. The skip also keeps the index
        // inside colours, which has three entries.
        if (history[i] > 2) continue;
        for (int j : places[history[i]]) {
            // One step is a symbol plus its gap, 7 across and 6 down. A vertical board runs its
            // entries down and its places across, a horizontal one the other way round: entry 3 at
            // place 1 starts at 7, 18 when vertical and at 21, 6 when horizontal.
            const int across = (kW + kSpaceX) * (vertical ? j : static_cast<int>(i));
            const int down = (kH + kSpaceY) * (vertical ? static_cast<int>(i) : j);
            gamegui::Fill(board, across, down, kW, kH, colours[history[i]]);
        }
    }
    return board;
}

// The board draws on a canvas of the dialog, and the dialog is built from the loaded resources. So
// they are opened in the order data, dialog, led and released in reverse.
class ClientHistoryLedTest : public GuiBenchTest {
protected:
    // The symbol picture must be on disk before a board is created from it. The strip has three
    // cells for four symbols because symbol 3 has no picture.
    void SetUp() override {
        GuiBenchTest::SetUp();
        ASSERT_TRUE(testenv::WritePng("symbols.png", gamegui::Strip(kW, kH, 3, {kRed, kGreen, kBlue})));
        backgroundPicture = gamegui::Gradient(200, 150);
        background = gamegui::ToBitmap(backgroundPicture);
    }
    // This also runs after a test that has already destroyed the board and the dialog and freed
    // the data, so each of these releases has to accept an object that is empty by then.
    void TearDown() override {
        led.Destroy();
        dialog.Destroy();
        data.Free();
        BitmapManager::Instance().Destroy(background);
        GuiBenchTest::TearDown();
    }
    void Open(const std::string& text) {
        testenv::WriteFile("table.xrs", text);
        ASSERT_EQ(data.Load("table.xrs"), 1);
        // 100 is IDW_TABLE. The dialog makes the canvas control that the board looks up by its
        // CanvasId, so a test calls led.Create only after this.
        ASSERT_EQ(dialog.Create(&data, 100, nullptr, 0, nullptr), 1);
    }
    // The server's history as a client's node receives it.
    bool Receive(const std::string& item) {
        // The text goes straight into the node's received packet, so no connection is needed.
        // False means that the board refused the packet.
        CCommNode node(false, "TableNode");
        node.recvNDRX.Import(item.c_str());
        return led.ProcessIncomingData(&node) == 1;
    }
    std::vector<unsigned long> History() { return {led.GetArray(), led.GetArray() + led.GetLength()}; }
    bool Logged(const std::string& line) { return LogText().find(line) != std::string::npos; }

    CResData data;
    CDialog dialog;
    CClientHistoryLed led;
    Picture backgroundPicture;
    Bitmap* background = nullptr;
};

TEST_F(ClientHistoryLedTest, AVerticalBoardDrawsEachResultAtItsPlaces) {
    Open(LedResources(0, 14, 30));
    ASSERT_EQ(led.Create(&dialog, &data, background), 1);
    EXPECT_EQ(led.Create(&dialog, &data, background), 1);  // once only
    EXPECT_EQ(led.GetLength(), 5u);
    EXPECT_EQ(led.GetNumSymbols(), 4u);
    // A new board: every place without a result, and the background alone.
    EXPECT_EQ(History(), (std::vector<unsigned long>{3, 3, 3, 3, 3}));
    EXPECT_EQ(led.GetHistorySize(), 0);
    const Picture clean = gamegui::Part(backgroundPicture, 20, 30, 14, 30);
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(led.GetCanvasBitmap()), clean, "led_new"));

    // The server's history, newest first, with an entry that names no
    // symbol: it draws nothing, as the last symbol does.
    ASSERT_TRUE(Receive("WinHistoryArray = { 2, 0, 3, 99, 1 }\n"));
    EXPECT_EQ(History(), (std::vector<unsigned long>{2, 0, 3, 99, 1}));
    // The size counts the entries before the first symbol 3 and not every result: in { 2, 0, 3,
    // 99, 1 } counting stops at index 2, although a result follows at the end.
    EXPECT_EQ(led.GetHistorySize(), 2);
    // Drops what was published earlier, so the next comparison sees only the message of
    // ShowHistory.
    TakePublished();
    led.ShowHistory();
    EXPECT_EQ(TakePublished(), std::vector<std::string>{"HistoryLed.LastNumber 2"});
    const Picture board = Painted(true, clean, History());
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(led.GetCanvasBitmap()), board, "led_vertical"));
    // The canvas shows it in its window.
    Redraw();
    EXPECT_TRUE(testenv::SamePicture(gamegui::Part(Back(), kLedWindowX + 20, kLedWindowY + 30, 14, 30), board,
                                     "led_vertical_screen"));

    // A newer history replaces the older picture entirely.
    ASSERT_TRUE(Receive("WinHistoryArray = { 1, 1, 1, 1, 1 }\n"));
    // The new entries use place 1 only, so a red or blue symbol left over from the older picture
    // at place 0 would show in the comparison.
    led.ShowHistory();
    EXPECT_EQ(led.GetHistorySize(), 5);
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(led.GetCanvasBitmap()), Painted(true, clean, {1, 1, 1, 1, 1}),
                                     "led_vertical_again"));
}

TEST_F(ClientHistoryLedTest, LayoutOneIsHorizontalAndAnyOtherVertical) {
    for (int layout : {1, 2}) {
        SCOPED_TRACE(layout);
        const bool vertical = layout != 1;
        // The canvas holds a whole number of steps: 2 x 7 by 5 x 6 when vertical, 5 x 7 by 2 x 6
        // when horizontal.
        const int w = vertical ? 14 : 35, h = vertical ? 30 : 12;
        Open(LedResources(layout, w, h));
        ASSERT_EQ(led.Create(&dialog, &data, background), 1);
        ASSERT_TRUE(Receive("WinHistoryArray = { 0, 1, 2, 3, 0 }\n"));
        led.ShowHistory();
        EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(led.GetCanvasBitmap()),
                                         Painted(vertical, gamegui::Part(backgroundPicture, 20, 30, w, h), History()),
                                         "led_layout_" + std::to_string(layout)));
        // The next layout opens the same three objects again, so they are emptied here, the board
        // before the dialog whose canvas it uses.
        led.Destroy();
        dialog.Destroy();
        data.Free();
    }
}

TEST_F(ClientHistoryLedTest, ACanvasSmallerThanTheBoardCutsIt) {
    // Nine columns hold place 0 and the first two columns of place 1, which starts at 7. Eleven
    // rows hold entries 0 and 1, on rows 0 to 3 and 6 to 9; entry 2 would start at row 12 and is
    // lost.
    Open(LedResources(0, 9, 11));
    ASSERT_EQ(led.Create(&dialog, &data, nullptr), 1);
    ASSERT_TRUE(Receive("WinHistoryArray = { 2, 2, 2, 2, 2 }\n"));
    led.ShowHistory();
    // Without a background the board lies on transparent pixels.
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(led.GetCanvasBitmap()),
                                     Painted(true, gamegui::Solid(9, 11, 0), History()), "led_cut"));
}

TEST_F(ClientHistoryLedTest, TheBoardMovesToAPlayerPositionWithTheBackgroundThere) {
    Open(LedResources(0, 14, 30));
    ASSERT_EQ(led.Create(&dialog, &data, background), 1);
    ASSERT_TRUE(Receive("WinHistoryArray = { 0, 3, 3, 3, 3 }\n"));
    // Positions 0 and 1 only; the count itself is refused.
    EXPECT_EQ(led.SetShowPosition(2, background), 0);
    // The refused position must have left the canvas where the resources put it.
    long x = 0, y = 0;
    dialog.GetCtrl(7)->GetPos(x, y);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 30);
    ASSERT_EQ(led.SetShowPosition(1, background), 1);
    dialog.GetCtrl(7)->GetPos(x, y);
    EXPECT_EQ(x, 190);
    EXPECT_EQ(y, 140);
    // The background reaches 10 x 10 of the board there; the rest keeps
    // the clean background of the first place.
    Picture clean = gamegui::Part(backgroundPicture, 20, 30, 14, 30);
    // The background is 200 x 150, so from 190, 140 only 10 columns and 10 rows of it are left.
    for (int py = 0; py < 10; ++py) {
        for (int px = 0; px < 10; ++px) clean.Set(px, py, backgroundPicture.At(190 + px, 140 + py));
    }
    // Compared before ShowHistory: after the move the canvas holds background only, although the
    // history already has a red symbol.
    EXPECT_TRUE(testenv::SamePicture(testenv::PictureOf(led.GetCanvasBitmap()), clean, "led_moved_clear"));
    // The history survives the move. Its red symbol covers 6 x 4 pixels inside the corner that now
    // shows the new background.
    led.ShowHistory();
    EXPECT_TRUE(
        testenv::SamePicture(testenv::PictureOf(led.GetCanvasBitmap()), Painted(true, clean, History()), "led_moved"));
}

TEST_F(ClientHistoryLedTest, TheServersHistoryIsTakenOnlyWhenItCanBeRead) {
    Open(LedResources(0, 14, 30));
    ASSERT_EQ(led.Create(&dialog, &data, background), 1);
    // Nothing for the board: the history stays.
    EXPECT_TRUE(Receive("Other = 1\n"));
    EXPECT_EQ(History(), (std::vector<unsigned long>{3, 3, 3, 3, 3}));
    // Too few entries, or no array.
    for (const char* item : {"WinHistoryArray = { 1, 2 }\n", "WinHistoryArray = 1\n"}) {
        EXPECT_FALSE(Receive(item)) << item;
        // The log spells the item name in capitals, unlike the text that was received.
        EXPECT_TRUE(
            Logged("game.general.clienthistoryled - ERROR CClientHistoryLed::ProcessIncomingData: Failed to get "
                   "'WINHISTORYARRAY' item."));
    }
    // What the server's board sends, the client's board shows.
    CServerHistoryLed server;
    // The same 5 entries and 4 symbols as in LedResources. The server fills unused entries with
    // the last symbol, 3, which the client draws as nothing.
    ASSERT_TRUE(server.Create(5, 4));
    CCommNode sender(false, "TableNode");
    ASSERT_EQ(server.AddSymbolToHistory(1, &sender), 1);
    // Without this the exported text would not be that of the second message alone.
    sender.sendNDRX.Free();
    ASSERT_EQ(server.AddSymbolToHistory(2, &sender), 1);
    std::string text;
    ASSERT_TRUE(sender.sendNDRX.ExportText(text));
    EXPECT_EQ(text, "WinHistoryArray = { 2, 1, 3, 3, 3}\n");
    ASSERT_TRUE(Receive(text));
    EXPECT_EQ(History(), (std::vector<unsigned long>{2, 1, 3, 3, 3}));
    EXPECT_EQ(led.GetHistorySize(), 2);
}

TEST_F(ClientHistoryLedTest, EveryResourceProblemFailsCreateWithItsLine) {
    // Each row swaps one piece of a good resource text, from, for to. The line is what the log
    // must then hold after the module name and "ERROR".
    struct Case {
        const char* from;
        const char* to;
        const char* line;
    };
    // The limits are met from just above: 4097 against 4096, and 17 places of 4096 symbols make
    // 69632 pictures against 65536 although each count alone is allowed. 4294967295 must be read
    // as unsigned, since as a signed 32-bit number it would be -1 and pass an upper limit.
    // CanvasId 8 names a control that exists but is a static text.
    const Case cases[] = {
        {"{ = Data\n", "{ = Other\n", "CClientHistoryLed::GetData: Could not enter datachunk."},
        {"{ = HistoryLed\n", "{ = Board\n", "CClientHistoryLed::GetData: Could not find subchunk HistoryLed."},
        {"  Layout = 0\n", "", "CClientHistoryLed::GetData: Could not find Layout item."},
        {"  Layout = 0\n", "  Layout = across\n", "CClientHistoryLed::GetData: Could not get Layout item."},
        {"  SymbolsBitmap = IDB_SYMBOLS\n", "", "CClientHistoryLed::GetData: Could not find SymbolsBitmap item."},
        {"  NumSymbols = 4\n", "", "CClientHistoryLed::GetData: Could not find NumSymbols item."},
        {"  NumHistory = 5\n", "  NumHistory = 4097\n", "CClientHistoryLed::GetData: NumHistory 4097 is above 4096."},
        {"  NumPlayerPositions = 2\n", "  NumPlayerPositions = 4294967295\n",
         "CClientHistoryLed::GetData: NumPlayerPositions 4294967295 is above 4096."},
        {"  NumSymbolPositions = 2\n  NumSymbols = 4\n", "  NumSymbolPositions = 17\n  NumSymbols = 4096\n",
         "CClientHistoryLed::GetData: 4096 symbols of 17 places are above 65536 pictures."},
        {"  SymbolSpaces = 1, 2\n", "", "CClientHistoryLed::GetData: Could not find subchunk SymbolSpaces."},
        {"  SymbolSpaces = 1, 2\n", "  SymbolSpaces = 1\n",
         "CClientHistoryLed::GetData: Could not get SymbolSpaces item."},
        {"   S3 = -1, -1, -1, -1\n", "", "CClientHistoryLed::GetData: Could not get SymbolPositions item."},
        {"   S2 = 12, 0, 12, 0\n", "   S2 = 12, 0, 12\n",
         "CClientHistoryLed::GetData: Could not get SymbolPositions item."},
        {"{ = SymbolSizes\n", "{ = Sizes\n", "CClientHistoryLed::GetData: Could not find subchunk SymbolSizes."},
        {"   P1 = 190, 140\n", "", "CClientHistoryLed::GetData: Could not get PlayerPositions item."},
        {"  SymbolsBitmap = IDB_SYMBOLS\n", "  SymbolsBitmap = IDB_NONE\n", "Couldn't get symbols bitmap: IDB_NONE"},
        {"  CanvasId = 7\n", "  CanvasId = 8\n", "CClientHistoryLed::InitStatic: No canvas control 8."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string text = LedResources(0, 14, 30);
        const size_t at = text.find(c.from);
        // A row whose text no longer occurs in LedResources stops the test here instead of trying
        // an undamaged board.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::string(c.from).size(), c.to);
        // The damaged text still has to load and give a dialog, so the failure that follows
        // belongs to the board's own Create.
        Open(text);
        CClientHistoryLed broken;
        EXPECT_EQ(broken.Create(&dialog, &data, background), 0);
        EXPECT_FALSE(broken.IsCreated());
        EXPECT_TRUE(Logged(std::string("game.general.clienthistoryled - ERROR ") + c.line));
        // A board whose Create failed is still destroyed, and before the dialog it was given.
        broken.Destroy();
        dialog.Destroy();
        data.Free();
    }
}

}  // namespace
