#pragma once
// Packed archives: one file holding many, each stored plain, packed with
// LZSS or packed with the block-sorting compressor. The archive has no
// header of its own; it is a sequence of entries from the first byte to the
// end of the file:
//
//   compressed size  4 bytes, unsigned, little-endian
//   unpacked size    4 bytes, unsigned, little-endian
//   method           1 byte: 0 stored, 1 LZSS, any other value (2 is
//                    written) block-sorting compressor
//   name length      2 bytes, unsigned, little-endian
//   name             name length bytes, no terminator, either slash
//   data             compressed size bytes
//
// Archives named "*.zpk" pack with LZSS, all others with the block-sorting
// compressor. Names are looked up without regard to letter case. Every size
// read from an archive is checked against the rest of the file and what
// its method can produce before anything is allocated or read, and entry
// names are written to disk only inside the target folder.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/files/file.h"
#include "basekit/foundation/codecs/lzss.h"
#include "basekit/foundation/codecs/zzip.h"
#include "basekit/export.h"

// The 11-byte head of an entry.
struct BASEKIT_API SChunkHdr {
    static constexpr unsigned long kSize = 11;
    static constexpr uint8_t kStored = 0;
    static constexpr uint8_t kLzss = 1;
    static constexpr uint8_t kBlockSort = 2;

    uint32_t compressedSize = 0;
    uint32_t unpackedSize = 0;
    uint8_t method = kStored;
    uint16_t nameLength = 0;

    void Store(unsigned char bytes[kSize]) const;
    static SChunkHdr Load(const unsigned char bytes[kSize]);
};

class BASEKIT_API CArchive {
public:
    // Archive types: how AddFile packs.
    static constexpr int kTypeLzss = 1;
    static constexpr int kTypeBlockSort = 2;

    CArchive();
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    // Both fail when a file is open already; on failure nothing stays open.
    // Open takes an existing archive for reading and writing, OpenNew
    // creates (or empties) one for writing. The type follows the extension.
    long Open(const char* path);
    long OpenNew(const char* path);
    // 0 when what was added could not all be written (the file's close
    // failed, a full disk); the archive is closed either way.
    long Close();
    long IsOpen() const { return file_ != nullptr; }
    unsigned long GetSize() const { return size_; }
    // The callback is handed on to the LZSS coder as well. Always 1.
    long SetCallback(ArchiveProgressCallback callback, unsigned long interval);

    // Opens the path when no archive is open, then records every entry.
    // 1 when the entries cover the whole file; entries read before a
    // failure stay recorded.
    long CreateSearchTable(const char* path);
    // 1 when an entry of that name exists (without regard to case), from the
    // search table or, without one, by walking the archive.
    long FileExists(const char* name);
    // Unpacks the entry of that name into a new buffer of the caller: with
    // soundBuffer from platform::AIL_mem_alloc_lock (released with
    // platform::AIL_mem_free_lock), else from new[]. Needs the search table.
    // On failure buffer and size are left untouched.
    long GetFile(const char* name, char** buffer, long* size, bool soundBuffer);
    // Appends the source file as one entry at the current position. name
    // null: the source path is the name. A source that is itself a ".zpk"
    // or ".wpk" file and is stored keeps its bytes and is recorded with
    // that method and packedSourceSize as its unpacked size.
    long AddFile(const char* sourcePath, const char* name, int compress, unsigned long packedSourceSize);
    // Writes every entry of the archive at path below targetFolder (null:
    // the current folder), independent of the archive open in this object,
    // in the order of the archive and each file once; entries packed with
    // the block-sorting compressor are unpacked on the processors the
    // process may run on, the largest first, ahead of their writing
    // (progress is reported as each is written).
    // Names that would leave the folder are refused. Each file is written
    // beside its target ("<name>.tmp") and renamed over it, keeping the
    // target's permission bits, so that a running program or library keeps
    // the file it mapped. A target that exists but cannot be written (no
    // regular file, or read-only) is skipped and logged; the archive is then
    // kept even with deleteArchive set.
    long ExtractArchive(const char* path, const char* targetFolder, int deleteArchive, int unscrambleAll,
                        int createFolders);
    // Creates the folders of a '/'-separated path from position start on
    // (the last component is taken to be a file). 1 on success.
    int CreateDirectory(std::string path, unsigned long start);

private:
    struct Entry {
        SChunkHdr header;
        unsigned long dataPosition = 0;
        std::string name;
    };
    struct FreeMem {
        void operator()(unsigned char* block) const;
    };
    using Buffer = std::unique_ptr<unsigned char, FreeMem>;
    struct ExtractEntry;
    class BlockUnpackers;

    long OpenFile(const char* path, long flags);
    // The search-table entry of that name, without regard to case.
    const Entry* Find(const char* name) const;
    // Reads the next head and name at the current position of file, checks
    // them against the file's size, and gives the data position.
    bool ReadEntry(CFile& file, unsigned long fileSize, const char* operation, SChunkHdr& header,
                   std::string& name, unsigned long& dataPosition);
    // Reads header.compressedSize bytes at the current position into the
    // raw buffer.
    bool ReadRaw(CFile& file, const SChunkHdr& header);
    // Unpacks the raw buffer into the output buffer.
    bool Decompress(const SChunkHdr& header);
    void ReleaseBuffers();
    void Report(unsigned long n);

    std::unique_ptr<CFile> file_;
    std::string path_;
    uint32_t size_ = 0;
    ArchiveProgressCallback callback_ = nullptr;
    Buffer output_;
    Buffer raw_;
    std::vector<Entry> searchTable_;
    int type_ = kTypeLzss;
    LZSS lzss_;
    CZZip zzip_;
};

// A counted holder of one archive. Copies share the archive, which goes
// when the last holder of it goes.
class BASEKIT_API ArchiveRef {
public:
    ArchiveRef() = default;

    void AddRef() { ++count_; }
    // True when the count is now below 1.
    bool RemoveRef() { return --count_ < 1; }
    // Lets go of the archive held so far and takes ownership of this one.
    void SetArchive(CArchive* archive) { archive_.reset(archive); }
    CArchive* GetArchive() const { return archive_.get(); }

private:
    int32_t count_ = 0;
    std::shared_ptr<CArchive> archive_;
};
