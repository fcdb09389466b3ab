// The animation control on an arbitrary resource item: the input is the
// body of the data chunk, the animation "Spin" is created from it in a
// dialog (entering the data chunk), then played in the style the input's
// length picks, timer step by timer step, and stopped in every way.
#include <cstdint>
#include <string>

#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/resources/resdata.h"
#include "common/gui/animationcontrol.h"
#include "fuzz/gamedialog.h"
#include "fuzz/tempfolder.h"

namespace {

constexpr char kHead[] =
    "{ = Defines\n IDW_TABLE = 100\n IDC_FRONT = 9\n}\n"
    "{ = Bitmaps\n IDB_FRAMES = frames.tga, 0, 0, -1, -1\n}\n"
    "{ = Window, IDW_TABLE\n Create = 0, 10, 10, 200, 150, 0\n"
    " { = Static, IDC_FRONT\n  Create = \"\", 0, 0, 10, 10\n }\n}\n"
    "{ = Data\n";

// The frame timer's step, called as the timer would.
class Animation : public CAnimationControl {
public:
    void Step() { TimerHandler(GetFrameDelay(), 0, false); }
};

void Ended(void*, CAnimationControl*, CAnimationControl::ANIMSTATE) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const fuzzfiles::InputFolder inputFolder;
    fuzzfiles::EnterTempFolder("animation_item");
    gamedialog::SetupGui();
    static const bool pictures = [] {
        gamedialog::WriteTga("frames.tga", 40, 24, [](int x, int y) { return 0xFF000000u | (x * 6 << 8) | (y * 10); });
        return true;
    }();
    (void)pictures;

    const std::string resources = kHead + std::string(reinterpret_cast<const char*>(bytes), size) + "\n}\n";
    CResData data;
    // Loaded as a file, so that its bitmaps and defines are read.
    fuzzfiles::WriteFile("animation.xrs", reinterpret_cast<const uint8_t*>(resources.data()), resources.size());
    CDialog dialog;
    if (data.Load("animation.xrs") && dialog.Create(&data, 100, nullptr, 0, nullptr)) {
        Animation animation;
        if (animation.Create(&data, "Spin", &dialog, static_cast<int>(size & 1), Ended, nullptr, 1)) {
            const auto style = static_cast<CAnimationControl::ANIMSTYLE>(size % 6);
            animation.StopAtFrame(size % 7 == 0 ? 2 : -1);
            animation.Start(style, 1, size % 5 == 0 ? 1 : -1);
            for (int i = 0; i < 64 && animation.IsAnimating(); ++i) animation.Step();
            animation.Start(style, 0, -1);
            animation.StopAndShowFrame(1);
            animation.SetPos(-1, 40);
            animation.StopAndHide();
            animation.Show();
        }
        animation.Destroy();
    }
    dialog.Destroy();
    msgcoord::Coordinator::Instance().ProcessQueue();
    return 0;
}
