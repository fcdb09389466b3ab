/*
 * Draws a list of results as symbol pictures into a bitmap that a dialog's canvas shows. Create
 * reads counts, positions and sizes from the resources, makes the base class's history list from
 * those counts, then finds the canvas and builds two bitmaps of its size. One bitmap is drawn on
 * and shown; the other keeps the bare background and is used to wipe the first.
 * ProcessIncomingData fills the history list from a message without drawing, so ShowHistory has to
 * follow before new results appear.
 */
#include "common/history/clienthistoryled.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/gui/controls/canvas.h"
#include "basekit/gui/dialogs/dialog.h"
#include "basekit/resources/resdata.h"
#include "basekit/render/bitmap.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"
#include "wirekit/comm/commnode.h"

namespace {

ZR_MODULE_LOG(Logger, "game.general.clienthistoryled")

constexpr char kChunk[] = "HistoryLed";
constexpr char kSymbolSpaces[] = "SymbolSpaces";
constexpr char kSymbolPositions[] = "SymbolPositions";
constexpr char kSymbolSizes[] = "SymbolSizes";
constexpr char kPlayerPositions[] = "PlayerPositions";
constexpr char kFindItem[] = "CClientHistoryLed::GetData: Could not find %s item.";
constexpr char kGetItem[] = "CClientHistoryLed::GetData: Could not get %s item.";
constexpr char kFindChunk[] = "CClientHistoryLed::GetData: Could not find subchunk %s.";
constexpr char kEnterChunk[] = "CClientHistoryLed::GetData: Could not enter subchunk %s.";

// The area (x, y) of the background, of the target's size, into the target
// at (0, 0); the part outside the background is left as it is.
void TakeBackground(const Bitmap* background, Bitmap* target, long x, long y, bool blend) {
    // The area is clipped to the background on all four sides. With x = -10, a target 100 wide and
    // a background 800 wide, dx becomes 10, sx 0 and w 90; with x = 750, w shrinks to 50. Once w
    // and h are at least 1, all offsets lie inside the two bitmaps, so the casts to int below lose
    // nothing.
    if (!background || !target) return;
    int64_t sx = x, sy = y, dx = 0, dy = 0, w = target->GetWidth(), h = target->GetHeight();
    if (sx < 0) {
        dx = -sx;
        w += sx;
        sx = 0;
    }
    if (sy < 0) {
        dy = -sy;
        h += sy;
        sy = 0;
    }
    w = std::min<int64_t>(w, background->GetWidth() - sx);
    h = std::min<int64_t>(h, background->GetHeight() - sy);
    if (w < 1 || h < 1) return;
    Render& render = Render::Instance();
    const int ix = static_cast<int>(dx), iy = static_cast<int>(dy), isx = static_cast<int>(sx),
              isy = static_cast<int>(sy), iw = static_cast<int>(w), ih = static_cast<int>(h);
    if (blend)
        render.Blit(background, target, ix, iy, isx, isy, iw, ih, 255);
    else
        render.Copy(background, target, ix, iy, isx, isy, iw, ih);
}

bool FitsInt(int64_t value) { return value >= INT_MIN && value <= INT_MAX; }

}  // namespace

CClientHistoryLed::~CClientHistoryLed() {
    // After a Create that stopped halfway this is skipped, and the base destructor still frees the
    // history list.
    if (created_) Destroy();
    ReleaseBitmaps();
}

int CClientHistoryLed::Create(CDialog* dialog, CResData* resources, Bitmap* background) {
    if (created_) return 1;
    dialog_ = dialog;
    if (!resources) return Logger().Error("CClientHistoryLed::Create: No resource data.");
    // A failed read returns from inside the chunk it had entered, without the matching exit calls,
    // so the reader is sent back with MainChunk before giving up.
    if (!GetData(resources)) {
        resources->MainChunk();
        return 0;
    }
    // Has to follow GetData, which supplies both counts. The base version clears only its own
    // list, so the arrays just read stay intact.
    if (!CHistoryLed::Create(numHistory_, numSymbols_))
        return Logger().Error("CClientHistoryLed::Create: No memory for %lu places.", numHistory_);
    if (!LoadBitmaps(resources) || !InitStatic(background)) return 0;
    created_ = true;
    return 1;
}

// ---- the resource data ----

int CClientHistoryLed::GetData(CResData* resources) {
    CResData& data = *resources;
    if (!data.EnterDataChunk()) return Logger().Error("CClientHistoryLed::GetData: Could not enter datachunk.");
    if (!data.FindSubChunk(kChunk)) return Logger().Error(kFindChunk, kChunk);
    if (!data.EnterChunk()) return Logger().Error(kEnterChunk, kChunk);
    // The order matters: the plain items give the counts, CreateArrays sizes the vectors from
    // them, and ReadSubChunks fills exactly that many elements.
    if (!ReadPlainItems(data) || !CreateArrays() || !ReadSubChunks(data)) return 0;
    data.ExitChunk();
    data.ExitDataChunk();
    return 1;
}

int CClientHistoryLed::ReadPlainItems(CResData& data) {
    unsigned long layout = 0;
    if (!data.FindItem("Layout")) return Logger().Error(kFindItem, "Layout");
    if (!data.GetULong(0, &layout)) return Logger().Error(kGetItem, "Layout");
    // Any value other than 1 falls back to 0, the vertical layout.
    layout_ = layout == 1 ? 1 : 0;

    if (!data.FindItem("SymbolsBitmap")) return Logger().Error(kFindItem, "SymbolsBitmap");
    const char* name = data.GetString(0);
    if (!name) return Logger().Error(kGetItem, "SymbolsBitmap");
    symbolsBitmapName_ = name;

    struct Count {
        const char* name;
        unsigned long* value;
        bool capped;
    };
    // The canvas id is a control id and not a size, so it alone has no upper limit.
    const Count counts[] = {{"CanvasId", &canvasId_, false},
                            {"NumHistory", &numHistory_, true},
                            {"NumSymbolPositions", &numSymbolPositions_, true},
                            {"NumSymbols", &numSymbols_, true},
                            {"NumPlayerPositions", &numPlayerPositions_, true}};
    for (const Count& count : counts) {
        if (!data.FindItem(count.name)) return Logger().Error(kFindItem, count.name);
        if (!data.GetULong(0, count.value)) return Logger().Error(kGetItem, count.name);
        if (count.capped && *count.value > kMaxCount) {
            return Logger().Error("CClientHistoryLed::GetData: %s %lu is above %lu.", count.name, *count.value,
                                  kMaxCount);
        }
    }
    // Both factors are at most 4096 here, so the product is at most 16777216 and cannot wrap even
    // a 32-bit unsigned long. 4096 symbols of 16 places give exactly 65536 and pass; 17 places
    // give 69632 and fail.
    if (numSymbols_ * numSymbolPositions_ > kMaxPictures) {
        return Logger().Error("CClientHistoryLed::GetData: %lu symbols of %lu places are above %lu pictures.",
                              numSymbols_, numSymbolPositions_, kMaxPictures);
    }
    return 1;
}

int CClientHistoryLed::CreateArrays() {
    symbolPictures_.assign(numSymbols_ * numSymbolPositions_, Point());
    symbolSizes_.assign(numSymbols_, Size());
    playerPositions_.assign(numPlayerPositions_, Point());
    return 1;
}

int CClientHistoryLed::ReadSubChunks(CResData& data) {
    if (!data.FindItem(kSymbolSpaces)) return Logger().Error(kFindChunk, kSymbolSpaces);
    if (!data.GetLong(0, &symbolSpaces_.x) || !data.GetLong(1, &symbolSpaces_.y))
        return Logger().Error(kGetItem, kSymbolSpaces);

    std::vector<long> values;
    // Each symbol has one item holding the x and y of all its places, and the pairs are stored
    // symbol after symbol. With 2 places per symbol, symbol 1 at place 0 is picture 2, taken from
    // values 4 and 5; Show computes the same index.
    if (!ReadLongs(data, kSymbolPositions, numSymbols_, 2 * numSymbolPositions_, values)) return 0;
    for (size_t i = 0; i < symbolPictures_.size(); ++i) symbolPictures_[i] = Point{values[2 * i], values[2 * i + 1]};
    if (!ReadLongs(data, kSymbolSizes, numSymbols_, 2, values)) return 0;
    // Size declares height before width, so the first number of an item is the height: 20, 30
    // means 20 high and 30 wide. Reordering the members would swap the two without an error.
    for (size_t i = 0; i < symbolSizes_.size(); ++i) symbolSizes_[i] = Size{values[2 * i], values[2 * i + 1]};
    if (!ReadLongs(data, kPlayerPositions, numPlayerPositions_, 2, values)) return 0;
    for (size_t i = 0; i < playerPositions_.size(); ++i) playerPositions_[i] = Point{values[2 * i], values[2 * i + 1]};
    return 1;
}

int CClientHistoryLed::ReadLongs(CResData& data, const char* name, unsigned long count, unsigned long values,
                                 std::vector<long>& out) {
    // Starts from zeros and replaces what the previous sub-chunk left in the shared vector.
    out.assign(count * values, 0);
    if (!data.FindSubChunk(name)) return Logger().Error(kFindChunk, name);
    if (!data.EnterChunk()) return Logger().Error(kEnterChunk, name);
    // Comments do not count as items, so item n is the nth real entry. Too few items or values
    // fail the whole read, while items beyond count are ignored. With a count of 0 nothing is
    // read, but the sub-chunk must still exist.
    long more = data.FirstItem();
    for (unsigned long item = 0; item < count; ++item) {
        while (more && data.IsComment()) more = data.NextItem(0);
        if (!more) return Logger().Error(kGetItem, name);
        for (unsigned long v = 0; v < values; ++v) {
            if (!data.GetLong(static_cast<long>(v), &out[item * values + v])) return Logger().Error(kGetItem, name);
        }
        more = data.NextItem(0);
    }
    // Leaves the sub-chunk so that the next one is looked up from the parent again.
    data.ExitChunk();
    return 1;
}

int CClientHistoryLed::LoadBitmaps(CResData* resources) {
    // The board only drops this pointer in Destroy and does not destroy the bitmap, unlike the two
    // it creates itself.
    symbolsBitmap_ = resources->GetBm(symbolsBitmapName_.c_str(), nullptr, nullptr);
    if (!symbolsBitmap_) return Logger().Error("Couldn't get symbols bitmap: %s", symbolsBitmapName_.c_str());
    return 1;
}

int CClientHistoryLed::InitStatic(Bitmap* background) {
    CControlBase* control = dialog_ ? dialog_->GetCtrl(static_cast<long>(canvasId_)) : nullptr;
    // The cast gives null both for a missing control and for one that is not a canvas, so one
    // check covers both.
    canvas_ = dynamic_cast<Canvas*>(control);
    if (!canvas_) return Logger().Error("CClientHistoryLed::InitStatic: No canvas control %lu.", canvasId_);
    long x = 0, y = 0, w = 0, h = 0;
    canvas_->GetPos(x, y);
    canvas_->GetSize(w, h);
    ReleaseBitmaps();
    BitmapManager& bitmaps = BitmapManager::Instance();
    canvasBitmap_ = bitmaps.Create(static_cast<int>(w), static_cast<int>(h));
    cleanBackground_ = bitmaps.Create(static_cast<int>(w), static_cast<int>(h));
    // The board keeps both bitmaps or neither; a single one that was created is released here.
    if (!canvasBitmap_ || !cleanBackground_) {
        ReleaseBitmaps();
        return Logger().Error("CClientHistoryLed::InitStatic: Could not create bitmaps of %ld x %ld.", w, h);
    }
    // Both start with the same piece of background, taken at the canvas's position in the dialog.
    // Results are drawn only on the first.
    TakeBackground(background, canvasBitmap_, x, y, false);
    TakeBackground(background, cleanBackground_, x, y, false);
    canvas_->SetBitmap(canvasBitmap_);
    return 1;
}

void CClientHistoryLed::ReleaseBitmaps() {
    // The canvas must not keep showing a bitmap that is gone.
    if (canvas_ && dialog_ && dialog_->GetCtrl(static_cast<long>(canvasId_)) == canvas_ &&
        canvas_->GetBitmap() == canvasBitmap_) {
        canvas_->SetBitmap(nullptr);
    }
    // Runs after the canvas has let go of the bitmap. The check above compares canvas_ with the
    // control the dialog returns now before calling it, and leaves a bitmap set by someone else in
    // place.
    BitmapManager& bitmaps = BitmapManager::Instance();
    if (canvasBitmap_) bitmaps.Destroy(canvasBitmap_);
    if (cleanBackground_) bitmaps.Destroy(cleanBackground_);
}

void CClientHistoryLed::Destroy() {
    // Comes first because it needs canvas_ to detach the bitmap, and canvas_ is cleared below.
    ReleaseBitmaps();
    symbolPictures_.clear();
    symbolSizes_.clear();
    playerPositions_.clear();
    // With the counts at 0, SetShowPosition refuses every position until Create has run again.
    numSymbolPositions_ = numPlayerPositions_ = numHistory_ = numSymbols_ = 0;
    canvas_ = nullptr;
    symbolsBitmap_ = nullptr;
    created_ = false;
    CHistoryLed::Destroy();
}

// ---- the server's history ----

int CClientHistoryLed::ProcessIncomingData(CCommNode* node) {
    if (!node) return 0;
    CNDRX& in = node->recvNDRX;
    in.MainChunk();
    in.FirstItem();
    // A message without the array is no error and leaves the history as it was.
    if (!in.FindItem("WinHistoryArray")) return 1;
    // The list exists only after Create, so an array arriving earlier is reported as a failure.
    // Values are stored unchecked, and Show skips those that name no symbol.
    if (!GetArray() || !in.GetULongArray(0, GetArray(), static_cast<long>(GetLength())))
        return Logger().Error("CClientHistoryLed::ProcessIncomingData: Failed to get 'WINHISTORYARRAY' item.");
    return 1;
}

long CClientHistoryLed::GetHistorySize() {
    const unsigned long* history = GetHistory();
    if (!history) return 0;
    // The base class fills unused places with the last symbol. With 5 symbols the marker is 4, so
    // a history of 2, 0, 4, 4 has size 2.
    const unsigned long empty = GetNumSymbols() - 1;
    unsigned long size = 0;
    while (size < GetLength() && history[size] != empty) ++size;
    return static_cast<long>(size);
}

// ---- drawing ----

void CClientHistoryLed::ShowHistory() {
    // Wipes the earlier pictures first; without this, places that now draw nothing would keep the
    // old ones.
    Clear();
    if (GetHistory() && GetLength() > 0) {
        msgcoord::Message last("HistoryLed.LastNumber");
        // The first entry is sent as it stands, so an empty history publishes the marker for no
        // result.
        last.AddArgument(GetHistory()[0]);
        msgcoord::Coordinator::Instance().SendAsync(last);
    }
    if (layout_ == 1)
        ShowHorizontal();
    else
        ShowVertical();
    Invalidate();
}

void CClientHistoryLed::ShowVertical() { Show(true); }

void CClientHistoryLed::ShowHorizontal() { Show(false); }

void CClientHistoryLed::Show(bool across) {
    const unsigned long* history = GetHistory();
    if (!history || !canvasBitmap_ || !symbolsBitmap_) return;
    Render& render = Render::Instance();
    for (unsigned long i = 0; i < GetLength(); ++i) {
        // Places without a result hold numSymbols_ - 1, which passes the check below and is drawn
        // like any symbol; pictures with x = -1 keep such places empty.
        const unsigned long symbol = history[i];
        // The server's entries are not trusted to name a symbol.
        if (symbol >= numSymbols_) continue;
        const Size& size = symbolSizes_[symbol];
        // The step comes from the entry's own symbol, so an even grid needs symbols of equal size.
        // For a symbol 20 wide and 10 high with spaces 5 and 2, the steps are 25 and 12: entry 3
        // at place 1 lands at (25, 36) when across, otherwise at (75, 12).
        const int64_t stepX = static_cast<int64_t>(size.width) + symbolSpaces_.x;
        const int64_t stepY = static_cast<int64_t>(size.height) + symbolSpaces_.y;
        for (unsigned long j = 0; j < numSymbolPositions_; ++j) {
            const Point& picture = symbolPictures_[symbol * numSymbolPositions_ + j];
            if (picture.x == -1) continue;
            const int64_t x = across ? stepX * static_cast<int64_t>(j) : stepX * static_cast<int64_t>(i);
            const int64_t y = across ? stepY * static_cast<int64_t>(i) : stepY * static_cast<int64_t>(j);
            // Blit takes ints, so a picture whose numbers do not fit is left out instead of being
            // drawn at a cut-off position.
            if (!FitsInt(x) || !FitsInt(y) || !FitsInt(picture.x) || !FitsInt(picture.y) || !FitsInt(size.width) ||
                !FitsInt(size.height))
                continue;
            render.Blit(symbolsBitmap_, canvasBitmap_, static_cast<int>(x), static_cast<int>(y),
                        static_cast<int>(picture.x), static_cast<int>(picture.y), static_cast<int>(size.width),
                        static_cast<int>(size.height), 255);
        }
    }
}

void CClientHistoryLed::Clear() {
    // Both bitmaps have the canvas's size, so one copy at the origin wipes everything.
    if (canvasBitmap_ && cleanBackground_) Render::Instance().Copy(cleanBackground_, canvasBitmap_, 0, 0);
}

void CClientHistoryLed::Invalidate() {
    if (canvas_) canvas_->Invalidate();
}

int CClientHistoryLed::SetShowPosition(unsigned long position, Bitmap* background) {
    if (position >= numPlayerPositions_ || !canvas_ || !cleanBackground_) return 0;
    const Point& place = playerPositions_[position];
    canvas_->SetPos(place.x, place.y);
    // Renews the clean copy first, because Clear takes its pixels from there. Afterwards the
    // results are gone from the canvas bitmap until ShowHistory draws them again.
    TakeBackground(background, cleanBackground_, place.x, place.y, true);
    Clear();
    return 1;
}
