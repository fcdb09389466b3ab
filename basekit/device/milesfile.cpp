/*
 * Loads sound files, converts them to a few playable types and keeps the results in one cache
 * shared by all CMilesFile objects. An object refers to a main file and, for some music, to a
 * buddy that holds its instrument set; both are counted references to cache entries. Loading looks
 * in the cache, then in the archives, then on disk, and passes new data through Convert, which may
 * call Load again for the buddy. Unload only gives the references back; UpdateCache deletes
 * entries later, once nobody has used them for a while.
 */
#include "basekit/device/milesfile.h"

#include <cstdint>
#include <string>

#include "basekit/resources/virtualfilemanager.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/formats/xstring.h"
#include "platform/sound/ail.h"

std::list<CMilesCachedFile*> CMilesFile::m_listCachedFiles;
unsigned long CMilesFile::m_ulObjectCounter = 0;

namespace {

// An unforced sweep runs at most once per kPurgeInterval, and it deletes only entries unused for
// kKeepUnused. Sweeps are started by Unload and not by a timer, so an unused image can stay longer
// than that.
constexpr uint32_t kPurgeInterval = 30000;
constexpr uint32_t kKeepUnused = 300000;

} // namespace

// Takes over the image, which the destructor frees. m_hasBuddy is kept apart from the name because
// the string is empty for a null buddy too.
CMilesCachedFile::CMilesCachedFile(const char* name, unsigned long type, void* image, uint32_t size,
                                   const char* buddy)
    : m_name(name ? name : ""), m_buddy(buddy ? buddy : ""), m_hasBuddy(buddy != nullptr), m_type(type),
      m_image(image), m_size(size), m_zeroTime(false) {}

CMilesCachedFile::~CMilesCachedFile() { platform::AIL_mem_free_lock(m_image); }

void CMilesCachedFile::DecReferenceCounter() {
    // The count stops at 0 instead of wrapping round. Reaching 0 stamps the time from which
    // UpdateCache measures how long the entry has been unused.
    if (m_refs && --m_refs == 0) m_zeroTime = Tick(true);
}

CMilesFile::CMilesFile() { ++m_ulObjectCounter; }

CMilesFile::~CMilesFile() {
    Unload();
    // Unload has already returned this object's references, so the forced sweep of the last object
    // can delete its entries at once.
    if (--m_ulObjectCounter == 0) UpdateCache(1);
}

// Without a main file or a buddy, these getters return null or 0.
void* CMilesFile::GetImage() const { return m_main ? m_main->GetImage() : nullptr; }
uint32_t CMilesFile::GetImageSize() const { return m_main ? m_main->GetImageSize() : 0; }
unsigned long CMilesFile::GetFileType() const { return m_main ? m_main->GetFileType() : 0; }
void* CMilesFile::GetImageBuddy() const { return m_buddy ? m_buddy->GetImage() : nullptr; }
uint32_t CMilesFile::GetImageSizeBuddy() const { return m_buddy ? m_buddy->GetImageSize() : 0; }

CMilesCachedFile* CMilesFile::FindInCache(const char* name) {
    if (!name) return nullptr;
    for (CMilesCachedFile* f : m_listCachedFiles)
        if (xStricmp(f->GetFileName(), name) == 0) return f;
    return nullptr;
}

int CMilesFile::Load(const char* name) {
    // The old file is given up even if the new one then fails to load. Loading the same name again
    // still finds it in the cache, since an entry whose count has just reached 0 is too young for
    // the sweep in Unload.
    Unload();
    unsigned long type = 0;
    void* image = nullptr;
    uint32_t size = 0;
    // This call also sets m_buddy when the file has an instrument set.
    m_main = Load(name, type, image, size);
    return m_main != nullptr;
}

void CMilesFile::Unload() {
    if (m_main) m_main->DecReferenceCounter();
    if (m_buddy) m_buddy->DecReferenceCounter();
    m_main = m_buddy = nullptr;
    UpdateCache(0);
}

void CMilesFile::Clone(const CMilesFile* other) {
    Unload();
    if (!other) return;
    // Both objects share the entries and no sound data is copied. The other object's own
    // references keep the entries alive through the sweep in Unload above.
    m_main = other->m_main;
    m_buddy = other->m_buddy;
    if (m_main) m_main->IncReferenceCounter();
    if (m_buddy) m_buddy->IncReferenceCounter();
}

// Returns an entry with one reference already counted for the caller, or null. A non-null image on
// entry is data the caller already has, such as an instrument set split from its music; it skips
// the archives and the disk and is taken over, to be freed if the name is already cached or the
// conversion fails.
CMilesCachedFile* CMilesFile::Load(const char* name, unsigned long& type, void*& image, uint32_t& size) {
    if (!name) return nullptr;
    if (CMilesCachedFile* cached = FindInCache(name)) {
        if (image) {
            platform::AIL_mem_free_lock(image);
            image = nullptr;
        }
        // A cached main file skips Convert, so its buddy is found again by the recorded name. If
        // that entry is gone from the cache, the music loads without it.
        if (const char* buddy = cached->GetBuddyFileName()) {
            m_buddy = FindInCache(buddy);
            if (m_buddy) m_buddy->IncReferenceCounter();
        }
        cached->IncReferenceCounter();
        return cached;
    }
    unsigned char* archived = nullptr;
    long archivedSize = 0;
    if (!image && VirtualFileManager::Instance().GetFile(name, archived, archivedSize, true)) {
        // Archives unscramble their files themselves.
        image = archived;
        // Checked before the size is narrowed to 32 bits, which would turn a negative or larger
        // value into a wrong length.
        if (archivedSize <= 0 || static_cast<unsigned long>(archivedSize) > UINT32_MAX) {
            platform::AIL_mem_free_lock(image);
            return nullptr;
        }
        size = static_cast<uint32_t>(archivedSize);
    }
    if (!image) {
        const int32_t fileSize = platform::AIL_file_size(name);
        if (fileSize < 0) return nullptr;
        image = platform::AIL_file_read(name, nullptr);
        if (!image) return nullptr;
        size = static_cast<uint32_t>(fileSize);
        Decrypt(image, size);
    }
    // Convert changes image through the reference, so on failure this frees whichever buffer is
    // current.
    if (!Convert(name, type, image, size) || !image || size == 0) {
        platform::AIL_mem_free_lock(image);
        image = nullptr;
        return nullptr;
    }
    // From here on the entry owns the image, and the local pointer is cleared. An instrument set
    // being loaded as a buddy records no buddy itself, because m_buddy is assigned only after its
    // Load returns.
    auto* file = new CMilesCachedFile(name, type, image, size, m_buddy ? m_buddy->GetFileName() : nullptr);
    image = nullptr;
    m_listCachedFiles.push_back(file);
    file->IncReferenceCounter();
    return file;
}

int CMilesFile::Decrypt(void* image, uint32_t& size) {
    if (xIsCrypt(image, size)) {
        // The marker's length comes off first, so neither xDecrypt nor the later conversion counts
        // the marker as sound data. Data that is not scrambled passes unchanged.
        size -= static_cast<uint32_t>(kScrambleMarkerLength);
        xDecrypt(image, size);
    }
    return 1;
}

// Replaces type, image and size with the playable form and returns 1. Cases that return 1
// themselves already have their final image; those that break leave the result in out for the
// common end, which frees the old image. On 0 the image has not been replaced and the caller frees
// it.
int CMilesFile::Convert(const char* name, unsigned long& type, void*& image, uint32_t& size) {
    type = static_cast<unsigned long>(platform::AIL_file_type(image, size));
    void* out = nullptr;
    uint32_t outSize = 0;
    switch (type) {
    case platform::AILFILETYPE_PCM_WAV:
    case platform::AILFILETYPE_DLS: return 1;
    case platform::AILFILETYPE_ADPCM_WAV: {
        platform::AILSOUNDINFO info;
        // ADPCM data of a format other than 17 makes the load fail.
        if (!platform::AIL_WAV_info(image, &info) || info.format != 17) return 0;
        if (!platform::AIL_decompress_ADPCM(&info, &out, &outSize)) return 0;
        type = platform::AILFILETYPE_PCM_WAV;
        break;
    }
    case platform::AILFILETYPE_MPEG_L3_AUDIO:
    case platform::AILFILETYPE_OGG_VORBIS:
        if (!platform::AIL_decompress_ASI(image, size, type == platform::AILFILETYPE_OGG_VORBIS ? ".ogg" : ".mp3",
                                          &out, &outSize, nullptr))
            return 0;
        type = platform::AILFILETYPE_PCM_WAV;
        break;
    case platform::AILFILETYPE_MIDI:  // played without an instrument set
        if (!platform::AIL_MIDI_to_XMI(image, size, &out, &outSize, 2)) return 0;
        type = platform::AILFILETYPE_XMIDI;
        break;
    case platform::AILFILETYPE_XMIDI: {
        // The standard instrument set, when there is one that loads.
        unsigned long buddyType = 0;
        void* buddyImage = nullptr;
        uint32_t buddySize = 0;
        // The set is cached under its own name, so later music shares it. A set in MLS form is
        // turned into DLS by the case below during this inner Load. Without a set m_buddy stays
        // null and the music still loads.
        m_buddy = Load(".\\std.mls", buddyType, buddyImage, buddySize);
        return 1;
    }
    case platform::AILFILETYPE_XMIDI_DLS:
    case platform::AILFILETYPE_XMIDI_MLS: {
        void* set = nullptr;
        uint32_t setSize = 0;
        const bool split = type == platform::AILFILETYPE_XMIDI_DLS
                               ? platform::AIL_find_DLS(image, size, &out, &outSize, &set, &setSize)
                               : platform::AIL_extract_DLS(image, size, &out, &outSize, &set, &setSize, nullptr);
        if (!split) return 0;
        platform::AIL_mem_free_lock(image);
        image = out;
        size = outSize;
        type = platform::AILFILETYPE_XMIDI;
        if (set) {
            unsigned long setType = 0;
            // The set has no file of its own, so it gets a cache name made from the music's:
            // song.xmi gives song.xmi.dls.
            m_buddy = Load((std::string(name ? name : "") + ".dls").c_str(), setType, set, setSize);
        }
        return 1;
    }
    case platform::AILFILETYPE_MLS:
        // Only the instrument part is wanted, so the outputs for the music are null.
        if (!platform::AIL_extract_DLS(image, size, nullptr, nullptr, &out, &outSize, nullptr)) return 0;
        type = platform::AILFILETYPE_DLS;
        break;
    default: return 0;
    }
    platform::AIL_mem_free_lock(image);
    image = out;
    size = outSize;
    return 1;
}

void CMilesFile::UpdateCache(int force) {
    const Tick now(true);  // also refreshes the latest tick that Timeout reads
    // Set at the first call, so an unforced first call sweeps nothing and starts the interval.
    static Tick lastPurge = now;
    if (!force && !lastPurge.Timeout(kPurgeInterval)) return;
    lastPurge = now;
    for (auto it = m_listCachedFiles.begin(); it != m_listCachedFiles.end();) {
        CMilesCachedFile* f = *it;
        // Force skips only the waiting time; an entry that is still referenced stays in any case.
        if (f->GetReferenceCounter() == 0 && (force || f->GetRefZeroTimeStamp().Timeout(kKeepUnused))) {
            delete f;
            // Erasing invalidates the iterator, so the loop goes on from the one that erase
            // returns and advances by itself only past entries it keeps.
            it = m_listCachedFiles.erase(it);
        } else {
            ++it;
        }
    }
}
