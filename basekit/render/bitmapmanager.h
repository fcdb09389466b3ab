#pragma once
// BitmapManager: the one place where bitmaps and clips are made and freed.
// Image files load from the disk, their language variant, the open packed
// archives or the program's scrambled form; LoadShared keeps them in a
// cache by exact name, counted by reference.
#include <map>
#include <string>

#include "basekit/render/bitmap.h"
#include "basekit/export.h"

class BASEKIT_API BitmapManager {
public:
    static BitmapManager& Instance();
    BitmapManager(const BitmapManager&) = delete;
    BitmapManager& operator=(const BitmapManager&) = delete;
    virtual ~BitmapManager();

    // The cached bitmap with one more reference; NULL on failure.
    Bitmap* LoadShared(const std::string& fileName);
    // A new bitmap of the caller; NULL on failure.
    Bitmap* Load(const std::string& fileName, bool logNotFound);
    // A cleared bitmap; NULL for a negative size or one whose bytes do not
    // fit an int.
    Bitmap* Create(int width, int height);
    Bitmap* Create(const BitmapClip* clip);
    Bitmap* Create(const Bitmap* other);
    // Gives back one reference of a cached bitmap (deleting it at the
    // last), or deletes any other bitmap; the pointer becomes NULL.
    bool Destroy(Bitmap*& bitmap);

    // A width or height of −1 reaches the edge; an origin outside the
    // bitmap gives the empty clip (0, 0, 0, 0). Cached sources count one
    // more reference.
    BitmapClip* CreateClip(const Bitmap* bitmap, const render::Rectangle<int>& r);
    BitmapClip* CreateClip(const Bitmap* bitmap);
    // Needs a cached source and an origin inside the clip; else NULL.
    BitmapClip* CreateClip(const BitmapClip* clip, const render::Rectangle<int>& r);
    BitmapClip* CreateClip(const BitmapClip* clip);
    bool DestroyClip(BitmapClip*& clip);
    // A clip of a cached source again (one more reference); NULL otherwise.
    virtual BitmapClip* CloneClip(const BitmapClip& clip);

    // Reports and forgets every cached bitmap. They stay counted, so the
    // Destroy and DestroyClip calls still to come free each once.
    void Exit();

    bool IsCached(const Bitmap* bitmap) const;

private:
    BitmapManager() = default;
    CachedBitmap* LoadInternal(const std::string& fileName, bool logNotFound);
    CachedBitmap* FindCached(const Bitmap* bitmap) const;
    void Release(CachedBitmap* bitmap);

    std::map<std::string, CachedBitmap*> m_cache;
    // Counted bitmaps that Exit took out of the cache.
    std::map<const Bitmap*, CachedBitmap*> m_leftAtExit;
};

// The source turned clockwise by degrees, bilinear, grown to hold the whole
// picture; NULL for a NULL or empty source. The caller destroys it.
BASEKIT_API Bitmap* RotateAndResizeBitmap(const Bitmap* source, int degrees);
// The clip in grey ((red + green + blue) / 3) with its alpha, into target.
BASEKIT_API void ConvertBitmapToGreyScale(const BitmapClip* source, Bitmap* target);
