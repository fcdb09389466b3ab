/*
 * Makes, shares and frees bitmaps and the clips that view them. A shared load is looked up by
 * name, while every release starts from a pointer, which FindCached turns back into its counted
 * bitmap or into nothing. That answer decides whether Destroy, DestroyClip and the clip makers
 * change a count or treat the bitmap as plainly owned. Files pass through one loader that finds
 * the bytes, unscrambles them if needed, decodes them and hands over a bitmap with count 0. After
 * Exit the still counted bitmaps are found through a second map, so late releases work as before.
 */
#include "basekit/render/bitmapmanager.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>

#include "basekit/resources/virtualfilemanager.h"
#include "basekit/resources/languagehandler.h"
#include "basekit/foundation/files/file.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/render/compositebitmapclip.h"
#include "basekit/render/templatemanager.h"
#include "platform/image.h"

namespace {

ZR_MODULE_LOG(Logger, "render.bitmapmanager")

// File data above this is not read.
constexpr unsigned long kMaxFileData = 64ul << 20;

// Only the text after the last dot counts, in lower case: "a.b.JPG" gives "jpg" and so IMAGE_JPG.
// A name without a dot gives an empty extension, which matches no entry and ends as IMAGE_UNKNOWN.
int FormatOf(const std::string& name) {
    size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char above 127 may have.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const struct {
        const char* ext;
        int format;
    } kFormats[] = {
        {"bmp", platform::IMAGE_BMP}, {"gif", platform::IMAGE_GIF}, {"jpg", platform::IMAGE_JPG},
        {"jpeg", platform::IMAGE_JPG}, {"png", platform::IMAGE_PNG}, {"ico", platform::IMAGE_ICO},
        {"tif", platform::IMAGE_TIF}, {"tiff", platform::IMAGE_TIF}, {"tga", platform::IMAGE_TGA},
        {"pcx", platform::IMAGE_PCX}, {"wbmp", platform::IMAGE_WBMP}, {"wmf", platform::IMAGE_WMF},
        {"emf", platform::IMAGE_WMF}, {"jp2", platform::IMAGE_JP2}, {"j2k", platform::IMAGE_JP2},
        {"jpc", platform::IMAGE_JPC}, {"j2c", platform::IMAGE_JPC}, {"pgx", platform::IMAGE_PGX},
        {"pnm", platform::IMAGE_PNM}, {"pgm", platform::IMAGE_PNM}, {"ppm", platform::IMAGE_PNM},
        {"ras", platform::IMAGE_RAS},
    };
    for (const auto& f : kFormats) {
        if (ext == f.ext) return f.format;
    }
    return platform::IMAGE_UNKNOWN;
}

// File data of either origin: archive data is freed as the archive layer
// allocated it (new[]), disk data likewise.
struct FileData {
    std::unique_ptr<unsigned char[]> bytes;
    unsigned long size = 0;
};

// The clip size when the origin is inside: −1 or too much reaches the edge.
int CutSize(int origin, int size, int limit) {
    if (size == -1 || static_cast<int64_t>(origin) + size > limit) return limit - origin;
    return size;
}

} // namespace

BitmapManager& BitmapManager::Instance() {
    static BitmapManager manager;
    return manager;
}

BitmapManager::~BitmapManager() = default;

// The cache is keyed by name, so finding a pointer means walking it. Only addresses are compared
// and the bitmap itself is not read. Bitmaps from Load or Create are in neither map and give NULL.
CachedBitmap* BitmapManager::FindCached(const Bitmap* bitmap) const {
    if (!bitmap) return nullptr;
    for (const auto& entry : m_cache) {
        if (entry.second == bitmap) return entry.second;
    }
    auto left = m_leftAtExit.find(bitmap);
    return left == m_leftAtExit.end() ? nullptr : left->second;
}

bool BitmapManager::IsCached(const Bitmap* bitmap) const { return FindCached(bitmap) != nullptr; }

// Expects a bitmap that FindCached returned. At the last reference the entry leaves both maps
// before the delete, so that no later lookup can hand out a freed bitmap.
void BitmapManager::Release(CachedBitmap* bitmap) {
    if (--bitmap->m_refCount > 0) return;
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it) {
        if (it->second == bitmap) {
            m_cache.erase(it);
            break;
        }
    }
    m_leftAtExit.erase(bitmap);
    delete bitmap;
}

// The key is the name as requested, not the language variant that was read, so two spellings of
// one path make two entries. A failed load leaves no entry, and the next call tries the file
// again.
Bitmap* BitmapManager::LoadShared(const std::string& fileName) {
    auto found = m_cache.find(fileName);
    if (found != m_cache.end()) {
        ++found->second->m_refCount;
        return found->second;
    }
    CachedBitmap* bitmap = LoadInternal(fileName, true);
    if (!bitmap) {
        Logger().Error("Failed to insert bitmap in cache(%s).", fileName.c_str());
        return nullptr;
    }
    bitmap->m_refCount = 1;
    m_cache.emplace(fileName, bitmap);
    return bitmap;
}

// The result has the cached type but never enters the cache: its count stays 0, FindCached does
// not know it, and Destroy deletes it at once.
Bitmap* BitmapManager::Load(const std::string& fileName, bool logNotFound) {
    return LoadInternal(fileName, logNotFound);
}

CachedBitmap* BitmapManager::LoadInternal(const std::string& fileName, bool logNotFound) {
    const char* requested = fileName.c_str();
    std::string name = LanguageHandler::Instance().GetLanguageFilename(fileName);
    FileData file;
    unsigned char* archived = nullptr;
    long archivedSize = 0;
    // A file on disk wins over the archives, which are asked only when the disk has none. If both
    // lack it, the disk branch runs, its Open fails, and that is where the missing file is
    // reported.
    if (!xFileExists(name.c_str()) && VirtualFileManager::Instance().GetFile(name, archived, archivedSize, false)) {
        file.bytes.reset(archived);
        file.size = static_cast<unsigned long>(archivedSize);
    } else {
        CFile disk;
        if (!disk.Open(name.c_str(), CFile::kRead)) {
            if (logNotFound) Logger().Error("Failed to load bitmap(%s): File not found.", requested);
            return nullptr;
        }
        unsigned long size = 0;
        if (!disk.GetSize(&size) || size > kMaxFileData) {
            Logger().Error("Failed read bitmap file data(%s).", requested);
            return nullptr;
        }
        // An empty file still gets one byte, so the pointer is valid while the size stays 0.
        file.bytes.reset(new (std::nothrow) unsigned char[size ? size : 1]);
        if (!file.bytes || (size > 0 && !disk.Read(file.bytes.get(), size))) {
            Logger().Error("Failed read bitmap file data(%s).", requested);
            return nullptr;
        }
        file.size = size;
        // Only disk data is checked for scrambling. It is decrypted in place, so the buffer keeps
        // its length and just the counted size shrinks by the marker.
        if (xIsCrypt(file.bytes.get(), file.size)) {
            xDecrypt(file.bytes.get(), file.size);
            file.size -= kScrambleMarkerLength;
        }
    }
    // Archive data has not met the limit until here. A negative archive size became a huge
    // unsigned value in the cast and is turned away by the same test.
    if (file.size > kMaxFileData) {
        Logger().Error("Failed read bitmap file data(%s).", requested);
        return nullptr;
    }

    // The format follows the requested name, not the language variant, so a variant must hold the
    // same kind of image. Because this comes after reading, a missing file is reported as not
    // found even if its extension is unknown.
    int format = FormatOf(fileName);
    if (format == platform::IMAGE_UNKNOWN) {
        Logger().Error("Unsupported bitmap format of file(%s).", requested);
        return nullptr;
    }
    // PNG and JPEG rows go straight into the bitmap; other formats come
    // back in the image and are copied.
    auto drop = [](CachedBitmap* b) { delete b; };  // the destructor is ours alone
    std::unique_ptr<CachedBitmap, decltype(drop)> bitmap(new (std::nothrow) CachedBitmap, drop);
    if (!bitmap) return nullptr;
    bool filled = false;
    platform::Image image;
    // Gives the decoder the bitmap's own memory once the size is known, or NULL when Realloc's
    // limits refuse that size. The flag records that the pixels are already in place, so the copy
    // further down is skipped.
    image.into = [&](int width, int height) -> uint8_t* {
        if (!bitmap->ReallocUncleared(width, height)) return nullptr;
        filled = true;
        return reinterpret_cast<uint8_t*>(bitmap->GetImage());
    };
    platform::DecodeResult decoded = platform::DecodeImage(file.bytes.get(), file.size, format, image);
    if (decoded == platform::DecodeResult::TooLarge) {
        Logger().Error("Bitmap too large(%s): %d x %d.", requested, image.width, image.height);
        return nullptr;
    }
    if (decoded != platform::DecodeResult::Ok) return nullptr;
    file.bytes.reset();
    if (!filled) {
        if (!bitmap->ReallocUncleared(image.width, image.height)) return nullptr;
        // The length comes from the decoded image, so its pixels must fill exactly width × height
        // × 4 bytes: the bitmap holds no more, and its memory was not cleared.
        std::memcpy(static_cast<void*>(bitmap->GetImage()), image.pixels.data(), image.pixels.size());
    }
    bitmap->SetFilename(fileName);
    Logger().Debug("Bitmap successfully loaded. Filename(%s), Size(%d), Width(%d), Height(%d)", requested,
                   bitmap->GetByteSize(), bitmap->GetWidth(), bitmap->GetHeight());
    return bitmap.release();
}

Bitmap* BitmapManager::Create(int width, int height) {
    auto* bitmap = new (std::nothrow) Bitmap;
    if (!bitmap) return nullptr;
    // Realloc refuses negative and overflowing sizes; the new object is then deleted here, as no
    // caller has seen it yet.
    if (!bitmap->Realloc(width, height)) {
        delete bitmap;
        return nullptr;
    }
    return bitmap;
}

Bitmap* BitmapManager::Create(const BitmapClip* clip) {
    if (!clip) return nullptr;
    Bitmap* bitmap = Create(clip->GetWidth(), clip->GetHeight());
    if (!bitmap) return nullptr;
    for (int y = 0; y < clip->GetHeight(); ++y) {
        for (int x = 0; x < clip->GetWidth(); ++x) {
            // Declared inside the loop so that a position outside the source, where GetPixel
            // returns true without setting the colour, does not repeat the previous pixel.
            Rgba colour;
            if (clip->GetPixel(x, y, colour)) bitmap->PutPixel(x, y, colour);
        }
    }
    return bitmap;
}

// Copies the pixels only: the file name is not taken over, and the copy is uncounted even when the
// original is cached.
Bitmap* BitmapManager::Create(const Bitmap* other) {
    if (!other) return nullptr;
    Bitmap* bitmap = Create(other->GetWidth(), other->GetHeight());
    if (bitmap && other->GetByteSize() > 0) {
        std::memcpy(static_cast<void*>(bitmap->GetImage()), other->GetImage(), static_cast<size_t>(other->GetByteSize()));
    }
    return bitmap;
}

bool BitmapManager::Destroy(Bitmap*& bitmap) {
    if (!bitmap) return false;
    // A cached bitmap may have other holders, so it must go through its count: with three
    // references this call leaves two and the pixels stay. Only the caller's pointer is set to
    // NULL, not other copies of it.
    if (CachedBitmap* cached = FindCached(bitmap)) {
        Release(cached);
    } else {
        delete bitmap;
    }
    bitmap = nullptr;
    return true;
}

BitmapClip* BitmapManager::CreateClip(const Bitmap* bitmap, const render::Rectangle<int>& r) {
    if (!bitmap) return nullptr;
    render::Rectangle<int> cut;
    if (r.x >= 0 && r.x < bitmap->GetWidth() && r.y >= 0 && r.y < bitmap->GetHeight()) {
        // On a 100 × 50 bitmap the request (90, 0, 20, −1) becomes (90, 0, 10, 50).
        cut = render::Rectangle<int>(r.x, r.y, CutSize(r.x, r.width, bitmap->GetWidth()),
                                     CutSize(r.y, r.height, bitmap->GetHeight()));
    }
    auto* clip = new (std::nothrow) BitmapClip(bitmap, cut);
    if (!clip) return nullptr;
    // Counted only after the allocation succeeded, so a failure leaves no stray reference. An
    // uncached source is not counted at all, and its owner must keep it as long as the clip is
    // used.
    if (CachedBitmap* cached = FindCached(bitmap)) ++cached->m_refCount;
    return clip;
}

BitmapClip* BitmapManager::CreateClip(const Bitmap* bitmap) {
    return bitmap ? CreateClip(bitmap, render::Rectangle<int>(0, 0, bitmap->GetWidth(), bitmap->GetHeight()))
                  : nullptr;
}

BitmapClip* BitmapManager::CreateClip(const BitmapClip* clip, const render::Rectangle<int>& r) {
    if (!clip) return nullptr;
    CachedBitmap* cached = FindCached(clip->GetSource());
    if (!cached) return nullptr;
    if (r.x < 0 || r.x >= clip->GetWidth() || r.y < 0 || r.y >= clip->GetHeight()) return nullptr;
    // The request is relative to the parent clip and is cut to that clip, not to the bitmap. For a
    // clip at (10, 20) of 50 × 40, the request (5, 5, −1, 100) becomes (15, 25, 45, 35).
    render::Rectangle<int> cut(clip->GetX() + r.x, clip->GetY() + r.y, CutSize(r.x, r.width, clip->GetWidth()),
                               CutSize(r.y, r.height, clip->GetHeight()));
    auto* made = new (std::nothrow) BitmapClip(clip->GetSource(), cut);
    if (!made) return nullptr;
    ++cached->m_refCount;
    return made;
}

// An empty clip yields NULL here, since the origin (0, 0) does not lie inside a width or height of
// 0.
BitmapClip* BitmapManager::CreateClip(const BitmapClip* clip) {
    return clip ? CreateClip(clip, render::Rectangle<int>(0, 0, clip->GetWidth(), clip->GetHeight())) : nullptr;
}

bool BitmapManager::DestroyClip(BitmapClip*& clip) {
    if (!clip) return false;
    // The source is read from the clip, so the reference must be given back before the clip is
    // deleted.
    if (CachedBitmap* cached = FindCached(clip->GetSource())) Release(cached);
    delete clip;
    clip = nullptr;
    return true;
}

BitmapClip* BitmapManager::CloneClip(const BitmapClip& clip) {
    CachedBitmap* cached = FindCached(clip.GetSource());
    if (!cached) {
        // A composite clip is made again from its template, without bitmap
        // until it is resized.
        const auto* composite = dynamic_cast<const CompositeBitmapClip*>(&clip);
        CompositeTemplate description;
        // The cast gives NULL for a plain clip, and the order of the test keeps GetTemplateName
        // from being called on it.
        if (!composite || !TemplateManager::Instance().GetTemplate(composite->GetTemplateName(), description)) {
            return nullptr;
        }
        return new (std::nothrow) CompositeBitmapClip(description);
    }
    auto* made = new (std::nothrow) BitmapClip(clip);
    if (made) ++cached->m_refCount;
    return made;
}

void BitmapManager::Exit() {
    for (const auto& entry : m_cache) {
        Logger().Error("BitmapManager::Exit - Not unloaded: %s", entry.second->GetFilename().c_str());
        // The counts are left as they are. LoadShared no longer finds these bitmaps by name and
        // would load the file anew, while FindCached still finds them by address.
        m_leftAtExit.emplace(entry.second, entry.second);
    }
    m_cache.clear();
}

Bitmap* RotateAndResizeBitmap(const Bitmap* source, int degrees) {
    if (!source || source->GetWidth() < 1 || source->GetHeight() < 1) return nullptr;
    platform::Image turned;
    if (!platform::RotateImage(reinterpret_cast<const uint8_t*>(source->GetImage()), source->GetWidth(),
                               source->GetHeight(), static_cast<double>(degrees), turned)) {
        return nullptr;
    }
    // The size is that of the turned picture, which can differ from the source. The result is an
    // uncached bitmap.
    Bitmap* result = BitmapManager::Instance().Create(turned.width, turned.height);
    if (result) std::memcpy(static_cast<void*>(result->GetImage()), turned.pixels.data(), turned.pixels.size());
    return result;
}

void ConvertBitmapToGreyScale(const BitmapClip* source, Bitmap* target) {
    if (!source || !target) return;
    for (int y = 0; y < source->GetHeight(); ++y) {
        for (int x = 0; x < source->GetWidth(); ++x) {
            Rgba colour;
            if (!source->GetPixel(x, y, colour)) continue;
            // The channels are added as int, so the sum of up to 765 does not wrap: 250, 200 and
            // 150 give 600 and a grey of 200.
            auto grey = static_cast<unsigned char>((colour.red + colour.green + colour.blue) / 3);
            Rgba out(grey, grey, grey, colour.alpha);
            // Written from (0, 0) of the target, wherever the clip lies in its source.
            target->PutPixel(x, y, out);
        }
    }
}
