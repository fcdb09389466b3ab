// The "Bitmaps" chunk: named clips of image files and of image sheets.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "basekit/foundation/formats/xstring.h"
#include "basekit/resources/resdata.h"
#include "basekit/resources/resdatadetail.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/compositebitmapclip.h"
#include "basekit/render/templatemanager.h"

using resdata::Logger;

namespace {

constexpr size_t kMaxFileName = 259;

// Makes the keys of the bitmap map and the template names independent of case; storing and looking
// up must both go through it. The characters are taken as unsigned char because tolower is
// undefined for negative values other than EOF.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A width or height of -1 reaches the image's right or bottom edge.
render::Rectangle<int> Resolve(const Bitmap* image, long x, long y, long w, long h) {
    // For an image 256 wide and x = 100, a w of -1 becomes 156. Only -1 is special; other values
    // pass through unchanged.
    if (w == -1) w = image->GetWidth() - x;
    if (h == -1) h = image->GetHeight() - y;
    return render::Rectangle<int>(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h));
}

} // namespace

// Clips go before the images they were cut from. The map entries hold plain clip pointers, so each
// clip must be destroyed before the map is cleared. Animation records release their own frames in
// their destructor.
CResData::Owned::~Owned() {
    BitmapManager& manager = BitmapManager::Instance();
    for (BitmapClip*& clip : createdClips) manager.DestroyClip(clip);
    for (auto& entry : bitmaps) manager.DestroyClip(entry.second->clip);
    bitmaps.clear();
    for (Bitmap*& image : loadedBitmaps) manager.Destroy(image);
    animations.clear();
    CloseArchives();
}

// Reads two kinds of items. A plain one is a name followed by a file and a rectangle. One whose
// keyword is "{" opens a block, which is either a composite template or a sheet whose inner items
// each name a rectangle. The first failure ends the load, and what was stored before it stays in
// owned_.
long CResData::LoadBitmaps() {
    if (!FindRootChunk("Bitmaps") || !EnterChunk()) return 1;
    for (long more = FirstItem(); more; more = NextItem(0)) {
        if (IsComment()) continue;
        const char* keyword = GetKeyword();
        if (!keyword) return Logger().Error("defName is invalid");
        if (std::strcmp(keyword, "{") != 0) {
            if (std::strlen(keyword) > kMaxDefineName) {
                return Logger().Error("Bitmap define name to big : \"%s\"", keyword);
            }
            const char* file = GetString(0);
            if (!file) return Logger().Error("fname is invalid");
            if (std::strlen(file) > kMaxFileName) return Logger().Error("Bitmap filename to big : \"%s\"", file);
            TBitmapRes entry{Lower(keyword), file};
            if (!LoadBitmapW(&entry, keyword, file)) return 0;
            continue;
        }
        const char* file = GetString(0);
        // The first string after the brace decides the kind of block: "template" goes to the
        // template reader, anything else is taken as the sheet's file name.
        if (file && !xStricmp(file, "template")) {
            if (!LoadCompositeBitmapTemplate()) return Logger().Error("CResData::LoadBitmaps: Failed to load template.");
            continue;
        }
        if (!file) return Logger().Error("fname is invalid");
        if (std::strlen(file) > kMaxFileName) return Logger().Error("Bitmap filename to big : \"%s\"", file);
        Bitmap* sheet = BitmapManager::Instance().LoadShared(file);
        if (!sheet) return Logger().Error("Couldn't load bitmap");
        // Added without the search that LoadBitmapW makes, so a sheet named by two blocks is
        // listed twice, and the destructor gives it back once for each entry.
        owned_->loadedBitmaps.push_back(sheet);
        const std::string sheetName = file;
        // A block that cannot be entered is skipped without an error; its sheet stays loaded until
        // the destructor runs.
        if (!EnterChunk()) continue;
        for (long inner = FirstItem(); inner; inner = NextItem(0)) {
            if (IsComment()) continue;
            const char* name = GetKeyword();
            if (!name) return Logger().Error("defName is invalid");
            if (std::strlen(name) > kMaxDefineName) return Logger().Error("Bitmap define name to big : \"%s\"", name);
            TBitmapRes entry{Lower(name), sheetName};
            long x = 0;
            long y = 0;
            // The position in the sheet is kept in the entry, and GetBm hands it out. Copybitmap
            // reads the same two values again as the clip's origin and reports the error if they
            // are missing.
            if (GetLong(0, &x) && GetLong(1, &y)) {
                entry.x = x;
                entry.y = y;
            }
            if (!Copybitmap(&entry, sheet)) return 0;
        }
        ExitChunk();
    }
    ExitChunk();
    return 1;
}

// Value 0 is the file name here, so the rectangle is in values 1 to 4. In Copybitmap the block has
// already named the file and the rectangle starts at value 0.
long CResData::LoadBitmapW(TBitmapRes* entry, const char* defineName, const char* file) {
    long x = 0;
    long y = 0;
    long w = 0;
    long h = 0;
    if (!GetLong(1, &x) || !GetLong(2, &y) || !GetLong(3, &w) || !GetLong(4, &h)) {
        return Logger().Error("Failed to read in the x,y,w,h data fields for bitmap \"%s\"", defineName);
    }
    BitmapManager& manager = BitmapManager::Instance();
    Bitmap* image = manager.LoadShared(file);
    if (!image) return 0;
    // The list holds each image once, with one reference: a second one is
    // given back at once (the clip holds its own).
    std::vector<Bitmap*>& loaded = owned_->loadedBitmaps;
    // Keeps the address for the clip below, since image itself may be passed to Destroy. The
    // reference in the list keeps the bitmap alive.
    Bitmap* const held = image;
    if (std::find(loaded.begin(), loaded.end(), image) == loaded.end()) loaded.push_back(image);
    else manager.Destroy(image);
    entry->clip = manager.CreateClip(held, Resolve(held, x, y, w, h));
    if (!entry->clip) return 0;
    // emplace does not replace an existing entry, so the first definition of a name stays. The new
    // clip is then in no list and must be destroyed here; the 0 ends the whole load.
    if (!owned_->bitmaps.emplace(entry->name, std::make_unique<TBitmapRes>(*entry)).second) {
        manager.DestroyClip(entry->clip);
        return 0;
    }
    return 1;
}

// Cuts one named clip from a sheet that the caller has already loaded and listed, so no reference
// to the image is handled here.
long CResData::Copybitmap(TBitmapRes* entry, Bitmap* sheet) {
    long x = 0;
    long y = 0;
    long w = 0;
    long h = 0;
    if (!GetLong(0, &x) || !GetLong(1, &y) || !GetLong(2, &w) || !GetLong(3, &h)) {
        return Logger().Error("Failed to read in the x,y,w,h data fields for bitmap");
    }
    BitmapManager& manager = BitmapManager::Instance();
    entry->clip = manager.CreateClip(sheet, Resolve(sheet, x, y, w, h));
    if (!entry->clip) return 0;
    if (!owned_->bitmaps.emplace(entry->name, std::make_unique<TBitmapRes>(*entry)).second) {
        manager.DestroyClip(entry->clip);
        return Logger().Error("CResData::Copybitmap: Duplicate copy of defname(%s) in file(%s).", entry->name.c_str(),
                              fileName_.c_str());
    }
    return 1;
}

long CResData::LoadCompositeBitmapTemplate() {
    static const char* const kParts[CompositeTemplate::kPartCount] = {
        "TopLeft", "Top", "TopRight", "Left", "Center", "Right", "BottomLeft", "Bottom", "BottomRight"};
    // The three strings are the word "template", the template's name and the default image for its
    // parts.
    if (GetNumStrings() != 3) return Logger().Error("CResData::LoadBitmaps: Incorrect template identifier.");
    CompositeTemplate description;
    description.name = Lower(GetString(1));
    TemplateManager& templates = TemplateManager::Instance();
    if (templates.GetTemplate(description.name, description)) return 1;  // the first definition wins
    std::string image = GetString(2);
    if (!EnterChunk()) return Logger().Error("CResData::LoadBitmaps: Failed to enter template chunk.");
    // The mode is changed only for the part lookups and put back after the loop, also when a bad
    // part breaks out of it, so that the caller's walk over the items goes on in its own mode.
    const long restart = GetRestartMode();
    RestartMode(1);
    bool ok = true;
    for (int i = 0; i < CompositeTemplate::kPartCount; ++i) {
        // Parts are optional; one that is not found is left as the description had it.
        if (!FindItem(kParts[i])) continue;
        if (GetNumStrings() < 4) {
            Logger().Error("CResData::LoadBitmaps: Incorrect template element specification.");
            ok = false;
            break;
        }
        long v[4];
        for (int k = 0; k < 4; ++k) v[k] = std::atoi(GetString(k));
        // A fifth string changes the image for this part and for the following ones, in the order
        // of kParts and not of the file. If only "Top" names another image, "TopLeft" keeps the
        // default and "TopRight" to "BottomRight" use the new one.
        if (GetNumStrings() >= 5) image = GetString(4);
        description.SetPart(i, image, v[0], v[1], v[2], v[3]);
    }
    RestartMode(restart);
    ExitChunk();
    // After a bad part the template is not registered at all, not even with the parts read so far.
    return ok && templates.AddTemplate(description) ? 1 : 0;
}

// Templates are searched first, so a template hides a bitmap of the same name. x and y are written
// only when a bitmap is found; for a template or an unknown name they keep the caller's values.
const BitmapClip* CResData::GetBm(const char* name, long* x, long* y) {
    if (!name) return nullptr;
    const std::string key = Lower(name);
    CompositeTemplate description;
    if (TemplateManager::Instance().GetTemplate(key, description)) {
        // A new clip on every call, without bitmap until it is resized.
        auto clip = std::make_unique<CompositeBitmapClip>(description);
        // Listed before release, so the clip still has an owner if push_back throws. The list then
        // keeps it until the destructor, and the caller must not destroy it.
        owned_->createdClips.push_back(clip.get());
        return clip.release();
    }
    auto found = owned_->bitmaps.find(key);
    if (found == owned_->bitmaps.end()) {
        Logger().Error("Unable to find the \"%s\" bitmap in the res file", key.c_str());
        return nullptr;
    }
    if (x) *x = found->second->x;
    if (y) *y = found->second->y;
    return found->second->clip;
}

// A missing string gives nullptr without a log entry, whereas a name that is not found is logged
// by GetBm.
const BitmapClip* CResData::GetBitmap(long valueIndex, long* x, long* y) {
    const char* name = GetString(valueIndex);
    return name ? GetBm(name, x, y) : nullptr;
}
