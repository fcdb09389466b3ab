// The "Animations" chunk: frame lists cut from image sheets.
#include <cstdint>
#include <cstring>

#include "basekit/foundation/formats/xstring.h"
#include "basekit/resources/resdata.h"
#include "basekit/resources/resdatadetail.h"
#include "basekit/render/animation.h"
#include "basekit/render/bitmapmanager.h"

using resdata::Logger;

namespace {

// Frame counts and sheet sizes from the file are bounded.
constexpr long kMaxFrames = 4096;

// Tests a product while it is still 64 bits wide, so that the later cast to int cannot cut it. A
// sheet of 70000 frames per row, each 70000 wide, gives 4,900,000,000 and is refused.
bool FitsInt(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

} // namespace

long CResData::LoadAnimations() {
    // A resource file without this chunk is not an error: the result is 1, the same as after a
    // full load.
    if (!FindRootChunk("Animations") || !EnterChunk()) return 1;
    BitmapManager& manager = BitmapManager::Instance();
    for (long more = FirstItem(); more; more = NextItem(0)) {
        if (IsComment()) continue;
        const char* name = GetKeyword();
        if (!name) return Logger().Error("defName is invalid");
        if (std::strlen(name) > kMaxDefineName) return Logger().Error("Bitmap define name to big : \"%s\"", name);
        const char* file = GetString(0);
        if (!file) return Logger().Error("fname is invalid");
        long v[7];
        bool read = true;
        // Value 0 is the file name, so the numbers start at value 1. After the first failed
        // GetLong the && keeps the remaining ones from being read.
        for (long i = 0; i < 7; ++i) read = read && GetLong(i + 1, &v[i]);
        const long delay = v[0], x = v[1], y = v[2], w = v[3], h = v[4], count = v[5], perRow = v[6];
        // Rounds up so that a partly filled last row counts. With 10 frames, 4 per row and 64 × 32
        // pixels each, rows is (10 + 3) / 4 = 3 and the sheet is 256 × 96. A perRow of 0 must not
        // reach the division; the check below then rejects it.
        const int64_t rows = read && perRow != 0 ? (count + perRow - 1) / perRow : 0;
        const int64_t sheetWidth = static_cast<int64_t>(perRow) * w;
        const int64_t sheetHeight = rows * h;
        if (!read || perRow == 0 || count < 0 || count > kMaxFrames || !FitsInt(sheetWidth) || !FitsInt(sheetHeight)) {
            return Logger().Error(
                "Failed to read in the frame delay,x,y,w,h,col,row,transFlag data fields for animation \"%s\"", name);
        }
        Bitmap* image = manager.LoadShared(file);
        if (!image) return Logger().Error("Failed to load temporary bitmap for anim\n");
        // The temporary clip spans the whole grid of frames, starting at (x, y) in the image; the
        // list is then cut from it.
        BitmapClip* sheet = manager.CreateClip(
            image, render::Rectangle<int>(static_cast<int>(x), static_cast<int>(y), static_cast<int>(sheetWidth),
                                          static_cast<int>(sheetHeight)));
        if (!sheet) {
            manager.Destroy(image);
            return Logger().Error("Failed to load create bitmapclip for anim\n");
        }
        CLList* frames = CreateClipListFromBitmap(sheet, static_cast<int>(w), static_cast<int>(h),
                                                  static_cast<int>(count), static_cast<int>(perRow), 0);
        // The frames hold their own references.
        manager.DestroyClip(sheet);
        manager.Destroy(image);
        // Tested only after the sheet and the image were given back, so a failed cut leaves
        // neither of them behind.
        if (!frames) return Logger().Error("Failed to create the \"%s\" animation", name);
        auto record = std::make_unique<AnimationRecord>();
        record->name = name;
        record->animation.frames = frames;
        record->animation.delay = delay;
        // Each record is allocated on its own, so a pointer handed out by GetAnim stays good when
        // the container grows.
        owned_->animations.push_back(std::move(record));
    }
    ExitChunk();
    return 1;
}

// Searches in load order and returns the first match; LoadAnimations does not refuse a repeated
// name, so a later animation of the same name is never found. The result points into a record held
// by owned_ and must not be deleted by the caller.
TCntrlAnim* CResData::GetAnim(long valueIndex) {
    const char* name = GetString(valueIndex);
    if (!name) return nullptr;
    for (const auto& record : owned_->animations) {
        if (!xStricmp(record->name.c_str(), name)) return &record->animation;
    }
    Logger().Error("Unable to find the \"%s\" anim in the res file", name);
    return nullptr;
}

// The list is deleted last because it is the only way to reach the clips, which have to go back
// through the manager one by one. A record without a list has nothing to release.
CResData::AnimationRecord::~AnimationRecord() {
    if (!animation.frames) return;
    BitmapManager& manager = BitmapManager::Instance();
    for (animation.frames->First(); animation.frames->Exists(); animation.frames->Next()) {
        BitmapClip* clip = static_cast<BitmapClip*>(animation.frames->Get());
        manager.DestroyClip(clip);
    }
    delete animation.frames;
}
