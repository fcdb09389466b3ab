#pragma once
// Sound files in memory, converted once into a playable form (waves as PCM,
// MP3 and Ogg Vorbis decoded, MIDI as XMIDI, instrument sets split off as a
// buddy file) and kept in a process-wide cache shared by all sound objects.
// Files nobody refers to stay about five minutes.
#include <cstdint>
#include <list>
#include <string>

#include "basekit/foundation/threads/tick.h"
#include "basekit/export.h"

class BASEKIT_API CMilesCachedFile {
public:
    CMilesCachedFile(const char* name, unsigned long type, void* image, uint32_t size, const char* buddy);
    ~CMilesCachedFile();
    CMilesCachedFile(const CMilesCachedFile&) = delete;
    CMilesCachedFile& operator=(const CMilesCachedFile&) = delete;

    const char* GetFileName() const { return m_name.c_str(); }
    const char* GetBuddyFileName() const { return m_hasBuddy ? m_buddy.c_str() : nullptr; }
    unsigned long GetFileType() const { return m_type; }
    void* GetImage() const { return m_image; }
    uint32_t GetImageSize() const { return m_size; }
    unsigned long GetReferenceCounter() const { return m_refs; }
    void IncReferenceCounter() { ++m_refs; }
    // Stamps the time when the counter reaches 0.
    void DecReferenceCounter();
    const Tick& GetRefZeroTimeStamp() const { return m_zeroTime; }

private:
    std::string m_name;
    std::string m_buddy;
    bool m_hasBuddy;
    unsigned long m_type;
    void* m_image;
    uint32_t m_size;
    unsigned long m_refs = 0;
    Tick m_zeroTime;
};

class BASEKIT_API CMilesFile {
public:
    CMilesFile();
    ~CMilesFile();
    CMilesFile(const CMilesFile&) = delete;
    CMilesFile& operator=(const CMilesFile&) = delete;

    // Drops the current files, then loads the named one; 1 when found or loaded.
    int Load(const char* name);
    void Unload();
    // Refers to the other object's files.
    void Clone(const CMilesFile* other);

    void* GetImage() const;
    uint32_t GetImageSize() const;
    unsigned long GetFileType() const;
    void* GetImageBuddy() const;
    uint32_t GetImageSizeBuddy() const;

    // The cached file of that name (without regard to case), else null.
    static CMilesCachedFile* FindInCache(const char* name);
    static size_t CachedFileCount() { return m_listCachedFiles.size(); }

private:
    CMilesCachedFile* Load(const char* name, unsigned long& type, void*& image, uint32_t& size);
    int Convert(const char* name, unsigned long& type, void*& image, uint32_t& size);
    static int Decrypt(void* image, uint32_t& size);
    static void UpdateCache(int force);

    CMilesCachedFile* m_main = nullptr;
    CMilesCachedFile* m_buddy = nullptr;

    static std::list<CMilesCachedFile*> m_listCachedFiles;
    static unsigned long m_ulObjectCounter;
};
