/*
 * Builds cursors from resource chunks and keeps them in one map by name, together with the bitmap
 * clones they draw. LoadCursors walks the current chunk and passes each cursor block to the loader
 * for its type, which enters the block, reads its items, leaves it again and hands the result to
 * AddCursorResource. Cursors only borrow their clips, so the map entry owns both and has to
 * release them together. The system cursors take the same path into the map, without clips.
 */
#include "basekit/device/cursormanager.h"

#include <cstring>

#include "basekit/foundation/formats/xstring.h"
#include "basekit/resources/resdata.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/templatemanager.h"

namespace {

// Moves onto the first item of the current chunk with that keyword.
bool Find(CResData& resources, const char* keyword) {
    // Going back to the first item makes each search independent of the one before, so a block may
    // list its items in any order.
    return resources.FirstItem() && resources.FindItem(keyword);
}

// Two longs of the item keyword; 0 and 0 when it is missing.
void ReadPair(CResData& resources, const char* keyword, long& a, long& b) {
    a = 0;
    b = 0;
    if (!Find(resources, keyword)) return;
    resources.GetLong(0, &a);
    resources.GetLong(1, &b);
}

// A boolean item; fallback when it is missing.
bool ReadBool(CResData& resources, const char* keyword, bool fallback) {
    bool value = fallback;
    if (Find(resources, keyword)) resources.GetBool(0, &value);
    return value;
}

// A clone of the named bitmap of value 0, owned by the caller; NULL when
// there is none.
BitmapClip* CloneBitmap(CResData& resources) {
    const BitmapClip* clip = resources.GetBitmap(0, nullptr, nullptr);
    return clip ? BitmapManager::Instance().CloneClip(*clip) : nullptr;
}

} // namespace

bool CursorManager::NoCase::operator()(const std::string& a, const std::string& b) const {
    // Two names are the same key when neither sorts before the other, so "Hand" finds "hand".
    // Lookup and insertion both depend on this order.
    return xStricmp(a.c_str(), b.c_str()) < 0;
}

CursorManager& CursorManager::Instance() {
    static CursorManager manager;
    return manager;
}

// The managers of the clips are made first, so that they are still there
// when this one gives the clips back at exit.
CursorManager::CursorManager() {
    BitmapManager::Instance();
    TemplateManager::Instance();
    using platform::MakeIntResourceW;
    // These are added before a resource file can be read through this object, so a file that
    // defines "arrow" or "Wait" cannot replace them.
    AddStandardCursor("arrow", new WindowsCursor(MakeIntResourceW(platform::IDC_ARROW)));
    AddStandardCursor("wait", new WindowsCursor(MakeIntResourceW(platform::IDC_WAIT)));
    AddStandardCursor("ibeam", new WindowsCursor(MakeIntResourceW(platform::IDC_IBEAM)));
    AddStandardCursor("sizeall", new WindowsCursor(MakeIntResourceW(platform::IDC_SIZEALL)));
    AddStandardCursor("hand", new WindowsCursor(MakeIntResourceW(platform::IDC_HAND)));
}

CursorManager::~CursorManager() { DestroyCursors(); }

Cursor* CursorManager::GetCursor(const std::string& name) const {
    auto found = m_cursors.find(name);
    return found == m_cursors.end() ? nullptr : found->second.cursor.get();
}

void CursorManager::DestroyCursors() {
    // Clearing the map alone would not give the clips back, as it holds them as plain pointers.
    // Pointers from GetCursor are invalid after this, and the system cursors are gone too, since
    // only the constructor adds them. A second call finds an empty map and does nothing.
    for (auto& entry : m_cursors) FreeCursorResource(entry.second);
    m_cursors.clear();
}

// Takes the contents of resource, which the caller must not use afterwards. False means that the
// name was taken and the earlier cursor stays.
bool CursorManager::AddCursorResource(const std::string& name, CursorResource& resource) {
    if (!m_cursors.emplace(name, std::move(resource)).second) {
        FreeCursorResource(resource);
        return false;
    }
    return true;
}

bool CursorManager::AddStandardCursor(const std::string& name, Cursor* cursor) {
    CursorResource resource;
    resource.cursor.reset(cursor);
    return AddCursorResource(name, resource);
}

void CursorManager::FreeCursorResource(CursorResource& resource) {
    // The cursor goes first because it points to the clips. Emptying both members makes a repeated
    // call harmless.
    resource.cursor.reset();
    for (BitmapClip*& clip : resource.clips) BitmapManager::Instance().DestroyClip(clip);
    resource.clips.clear();
}

bool CursorManager::LoadCursors(CResData& resources) {
    for (long more = resources.FirstItem(); more; more = resources.NextItem(0)) {
        if (resources.IsComment()) continue;
        const char* keyword = resources.GetKeyword();
        const char* type = resources.GetString(0);
        const char* name = resources.GetString(1);
        // A cursor is a block opened by "{" with its type as value 0 and its name as value 1;
        // other items are passed over.
        if (!keyword || std::strcmp(keyword, "{") != 0 || !type || !name) continue;
        // A cursor's reads move inside its chunk only: the walk goes on
        // from this item.
        if (!xStricmp(type, "imagecursor")) {
            // The name is copied into a std::string for the call, before the loader moves through
            // the resource. The result is ignored, so one bad cursor does not stop the others.
            LoadImageCursor(resources, name);
        } else if (!xStricmp(type, "animatedcursor")) {
            LoadAnimatedCursor(resources, name);
        }
    }
    return true;
}

bool CursorManager::LoadImageCursor(CResData& resources, const std::string& name) {
    if (!resources.EnterChunk()) return false;
    BitmapClip* clip = Find(resources, "Image") ? CloneBitmap(resources) : nullptr;
    if (!clip) {
        // Once the block is entered, each way out has to leave it, or the walk in LoadCursors
        // would go on at the wrong level.
        resources.ExitChunk();
        return false;
    }
    long hotX = 0;
    long hotY = 0;
    ReadPair(resources, "HotSpot", hotX, hotY);
    const bool alwaysRedraw = ReadBool(resources, "AlwaysRedraw", false);
    resources.ExitChunk();
    CursorResource resource;
    resource.cursor = std::make_unique<ImageCursor>(clip, static_cast<int>(hotX), static_cast<int>(hotY),
                                                    alwaysRedraw ? 1 : 0);
    resource.clips.push_back(clip);
    return AddCursorResource(name, resource);
}

bool CursorManager::LoadAnimatedCursor(CResData& resources, const std::string& name) {
    if (!resources.EnterChunk()) return false;
    CursorResource resource;
    std::vector<render::Animation::Frame> frames;
    if (resources.FirstItem() && resources.FindSubChunk("animation") && resources.EnterChunk()) {
        for (long more = resources.FirstItem(); more; more = resources.NextItem(0)) {
            const char* keyword = resources.GetKeyword();
            if (resources.IsComment() || !keyword || xStricmp(keyword, "frame") != 0) continue;
            // A frame needs a bitmap and a duration; one that lacks either value, or whose bitmap
            // is not found, is dropped and the others still play.
            if (resources.GetNumStrings() < 2) continue;
            BitmapClip* clip = CloneBitmap(resources);
            if (!clip) continue;
            long duration = 0;
            resources.GetLong(1, &duration);
            resource.clips.push_back(clip);
            frames.emplace_back(clip, static_cast<int>(duration));
        }
        resources.ExitChunk();
    }
    long width = 0;
    long height = 0;
    ReadPair(resources, "Size", width, height);
    const bool loop = ReadBool(resources, "Loop", true);
    long hotX = 0;
    long hotY = 0;
    ReadPair(resources, "HotSpot", hotX, hotY);
    resources.ExitChunk();
    // Without a frame, or with a size such as 32 by 0, no cursor is made. The clips cloned so far
    // have no owner in the map yet and must be given back here.
    if (frames.empty() || width == 0 || height == 0) {
        FreeCursorResource(resource);
        return false;
    }
    render::Animation animation;
    animation.Create(frames, static_cast<int>(width), static_cast<int>(height));
    // The cursor keeps its own Animation object, so the local one may end with this call.
    resource.cursor = std::make_unique<AnimatedCursor>(animation, static_cast<int>(hotX), static_cast<int>(hotY), loop);
    return AddCursorResource(name, resource);
}
