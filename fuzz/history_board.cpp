// The client's history board on arbitrary input: the first piece (up to a
// 0x01 byte) is the body of the resource data's "HistoryLed" sub-chunk,
// the board is created on a dialog with a canvas; every further piece is
// the received message of the table node, taken as "WinHistoryArray", then
// drawn and moved to a player position.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/resources/resdata.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/color.h"
#include "common/history/clienthistoryled.h"
#include "fuzz/gamedialog.h"
#include "fuzz/splitmessages.h"
#include "fuzz/tempfolder.h"
#include "wirekit/comm/commnode.h"

namespace {

constexpr char kHead[] =
    "{ = Defines\n IDW_TABLE = 100\n IDC_BOARD = 7\n IDC_LABEL = 8\n}\n"
    "{ = Bitmaps\n IDB_SYMBOLS = symbols.tga, 0, 0, -1, -1\n}\n"
    "{ = Window, IDW_TABLE\n Create = 0, 10, 10, 200, 150, 0\n"
    " { = Canvas, IDC_BOARD\n  Create = 20, 30, 60, 40\n }\n"
    " { = Static, IDC_LABEL\n  Create = \"\", 0, 0, 10, 10\n }\n}\n"
    "{ = Data\n { = HistoryLed\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const fuzzfiles::InputFolder inputFolder;
    fuzzfiles::EnterTempFolder("history_board");
    gamedialog::SetupGui();
    static const bool pictures = [] {
        gamedialog::WriteTga("symbols.tga", 48, 16,
                             [](int x, int y) { return 0xFF000000u | (x * 5 << 16) | (y * 15); });
        return true;
    }();
    (void)pictures;
    // The dialog's background, its pixels all different.
    static Bitmap* background = [] {
        Bitmap* bitmap = BitmapManager::Instance().Create(200, 150);
        if (!bitmap) std::abort();
        Rgba* pixel = bitmap->GetImage();
        for (int i = 0; i < 200 * 150; ++i) {
            pixel[i].red = static_cast<uint8_t>(i);
            pixel[i].green = static_cast<uint8_t>(i >> 8);
            pixel[i].alpha = 255;
        }
        return bitmap;
    }();

    bool first = true;
    CResData data;
    CDialog dialog;
    CClientHistoryLed led;
    unsigned long position = 0;
    ForEachMessage(bytes, size, [&](const uint8_t* piece, size_t length) {
        const std::string text(reinterpret_cast<const char*>(piece), length);
        if (first) {
            first = false;
            const std::string resources = std::string(kHead) + text + "\n }\n}\n";
            // Loaded as a file, so that its bitmaps and defines are read.
            fuzzfiles::WriteFile("board.xrs", reinterpret_cast<const uint8_t*>(resources.data()), resources.size());
            if (!data.Load("board.xrs")) return false;
            if (!dialog.Create(&data, 100, nullptr, 0, nullptr)) return false;
            return led.Create(&dialog, &data, background) == 1;
        }
        CCommNode node(false, "TableNode");
        node.recvNDRX.Import(text.c_str());
        led.ProcessIncomingData(&node);
        led.ShowHistory();
        led.GetHistorySize();
        led.SetShowPosition(position++ % 5, background);
        return true;
    });
    led.Destroy();
    dialog.Destroy();
    msgcoord::Coordinator::Instance().ProcessQueue();
    return 0;
}
