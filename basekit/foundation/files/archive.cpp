/*
 * Builds, searches and extracts archives that are a plain run of entries: a fixed-size head, the
 * name, then the data. There is no index, so finding an entry means walking from the start;
 * CreateSearchTable does that walk and GetFile depends on its table. AddFile packs one source file
 * and writes it as an entry. ExtractArchive opens its own handle, reads the entries into memory
 * and writes them in order while threads unpack block-sorted ones ahead. Packed bytes wait in raw_
 * and unpacked ones in output_, which the methods share, so one CArchive serves one operation at a
 * time.
 */
#include "basekit/foundation/files/archive.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "basekit/foundation/formats/byteorder.h"
#include "basekit/foundation/files/containedpath.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/containers/memory.h"
#include "basekit/foundation/files/xdirs.h"
#include "basekit/foundation/formats/xstring.h"
#include "basekit/foundation/process/sysservices.h"
#include "basekit/foundation/codecs/zzlib.h"
#include "platform/file.h"
#include "platform/fileidentity.h"
#include "platform/fs.h"
#include "platform/soundmem.h"
#include "platform/thread.h"

namespace {

ZR_MODULE_LOG(Logger, "foundation.archive")

// LZSS codes at most 17 bytes in a 17-bit match, so a stream of n bytes
// can never unpack to more than this.
constexpr uint64_t kLzssMaxGrowth = 8;
// Files of this size and below are stored in LZSS archives.
constexpr uint32_t kLzssStoreUpTo = 2048;

// Whether an entry's sizes can be right: its data lies inside the rest of
// the archive and its method can unpack that data to the unpacked size.
bool SizesFit(const SChunkHdr& header, unsigned long rest) {
    // The data must lie within the archive before its size can serve as a measure for the unpacked
    // size below.
    if (header.compressedSize > rest) return false;
    switch (header.method) {
    case SChunkHdr::kStored:
        return header.unpackedSize == header.compressedSize;
    case SChunkHdr::kLzss:
        // The growth constant is 64 bits wide, so the product cannot wrap. 100 packed bytes allow
        // at most 801 unpacked ones; the extra 1 lets an empty stream claim a single byte.
        return header.unpackedSize <= kLzssMaxGrowth * header.compressedSize + 1;
    default:
        // Any other method number counts as block-sorted, here as in IsBlockSorted and Decompress,
        // so a new method has to be added in all three. Its growth has no fixed ratio here, just
        // an absolute limit.
        return header.unpackedSize <= ZZ_MAX_DATA_SIZE;
    }
}

bool HasExtension(const char* path, const char* extension) {
    char* found = String_FileNameExtension(path);
    // The extension is a separate string that has to be released, so the answer is worked out
    // before String_Free.
    bool result = found && xStricmp(found, extension) == 0;
    String_Free(found);
    return result;
}

// Size 0 asks for one byte, so an empty entry still gets a pointer and null keeps meaning that
// memory ran out.
unsigned char* Alloc(unsigned long size) { return static_cast<unsigned char*>(xAllocMem(size ? size : 1)); }

enum class WriteResult { kWritten, kNotWritten, kFailed };

// Saves the data whole as the target (platform::ReplaceFileWhole: a new
// hidden file beside it, put on the disk and renamed over it; its
// permission bits and a link stay): kNotWritten when the new file cannot be
// made or cannot take the target's place, kFailed when writing it failed.
WriteResult WriteBeside(const std::string& target, const unsigned char* data, unsigned long length) {
    // Starts as kCreate, so a failure counts as kNotWritten unless the call names the writing
    // step.
    platform::WholeFileStep failed = platform::WholeFileStep::kCreate;
    if (platform::ReplaceFileWhole(target, data, length, 0666, -1, &failed)) return WriteResult::kWritten;
    return failed == platform::WholeFileStep::kWrite ? WriteResult::kFailed : WriteResult::kNotWritten;
}

} // namespace

// One entry of an archive being extracted: its head and name, and its data
// as read, then as unpacked.
struct CArchive::ExtractEntry {
    SChunkHdr header;
    std::string name;
    Buffer data;
    // The order matters: Unpack waits for a state of at least kUnpacked, so the two final states
    // must stay last. Once threads run, the state is read and changed under the unpackers' mutex,
    // and kTaken reserves the data for whoever set it.
    enum State { kWaiting, kTaken, kUnpacked, kFailed } state = kWaiting;
    bool IsBlockSorted() const { return header.method != SChunkHdr::kStored && header.method != SChunkHdr::kLzss; }
};

// Unpacks the block-sorted entries of an extraction on threads of their
// own, one thread per processor (at most one per such entry), no more than
// a few entries ahead of the one being written. The writer unpacks an
// entry itself when no thread has taken it yet. Ending it stops the threads
// and waits for them; an entry being unpacked is finished first.
class CArchive::BlockUnpackers {
public:
    BlockUnpackers(std::vector<ExtractEntry>& entries, CZZip& zzip) : entries_(entries), zzip_(zzip) {
        size_t blocks = 0;
        for (const ExtractEntry& entry : entries) blocks += entry.IsBlockSorted() ? 1 : 0;
        const size_t processors = platform::UsableProcessors();
        const size_t count = std::min(processors, blocks);
        // With 4 threads the window is 10 entries, counted from written_. It limits how much
        // unpacked data can pile up before the writer gets to it.
        window_ = 2 * count + 2;
        // An exception leaving the constructor would destroy threads already started without
        // joining them, which ends the program.
        try {
            // window_ has to be set before this point, because a new thread reads it as soon as it
            // runs.
            for (size_t t = 0; t < count; ++t) threads_.emplace_back([this] { Run(); });
        } catch (const std::system_error&) {
            // Fewer threads: the writer unpacks what none takes.
        }
    }
    ~BlockUnpackers() {
        {
            // Setting stop_ under the lock keeps a thread from missing it between its test and its
            // wait.
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }
    BlockUnpackers(const BlockUnpackers&) = delete;
    BlockUnpackers& operator=(const BlockUnpackers&) = delete;

    // The entry unpacked (its data replaced by the unpacked bytes); false
    // when it could not be.
    bool Unpack(size_t k) {
        std::unique_lock<std::mutex> lock(mutex_);
        ExtractEntry& entry = entries_[k];
        // An entry no thread has claimed is claimed here and unpacked with the lock released, so
        // the writer does not depend on any thread having started.
        if (entry.state == ExtractEntry::kWaiting) {
            entry.state = ExtractEntry::kTaken;
            lock.unlock();
            const bool unpacked = UnpackEntry(entry);
            lock.lock();
            entry.state = unpacked ? ExtractEntry::kUnpacked : ExtractEntry::kFailed;
        }
        // Returns at once when the entry was unpacked just above; otherwise it sleeps until the
        // thread that took it reports success or failure.
        changed_.wait(lock, [&] { return entry.state >= ExtractEntry::kUnpacked; });
        return entry.state == ExtractEntry::kUnpacked;
    }
    // The entry is written: the threads may go further ahead.
    void Written(size_t k) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // After entry 4 is written, written_ is 5, and a window of 10 lets the threads take
            // entries up to index 14.
            written_ = k + 1;
        }
        changed_.notify_all();
    }

private:
    // Within the window the largest waiting entry goes first: the long
    // ones start early instead of holding up the end.
    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        // next_ is shared by the threads and moves forward past entries that need no unpacking or
        // are already taken. An entry does not go back to kWaiting, so skipping it is final.
        for (;;) {
            while (next_ < entries_.size() && !Waiting(next_)) ++next_;
            if (stop_ || next_ == entries_.size()) return;
            const size_t end = std::min(entries_.size(), written_ + window_);
            if (next_ >= end) {
                // Waits without a condition of its own: after any wake-up the loop tests stop_,
                // next_ and the window afresh.
                changed_.wait(lock);
                continue;
            }
            // With waiting packed sizes 10, 50 and 30 in the window, the threads take 50, then 30,
            // then 10. next_ stays at the small entry meanwhile, so it is not forgotten, and equal
            // sizes keep archive order.
            size_t pick = next_;
            for (size_t k = next_ + 1; k < end; ++k) {
                if (Waiting(k) && entries_[k].header.compressedSize > entries_[pick].header.compressedSize) pick = k;
            }
            ExtractEntry& entry = entries_[pick];
            entry.state = ExtractEntry::kTaken;
            // Unpacking runs without the lock so that the others can work; kTaken keeps them off
            // this entry until its result is stored.
            lock.unlock();
            const bool unpacked = UnpackEntry(entry);
            lock.lock();
            entry.state = unpacked ? ExtractEntry::kUnpacked : ExtractEntry::kFailed;
            changed_.notify_all();
        }
    }
    bool Waiting(size_t k) const {
        return entries_[k].IsBlockSorted() && entries_[k].state == ExtractEntry::kWaiting;
    }
    // Runs on several threads at once with the same zzip_, so ExpandBuffer must not keep state in
    // the object that concurrent calls would share.
    bool UnpackEntry(ExtractEntry& entry) {
        // ExpandBuffer can exchange the block through its pointer, so ownership is given up before
        // the call and whatever pointer comes back is taken over, after a failure too.
        unsigned char* block = entry.data.release();
        unsigned long size = entry.header.compressedSize;
        const int expanded = zzip_.ExpandBuffer(&block, &size, entry.header.unpackedSize);
        entry.data.reset(block);
        // A result of another length is a failure even when ExpandBuffer reports success, since
        // the writer later uses unpackedSize as the length.
        return expanded && size == entry.header.unpackedSize;
    }

    std::vector<ExtractEntry>& entries_;
    CZZip& zzip_;
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t next_ = 0;     // where the threads look for the next entry
    size_t written_ = 0;  // entries written so far
    size_t window_ = 2;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

// The fields fill 11 bytes with the low byte first, whatever the machine: packed size at 0,
// unpacked size at 4, method at 8, name length at 9. A name length of 300 is stored as 44 and 1.
void SChunkHdr::Store(unsigned char bytes[kSize]) const {
    StoreLE32(bytes, compressedSize);
    StoreLE32(bytes + 4, unpackedSize);
    bytes[8] = method;
    bytes[9] = static_cast<unsigned char>(nameLength);
    bytes[10] = static_cast<unsigned char>(nameLength >> 8);
}

SChunkHdr SChunkHdr::Load(const unsigned char bytes[kSize]) {
    SChunkHdr header;
    header.compressedSize = LoadLE32(bytes);
    header.unpackedSize = LoadLE32(bytes + 4);
    header.method = bytes[8];
    // The shift binds tighter than the or, so bytes 44 and 1 give 44 + 256 = 300.
    header.nameLength = static_cast<uint16_t>(bytes[9] | bytes[10] << 8);
    return header;
}

// Blocks that the packers hand back are adopted by a Buffer too, so they must also come from
// xAllocMem.
void CArchive::FreeMem::operator()(unsigned char* block) const { xFreeMem(block); }

CArchive::CArchive() = default;

CArchive::~CArchive() { Close(); }

long CArchive::OpenFile(const char* path, long flags) {
    // A second open is refused, not swapped in; Close has to come first. The members are set after
    // both the open and the size query succeed, so a failure leaves the object closed.
    if (file_ || !path) return 0;
    auto file = std::make_unique<CFile>();
    unsigned long size = 0;
    if (!file->Open(path, flags | CFile::kLittleEndian) || !file->GetSize(&size)) return 0;
    file_ = std::move(file);
    path_ = path;
    size_ = static_cast<uint32_t>(size);
    // The extension decides how AddFile packs. Reading goes by the method in each entry's head, so
    // an archive may mix methods.
    type_ = HasExtension(path, "zpk") ? kTypeLzss : kTypeBlockSort;
    return 1;
}

long CArchive::Open(const char* path) { return OpenFile(path, CFile::kUpdate); }

long CArchive::OpenNew(const char* path) { return OpenFile(path, CFile::kWrite); }

long CArchive::Close() {
    // What was added reaches the disk only as the file closes.
    const bool closed = !file_ || file_->Close();
    // The state is cleared even when closing failed, so the object can be opened again; the result
    // still tells of the failure.
    file_.reset();
    path_.clear();
    size_ = 0;
    searchTable_.clear();
    return closed ? 1 : 0;
}

long CArchive::SetCallback(ArchiveProgressCallback callback, unsigned long interval) {
    callback_ = callback;
    // The interval goes to the LZSS coder alone; Report calls callback_ directly, once for an
    // entry.
    lzss_.SetCallback(callback, interval);
    return 1;
}

void CArchive::Report(unsigned long n) {
    if (callback_) callback_(n, n, true);
}

void CArchive::ReleaseBuffers() {
    output_.reset();
    raw_.reset();
}

// Reads from the current position and leaves the file at the entry's first data byte, where
// ExtractArchive simply reads on. A head whose sizes cannot be right fails here, before anyone
// allocates memory by them.
bool CArchive::ReadEntry(CFile& file, unsigned long fileSize, const char* operation, SChunkHdr& header,
                         std::string& name, unsigned long& dataPosition) {
    unsigned char head[SChunkHdr::kSize];
    if (!file.Read(head, sizeof head)) return false;
    header = SChunkHdr::Load(head);
    name.assign(header.nameLength, '\0');
    if (header.nameLength && !file.Read(&name[0], header.nameLength)) return false;
    if (!file.GetPos(&dataPosition, 0))
        return Logger().Error("CArchive::%s Could not get pos for file \n", operation);
    // Without the comparison a position past the end would wrap to a huge remainder and let any
    // size through; position 120 in a file of 100 bytes gives 0.
    unsigned long rest = dataPosition < fileSize ? fileSize - dataPosition : 0;
    if (!SizesFit(header, rest)) {
        return Logger().Error("CArchive::%s Damaged entry (%s): packed size %lu, unpacked size %lu, method %u, "
                              "%lu bytes left in the archive\n",
                              operation, name.c_str(), static_cast<unsigned long>(header.compressedSize),
                              static_cast<unsigned long>(header.unpackedSize), header.method, rest);
    }
    return true;
}

long CArchive::CreateSearchTable(const char* path) {
    // When a file is already open, path is ignored and the table describes the open archive.
    if (!file_ && !Open(path)) return 0;
    searchTable_.clear();
    if (!file_->Seek(0, CFile::kFromStart))
        return Logger().Error("CArchive::CreateSearchTable Could not set pos for file \n");
    unsigned long fileSize = 0;
    if (!file_->GetSize(&fileSize)) return Logger().Error("CArchive::CreateSearchTable Could not GetSize\n");
    for (;;) {
        Entry entry;
        if (!ReadEntry(*file_, fileSize, "CreateSearchTable", entry.header, entry.name, entry.dataPosition))
            return 0;
        // ReadEntry has checked that the data fits into the rest of the file, so next cannot pass
        // fileSize. Data at 120 with 80 packed bytes gives 200, which ends the walk in a 200-byte
        // archive.
        const unsigned long next = entry.dataPosition + entry.header.compressedSize;
        searchTable_.push_back(std::move(entry));
        if (!file_->Seek(static_cast<long>(next), CFile::kFromStart))
            return Logger().Error("CArchive::CreateSearchTable Could not set pos for file \n");
        if (next == fileSize) {
            Logger().Info("CArchive::CreateSearchTable: Search table created for (%s)", path_.c_str());
            return 1;
        }
    }
}

const CArchive::Entry* CArchive::Find(const char* name) const {
    const size_t length = std::strlen(name);
    for (const Entry& entry : searchTable_) {
        // The length test matters because a stored name may contain a null character: without it
        // the five characters "ab\0cd" would match "ab". Of several entries with the same name the
        // first one wins.
        if (entry.name.size() == length && xStricmp(entry.name.c_str(), name) == 0) return &entry;
    }
    return nullptr;
}

long CArchive::FileExists(const char* name) {
    if (!file_ || !name) return 0;
    // AddFile does not extend the table, so an entry added after it was built is found here once
    // CreateSearchTable has run again.
    if (!searchTable_.empty()) return Find(name) ? 1 : 0;

    if (!file_->Seek(0, CFile::kFromStart)) return Logger().Error("CArchive::FileExists Could not set pos for file \n");
    unsigned long fileSize = 0;
    if (!file_->GetSize(&fileSize)) return Logger().Error("CArchive::FileExists Could not GetSize\n");
    const size_t length = std::strlen(name);
    // Without a table the heads are walked on each call and nothing is remembered, which also
    // moves the file position.
    for (;;) {
        SChunkHdr header;
        std::string entryName;
        unsigned long dataPosition = 0;
        if (!ReadEntry(*file_, fileSize, "FileExists", header, entryName, dataPosition)) return 0;
        if (entryName.size() == length && xStricmp(entryName.c_str(), name) == 0) return 1;
        const unsigned long next = dataPosition + header.compressedSize;
        if (!file_->Seek(static_cast<long>(next), CFile::kFromStart))
            return Logger().Error("CArchive::FileExists Could not set pos for file \n");
        if (next == fileSize) return 0;
    }
}

bool CArchive::Decompress(const SChunkHdr& header) {
    switch (header.method) {
    case SChunkHdr::kStored:
        // Stored data changes hands without a copy and returns before the Report below;
        // ExtractArchive handles stored entries itself and reports them there.
        output_ = std::move(raw_);
        return true;
    case SChunkHdr::kLzss: {
        output_.reset(Alloc(header.unpackedSize));
        if (!output_) return false;
        // The stream must fill the file exactly; a shorter one would leave
        // part of the buffer unwritten.
        unsigned long size = header.unpackedSize;
        bool expanded = lzss_.ExpandBuffer(raw_.get(), header.compressedSize, output_.get(), size, true) &&
                        size == header.unpackedSize;
        raw_.reset();
        if (!expanded) return false;
        break;
    }
    default: {
        unsigned char* block = raw_.release();
        unsigned long size = header.compressedSize;
        int expanded = zzip_.ExpandBuffer(&block, &size, header.unpackedSize);
        // output_ takes whatever block comes back, also after a failure, and the callers'
        // ReleaseBuffers then frees it.
        output_.reset(block);
        if (!expanded || size != header.unpackedSize) return false;
        break;
    }
    }
    // Counts the bytes the entry takes up in the archive, not the unpacked ones.
    Report(SChunkHdr::kSize + header.nameLength + header.compressedSize);
    return true;
}

// Needs a search table, so CreateSearchTable has to come first. The caller owns the result: memory
// from new[] normally, from the sound system when soundBuffer is set. buffer and size are written
// on success alone.
long CArchive::GetFile(const char* name, char** buffer, long* size, bool soundBuffer) {
    if (!file_ || searchTable_.empty() || !name || !buffer || !size) return 0;
    const Entry* entry = Find(name);
    if (!entry) return 0;
    const SChunkHdr& header = entry->header;

    if (!file_->Seek(static_cast<long>(entry->dataPosition), CFile::kFromStart))
        return Logger().Error("CArchive::GetFile Could not set pos for file \n");
    raw_.reset(Alloc(header.compressedSize));
    if (!raw_ || (header.compressedSize && !file_->Read(raw_.get(), header.compressedSize))) {
        raw_.reset();
        return Logger().Error("CArchive::GetFile Could not read data at %i \n",
                              static_cast<int>(entry->dataPosition));
    }
    if (!Decompress(header)) {
        ReleaseBuffers();
        return Logger().Error("CArchive::GetFile Could not decompress file: %s\n", entry->name.c_str());
    }

    // A sound buffer comes from the sound system, so the sound code can
    // take it over and release it.
    char* out = soundBuffer ? static_cast<char*>(platform::AIL_mem_alloc_lock(header.unpackedSize))
                            : new (std::nothrow) char[header.unpackedSize];
    if (!out) {
        ReleaseBuffers();
        return Logger().Error("CArchive::GetFile Could not allocate %lu bytes for file: %s\n",
                              static_cast<unsigned long>(header.unpackedSize), entry->name.c_str());
    }
    // A copy is needed because output_ lives on xAllocMem and could not be released the way the
    // caller releases its buffer.
    if (header.unpackedSize) std::memcpy(out, output_.get(), header.unpackedSize);
    ReleaseBuffers();
    *buffer = out;
    *size = static_cast<long>(header.unpackedSize);
    Logger().Info("Successfully loaded (%s) from archive (%s).", entry->name.c_str(), path_.c_str());
    return 1;
}

long CArchive::AddFile(const char* sourcePath, const char* name, int compress, unsigned long packedSourceSize) {
    if (!file_ || !sourcePath) return 0;
    const char* entryName = name ? name : sourcePath;
    const size_t nameLength = std::strlen(entryName);
    // The head keeps the name length in 16 bits; a length of 65,536 would be stored as 0 and the
    // name's bytes would be read as data.
    if (nameLength > UINT16_MAX) return Logger().Error("CArchive::AddFile Name too long: %s\n", entryName);

    // type_ doubles as the entry's method number, so both sets of constants must agree. From here
    // the method can fall back from block-sorted to LZSS to stored.
    int method = compress ? type_ : SChunkHdr::kStored;
    unsigned long length = 0;
    Buffer content;
    {
        CFile source;
        if (!source.Open(sourcePath, CFile::kRead) || !source.GetSize(&length))
            return Logger().Error("CArchive::AddFile Could not open %s\n", sourcePath);
        // Both sizes of an entry are 32-bit fields.
        if (length > UINT32_MAX) return Logger().Error("CArchive::AddFile File too large: %s\n", sourcePath);
        // Block compression works on the content's own block and needs spare room in it; length
        // goes on counting just the file's bytes.
        unsigned long extra = method == kTypeBlockSort ? zzip_.ExtraBytesNeededForCompression() : 0;
        content.reset(Alloc(length + extra));
        if (!content) return Logger().Error("CArchive::AddFile Could not create filebuffer of size %lu\n", length);
        if (length && !source.Read(content.get(), length))
            return Logger().Error("CArchive::AddFile Could not read %s\n", sourcePath);
    }

    const unsigned char* data = content.get();
    unsigned long dataSize = length;
    Buffer packed;
    if (method == kTypeBlockSort) {
        // A failed block compression leaves the content as it was.
        unsigned char* block = content.release();
        unsigned long blockSize = length;
        int compressed = zzip_.CompressBuffer(&block, &blockSize, 1, 0);
        content.reset(block);
        // Fetched again because CompressBuffer can exchange the block, which would leave the old
        // pointer dangling.
        data = content.get();
        if (compressed) {
            dataSize = blockSize;
        } else {
            method = kTypeLzss;
        }
    }
    // A separate test, not an else, because a failed block compression arrives here as well.
    if (method == kTypeLzss) {
        char* extension = String_FileNameExtension(sourcePath);
        // MP3 and JPEG data is already compressed, so trying again gains little. A file of 2048
        // bytes is stored, one of 2049 is tried.
        bool store = !extension || !*extension || xStricmp(extension, "mp3") == 0 ||
                     xStricmp(extension, "jpg") == 0 || length <= kLzssStoreUpTo;
        String_Free(extension);
        if (!store) {
            // Goes in as the content's length and comes back as the packed length. It is copied to
            // dataSize on success alone, so after a failure data and dataSize still describe the
            // plain content.
            unsigned long packedSize = length;
            packed.reset(lzss_.CompressBuffer(content.get(), packedSize));
            if (packed) {
                data = packed.get();
                dataSize = packedSize;
            }
        }
        if (!packed) method = SChunkHdr::kStored;
    }

    SChunkHdr header;
    header.unpackedSize = static_cast<uint32_t>(length);
    if (method == SChunkHdr::kStored) {
        // A file packed beforehand is stored as it is and unpacked on
        // extraction.
        const char* dot = std::strrchr(sourcePath, '.');
        // For such a file packedSourceSize must be its exact unpacked length, because extraction
        // rejects an entry that unpacks to any other size. The comparison is exact, so an
        // extension in capitals is stored as an ordinary file.
        if (dot && std::strcmp(dot, ".wpk") == 0) {
            method = SChunkHdr::kBlockSort;
            header.unpackedSize = static_cast<uint32_t>(packedSourceSize);
        } else if (dot && std::strcmp(dot, ".zpk") == 0) {
            method = SChunkHdr::kLzss;
            header.unpackedSize = static_cast<uint32_t>(packedSourceSize);
        }
    }
    header.method = static_cast<uint8_t>(method);
    header.compressedSize = static_cast<uint32_t>(dataSize);
    header.nameLength = static_cast<uint16_t>(nameLength);

    unsigned char head[SChunkHdr::kSize];
    header.Store(head);
    // Head, name and data go out in the order ReadEntry expects, at the file's current position;
    // nothing here seeks.
    if (!file_->Write(head, sizeof head) || !file_->Write(entryName, nameLength) ||
        (dataSize && !file_->Write(data, dataSize)))
        return Logger().Error("CArchive::AddFile Could not write %s to %s\n", entryName, path_.c_str());
    size_ += static_cast<uint32_t>(SChunkHdr::kSize + nameLength + dataSize);
    return 1;
}

// Creates the folder before each slash from start on: "out/a/b.txt" makes "out" and then "out/a".
// What follows the last slash is left alone, so a file's full path can be passed.
int CArchive::CreateDirectory(std::string path, unsigned long start) {
    for (size_t from = start;;) {
        size_t slash = path.find('/', from);
        if (slash == std::string::npos) return 1;
        std::string prefix = platform::ResolvePath(path.substr(0, slash));
        // A leading slash gives an empty first part, which is skipped, and folders that exist are
        // not an error.
        if (!prefix.empty() && !platform::PathExists(prefix) && !platform::MakeDirectory(prefix))
            return Logger().Error("CArchive::CreateDirectory: Failed to create directory %s\n", prefix.c_str());
        from = slash + 1;
    }
}

// Uses a handle of its own, so file_ and the search table stay as they are, but it overwrites raw_
// and output_.
long CArchive::ExtractArchive(const char* path, const char* targetFolder, int deleteArchive, int unscrambleAll,
                              int createFolders) {
    CFile archive;
    if (!path || !archive.Open(path, CFile::kRead | CFile::kLittleEndian))
        return Logger().Error("CArchive::ExtractArchive Could not Open%s\n", path ? path : "");
    unsigned long fileSize = 0;
    if (!archive.GetSize(&fileSize)) return Logger().Error("CArchive::ExtractArchive Could not GetSize\n");

    // Every entry is read first, up to the end or the first that cannot be
    // read; the entries are then written in order, each once, while the
    // block-sorted ones are unpacked on the threads of the machine ahead of
    // the writing.
    long result = 1;
    std::vector<ExtractEntry> entries;
    for (;;) {
        ExtractEntry entry;
        unsigned long dataPosition = 0;
        if (!ReadEntry(archive, fileSize, "ExtractArchive", entry.header, entry.name, dataPosition)) {
            // The entries read so far are still written below; result 0 makes the call report
            // failure and keeps the archive from being deleted.
            result = 0;
            break;
        }
        entry.data.reset(Alloc(entry.header.compressedSize));
        if (!entry.data) {
            Logger().Error("CArchive::ExtractArchive Could not create filebuffer of size %d\n",
                           static_cast<int>(entry.header.compressedSize));
            result = 0;
            break;
        }
        if (entry.header.compressedSize && !archive.Read(entry.data.get(), entry.header.compressedSize)) {
            Logger().Error("CArchive::ExtractArchive Could not read file\n");
            result = 0;
            break;
        }
        entries.push_back(std::move(entry));
        unsigned long position = 0;
        if (!archive.GetPos(&position, 0)) {
            Logger().Error("CArchive::ExtractArchive Could not get pos for file \n");
            result = 0;
            break;
        }
        if (position == fileSize) break;
    }
    archive.Close();

    bool skipped = false;
    {
        // Declared before unpackers and therefore destroyed after it, so it outlives the threads.
        const ZzKeepWorkMemory keepWorkMemory;
        // The threads index entries through a reference, so the vector must not grow or shrink
        // from here on. Leaving the block, by break too, joins them.
        BlockUnpackers unpackers(entries, zzip_);
        for (size_t k = 0; k < entries.size(); ++k) {
            ExtractEntry& entry = entries[k];
            const SChunkHdr& header = entry.header;
            std::string target;
            // The name comes from the archive, so it is checked before a folder or file is made
            // for it; a refused one ends the extraction.
            if (!xContainedPath(targetFolder, entry.name, target)) {
                Logger().Error("CArchive::ExtractArchive Refused entry (%s): the name leads outside the target folder\n",
                               entry.name.c_str());
                result = 0;
                break;
            }
            if (createFolders) {
                if (!CreateDirectory(platform::NormalizePath(target), 0)) {
                    result = 0;
                    break;
                }
            } else {
                // An absolute target folder stays absolute; the working
                // folder is never changed for this.
                xCreateDirsForFile(target);
            }

            bool unpacked = true;
            if (header.method == SChunkHdr::kStored) {
                output_ = std::move(entry.data);
                // For a stored entry both sizes are equal, as SizesFit demanded, so this too is
                // the entry's size in the archive.
                Report(SChunkHdr::kSize + header.nameLength + header.unpackedSize);
            } else if (header.method == SChunkHdr::kLzss) {
                // LZSS entries are unpacked here by the writer, through the shared raw_ and
                // output_, so they gain nothing from the threads.
                raw_ = std::move(entry.data);
                unpacked = Decompress(header);
            } else {
                unpacked = unpackers.Unpack(k);
                // Must follow Unpack: once that returns, the entry has reached a final state and
                // no thread touches its data any more.
                output_ = std::move(entry.data);
                if (unpacked) Report(SChunkHdr::kSize + header.nameLength + header.compressedSize);
            }
            if (!unpacked) {
                Logger().Error("CArchive::ExtractArchive Could not decompress file: %s\n", entry.name.c_str());
                result = 0;
                break;
            }

            unsigned char* data = output_.get();
            unsigned long length = header.unpackedSize;
            if ((unscrambleAll || target.find(".ttf") != std::string::npos) && xIsCrypt(data, length)) {
                // The marker is not part of the file, so the length shrinks by it first, and the
                // shorter length is what gets written.
                length -= kScrambleMarkerLength;
                xDecrypt(data, length);
            }

            // The file is written beside its target and renamed over it, so
            // that a running program or library keeps the pages it mapped. A
            // target that is no writable file is left as it is.
            platform::FileStatus status;
            // Noted before writing, because afterwards it decides whether a file that was not
            // written is skipped or ends the extraction.
            const bool existed = platform::StatPath(target, status);
            const WriteResult written = existed && (!status.regular || !status.ownerWritable)
                                            ? WriteResult::kNotWritten
                                            : WriteBeside(target, data, length);
            if (written == WriteResult::kFailed) {
                Logger().Error("CArchive::ExtractArchive Could not write %s\n", target.c_str());
                result = 0;
                break;
            }
            // A target that exists but could not be replaced is passed over: the loop goes on and
            // result stays 1. A new file that cannot be created stops the loop with 0.
            if (written == WriteResult::kNotWritten && existed) {
                Logger().Error("CArchive::ExtractArchive Could not write %s, the file was left as it is\n",
                               target.c_str());
                skipped = true;
            } else if (written == WriteResult::kNotWritten) {
                Logger().Error("CArchive::ExtractArchive Could not create %s\n", target.c_str());
                result = 0;
                break;
            } else {
                xMarkProgramRunnable(target.c_str());
                Logger().Info("CArchive::ExtractArchive: File successfully extracted: %s\n", target.c_str());
            }
            ReleaseBuffers();
            // Needed for stored and skipped entries as well: otherwise the window would stand
            // still, the threads would wait at its end and the writer would unpack the rest alone.
            unpackers.Written(k);
        }
    }

    ReleaseBuffers();
    if (deleteArchive && result == 1) {
        // Result 1 is not enough to delete the archive, since the new contents of skipped files
        // would be lost with it.
        if (skipped) {
            Logger().Error("CArchive::ExtractArchive Kept %s: files were skipped\n", path);
        } else {
            xFileDelete(path);
        }
    }
    return result;
}
