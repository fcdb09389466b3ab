#pragma once
// What the modules of the resource database share inside the library: the
// log and the records that copies of a database share.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/logging/log.h"
#include "basekit/resources/resdata.h"
#include "basekit/export.h"

namespace resdata {

BASEKIT_API const zr::log::Log& Logger();

} // namespace resdata

class Bitmap;
class BitmapClip;

// One named bitmap: a clip of an image file or of an image sheet, with its
// position in the sheet (0, 0 for a file).
struct BASEKIT_API CResData::TBitmapRes {
    std::string name;  // lower-case
    std::string file;
    BitmapClip* clip = nullptr;
    long x = 0;
    long y = 0;
};

// One animation of the "Animations" chunk.
struct BASEKIT_API CResData::AnimationRecord {
    AnimationRecord() = default;
    AnimationRecord(const AnimationRecord&) = delete;
    AnimationRecord& operator=(const AnimationRecord&) = delete;
    ~AnimationRecord();

    std::string name;  // letter case kept
    TCntrlAnim animation;
};

// What a database loaded and releases: shared by its copies and released
// with the last of them, in this order: the clips made by GetBm, the named
// bitmaps, the loaded images, the animations, the archives.
struct BASEKIT_API CResData::Owned {
    Owned() = default;
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned();
    void CloseArchives();

    std::vector<BitmapClip*> createdClips;
    std::map<std::string, std::unique_ptr<TBitmapRes>> bitmaps;
    std::vector<Bitmap*> loadedBitmaps;
    std::vector<std::unique_ptr<AnimationRecord>> animations;
    // The archives this database opened, each closed once.
    std::vector<std::string> archives;
};
