// The "Defaults" chunk: the window manager's default font and bitmaps.

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/formats/xstring.h"
#include "basekit/resources/resdata.h"
#include "basekit/resources/resdatadetail.h"
#include "basekit/gui/windows/winctrl.h"

using resdata::Logger;

namespace {

using SetFour = long (CWinCtrl::*)(const BitmapClip*, const BitmapClip*, const BitmapClip*, const BitmapClip*);

// Each row ties a chunk keyword to the CWinCtrl setter for its four bitmaps and to the error text
// for a failed read. SetupDefaults scans the rows, so another default of four bitmaps needs a row
// here and no new branch there.
const struct {
    const char* keyword;
    SetFour set;
    const char* message;
} kFourClipDefaults[] = {
    {"Close", &CWinCtrl::SetDefaultClose, "Unable to get the default close bitmaps"},
    {"Drop", &CWinCtrl::SetDefaultDrop, "Unable to get the default drop bitmaps"},
    {"ArrowUp", &CWinCtrl::SetDefaultArrowUp, "Unable to get the default arrow up bitmaps"},
    {"ArrowDown", &CWinCtrl::SetDefaultArrowDown, "Unable to get the default arrow down bitmaps"},
};

} // namespace

// A missing "Defaults" chunk is no error and gives 1, just as a complete read does. Each item's
// keyword picks its branch. An item that cannot be read ends the method with the logger's error
// result, and defaults set by earlier items stay in place.
long CResData::SetupDefaults() {
    if (!FindRootChunk("Defaults") || !EnterChunk()) return 1;
    // Without a window manager the values are read and checked only.
    CWinCtrl* windows = glb ? glb->winCtrl : nullptr;
    for (long more = FirstItem(); more; more = NextItem(0)) {
        if (IsComment()) continue;
        const char* keyword = GetKeyword();
        if (!keyword) return Logger().Error("GetKeyword returned error.");
        if (!xStricmp(keyword, "Font")) {
            CFont* font = GetFont(0L);
            if (!font) return Logger().Error("Unable to get the default font");
            if (windows) windows->SetDefaultFont(font);
        } else if (!xStricmp(keyword, "Caret") || !xStricmp(keyword, "Check")) {
            const bool caret = !xStricmp(keyword, "Caret");
            const BitmapClip* clip = GetBitmap(0, nullptr, nullptr);
            if (!clip) {
                return Logger().Error(caret ? "Unable to get the default caret bitmap"
                                            : "Unable to get the default check bitmap");
            }
            if (windows) caret ? windows->SetDefaultCaret(clip) : windows->SetDefaultCheck(clip);
        } else {
            // A keyword that matches no row falls through the loop without an error, so unknown
            // items are skipped.
            for (const auto& entry : kFourClipDefaults) {
                if (xStricmp(keyword, entry.keyword) != 0) continue;
                const BitmapClip* clips[4];
                // All four bitmaps, index 0 to 3, are fetched before the setter runs. If one
                // fails, the window manager keeps its former set instead of a half replaced one.
                for (long i = 0; i < 4; ++i) {
                    clips[i] = GetBitmap(i, nullptr, nullptr);
                    if (!clips[i]) return Logger().Error("%s", entry.message);
                }
                if (windows) (windows->*entry.set)(clips[0], clips[1], clips[2], clips[3]);
            }
        }
    }
    ExitChunk();
    return 1;
}
