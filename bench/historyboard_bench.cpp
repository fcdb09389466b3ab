// The client's history board: ShowHistory of 20 places over 37 symbols (the
// wheel's pockets), vertical, beside the bare renderer work of the same
// areas (the clean background copied over the canvas bitmap, then one blit
// a place). Reported as boards a second and the ratio of the two.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/resources/resdata.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"
#include "bench/headlessscreen.h"
#include "bench/side_by_side.h"
#include "bench/tempfolder.h"
#include "common/history/clienthistoryled.h"
#include "tests/support/tgafile.h"
#include "wirekit/comm/commnode.h"

namespace {

// The canvas comes to 16 x (20 x (12 + 2)) = 16 x 280 pixels, the symbol strip to (37 x 16) x 12 =
// 592 x 12.
constexpr int kPlaces = 20, kSymbols = 37, kW = 16, kH = 12, kSpace = 2;

// One place per symbol; symbol s at (s x kW, 0) of the strip.
std::string Resources() {
    // The ids tie the blocks together: the window's 100 is what dialog.Create is given, and
    // CanvasId 7 names the canvas inside it.
    std::string text =
        "{ = Defines\n IDW_TABLE = 100\n IDC_BOARD = 7\n}\n"
        "{ = Bitmaps\n IDB_SYMBOLS = symbols.tga, 0, 0, -1, -1\n}\n"
        "{ = Window, IDW_TABLE\n Create = 0, 0, 0, 200, 400, 0\n"
        " { = Canvas, IDC_BOARD\n  Create = 10, 10, " +
        std::to_string(kW) + ", " + std::to_string(kPlaces * (kH + kSpace)) +
        "\n }\n}\n"
        "{ = Data\n { = HistoryLed\n  Layout = 0\n  SymbolsBitmap = IDB_SYMBOLS\n  CanvasId = 7\n"
        "  NumHistory = " +
        std::to_string(kPlaces) + "\n  NumSymbolPositions = 1\n  NumSymbols = " + std::to_string(kSymbols) +
        "\n  NumPlayerPositions = 1\n  SymbolSpaces = 0, " + std::to_string(kSpace) + "\n";
    std::string positions = "  { = SymbolPositions\n", sizes = "  { = SymbolSizes\n";
    // Both lists need one line per symbol in the same order. Positions are x, y but sizes are
    // height, width: symbol 2 gets 32, 0 and 12, 16.
    for (int s = 0; s < kSymbols; ++s) {
        positions += "   S = " + std::to_string(s * kW) + ", 0\n";
        sizes += "   S = " + std::to_string(kH) + ", " + std::to_string(kW) + "\n";
    }
    return text + positions + "  }\n" + sizes + "  }\n  { = PlayerPositions\n   P = 10, 10\n  }\n }\n}\n";
}

void BM_HistoryBoardShow(benchmark::State& state) {
    bench::Folder folder("historyboard");
    bench::HeadlessGui gui;
    // Each pixel gets its own opaque value: y stays below 12 and fits the low byte, while x = 300
    // with y = 0 gives 0xFF012C00.
    if (!gui.ok ||
        !testenv::WriteTga("symbols.tga", kW * kSymbols, kH, [](int x, int y) { return 0xFF000000u | (x << 8) | y; })) {
        state.SkipWithError("no headless screen");
        return;
    }
    {
        // The block closes the stream, so the text is on disk before Load reads it.
        std::ofstream file("board.xrs");
        file << Resources();
    }
    CResData data;
    CDialog dialog;
    // The dialog's background, freed with the benchmark.
    std::unique_ptr<Bitmap, void (*)(Bitmap*)> background(BitmapManager::Instance().Create(200, 400),
                                                          [](Bitmap* b) { BitmapManager::Instance().Destroy(b); });
    // Declared after the dialog and the background, so on an early return it is destroyed before
    // both.
    CClientHistoryLed led;
    if (!data.Load("board.xrs") || !dialog.Create(&data, 100, nullptr, 0, nullptr) ||
        !led.Create(&dialog, &data, background.get())) {
        state.SkipWithError("the board was not created");
        return;
    }
    std::string history = "WinHistoryArray = {";
    // Stepping by 7 modulo 36 gives 0, 7, 14, 21, 28, 35, 6 and so on: 20 different symbols, all
    // below kSymbols.
    for (int i = 0; i < kPlaces; ++i) history += (i ? ", " : " ") + std::to_string((i * 7) % (kSymbols - 1));
    CCommNode node(false, "TableNode");
    node.recvNDRX.Import((history + " }\n").c_str());
    led.ProcessIncomingData(&node);

    // The same pixels moved by hand.
    Bitmap* canvas = BitmapManager::Instance().Create(kW, kPlaces * (kH + kSpace));
    Bitmap* clean = BitmapManager::Instance().Create(kW, kPlaces * (kH + kSpace));
    const BitmapClip* symbols = data.GetBm("IDB_SYMBOLS", nullptr, nullptr);
    Render& render = Render::Instance();
    const unsigned long* entries = led.GetArray();
    msgcoord::Coordinator& coordinator = msgcoord::Coordinator::Instance();
    const size_t bytes = static_cast<size_t>(kW) * kPlaces * (kH + kSpace) * 4;
    bench::SideBySide(
        state, bytes,
        [&] {
            // Draining the queue inside the timed part counts whatever this call has queued and
            // keeps it from piling up over the runs.
            led.ShowHistory();
            coordinator.ProcessQueue();
        },
        [&] {
            render.Copy(clean, canvas, 0, 0);
            // An entry picks its symbol by source x: entry 7 is read from x = 112. Place 19 is
            // drawn at y = 266 and ends at 278, with the last gap left below it.
            for (int i = 0; i < kPlaces; ++i)
                render.Blit(symbols, canvas, 0, i * (kH + kSpace), static_cast<int>(entries[i]) * kW, 0, kW, kH, 255);
        });
    // Boards a second of each side, from their median times.
    state.counters["boards/s"] = state.counters["ours_MB/s"].value * 1e6 / static_cast<double>(bytes);
    // SideBySide must have run first, since the rates read here come from it. 179.2 MB/s at 17,920
    // bytes a board gives 10,000 boards a second.
    state.counters["bare_boards/s"] = state.counters["peer_MB/s"].value * 1e6 / static_cast<double>(bytes);
    BitmapManager::Instance().Destroy(canvas);
    BitmapManager::Instance().Destroy(clean);
    // The board was created on the dialog, so it goes first.
    led.Destroy();
    dialog.Destroy();
}
BENCHMARK(BM_HistoryBoardShow)->Unit(benchmark::kMicrosecond);

}  // namespace
