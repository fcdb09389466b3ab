#pragma once
// CNDRX: the general-purpose structured container of the system. Resource
// files, lists, settings and every packet payload between comm nodes are
// NDRX containers: a tree of chunks, a chunk being an ordered list of items,
// an item a keyword with an ordered list of value strings (an item may open
// a sub-chunk). Values are held as text; typed access converts on the way
// in and out. A cursor (the current chunk and its current item) addresses
// items; callers position it and then read or insert at it.
//
// The text form, its reader (Import, Load) and its writer (Export, Save)
// are part of the same class.
//
// ndrx::NewItem below is the typed front end of NewItem.
//
// Variadic tag lists (NewItem, GetItem, NewChunk, ReplaceItem) take the
// tags as int, KLONG values as long, KULONG values as unsigned long, and
// counts and maximum lengths as long. Values are 32-bit as on the wire:
// KLONG and KULONG values outside 32 bits are refused when written and
// range-checked when read.
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "basekit/foundation/containers/llist.h"
#include "basekit/foundation/containers/smartbuffer.h"
#include "basekit/foundation/formats/xmoney.h"
#include "basekit/export.h"

// Tag words of the variadic lists.
enum : int {
    KEND = 0x10000000,
    KBOOL = 0x10000001,         // read: int*                      write: int
    KLONG = 0x10000002,         // read: long*                     write: long
    KULONG = 0x10000003,        // read: unsigned long*            write: unsigned long
    KDOUBLE = 0x10000004,       // read: double*                   write: double
    KSTRING = 0x10000005,       // read: long maxLength, char*     write: const char*
    KMONEY = 0x10000006,        // read: xmoney*                   write: const xmoney*
    KBOOLARRAY = 0x10000007,    // read: long count, int*          write: long count, const int*
    KLONGARRAY = 0x10000008,    // read: long count, long*         write: long count, const long*
    KULONGARRAY = 0x10000009,   // read: long count, unsigned long* write: long count, const unsigned long*
    KDOUBLEARRAY = 0x1000000a,  // read: long count, double*       write: long count, const double*
    KMONEYARRAY = 0x1000000b,   // read: long count, xmoney*       write: long count, const xmoney*
    KARGS = 0x1000000c,         // internal: the first tag is the first variadic argument
};

struct TNDRXChunk;

// One item. One allocation holds this header, the value-pointer array and
// the text area: the keyword and each value, each ended by a zero byte, the
// area ending with 0x00 0xFF. An array value is 0xFD, each element followed
// by a zero byte, then 0xFE; when the array is the last value its 0xFE is
// left out (an array without elements keeps it).
struct BASEKIT_API TNDRXKeyword {
    char* keyword;
    char** values;
    long numValues;
    long dataSize;  // bytes of the text area
    TNDRXChunk* subChunk;
};

// One chunk: its items (the first being the placeholder item that the
// cursor never visits) and the chunk holding the item that opens it.
// Destroying a chunk empties its list without freeing the records.
struct BASEKIT_API TNDRXChunk {
    TNDRXChunk() = default;
    TNDRXChunk(const TNDRXChunk&) = delete;
    TNDRXChunk& operator=(const TNDRXChunk&) = delete;
    ~TNDRXChunk() { items.KillAll(); }

    CLList items;
    TNDRXChunk* parent = nullptr;
};

class BASEKIT_API CNDRX {
public:
    static constexpr long kMaxArrayItems = 65535;
    // The keyword of the placeholder item that starts every chunk.
    static const char* const kPlaceholder;

    CNDRX();
    // Copies share the chunks, items and import text of their source: a
    // change through one is seen through the other, and the content is
    // released with the last copy. Cursor, formats and limits are copied.
    CNDRX(const CNDRX& other);
    CNDRX& operator=(const CNDRX& other);
    virtual long Load(const char* fileName);
    virtual ~CNDRX();

    // Frees every item and chunk and the import text; not initialised after.
    void Free();

    // Settings.
    void SetFloatPrecision(long precision);
    void SetDoublePrecision(long precision);
    void SetMoneyPrecision(long precision);
    void SetMaxLineLength(long length);
    void SetTabSize(unsigned long size) { tabSize = size; }
    void RestartMode(long mode) { restartMode = mode; }
    long GetRestartMode() const { return restartMode; }

    // Cursor.
    void MainChunk();
    long FirstItem();
    long NextItem(long descend = 0);
    long ItemExists();
    long ItemType();
    char* GetKeyword();
    TNDRXKeyword* GetCurKeyword();
    long EnterChunk();
    long ExitChunk();
    long EnterChunk(const char* name, bool logErrors);
    void PushChunk();
    void PopChunk();
    long FindItem(const char* keyword, const char* value1 = nullptr, const char* value2 = nullptr,
                  const char* value3 = nullptr);
    long FindSubChunk(const char* name, const char* value2 = nullptr, const char* value3 = nullptr);
    long FindRawdata(const char* name, const char* value2 = nullptr, const char* value3 = nullptr);
    long GetRawdata() { return 1; }

    // Values of the current item, counted from 0 (the keyword not counted).
    char* GetString(long n);
    long GetNumStrings();
    long GetLong(long n, long* value);
    long GetULong(long n, unsigned long* value);
    long GetFloat(long n, float* value);
    long GetDouble(long n, double* value);
    long GetBool(long n, int* value);
    long GetBool(long n, bool* value);
    long GetMoney(long n, xmoney* value);
    long GetBoolArray(long n, int* values, long count);
    long GetLongArray(long n, long* values, long count);
    long GetULongArray(long n, unsigned long* values, long count);
    long GetDoubleArray(long n, double* values, long count);
    long GetMoneyArray(long n, xmoney* values, long count);
    long GetNumArrayItems(long n, long* count);
    // 0 no current item, 1 comment, 2 absent or plain value, 3 array.
    long GetDataType(long n);
    long IsComment();
    long GetItem(const char* keyword, ...);
    long GetItemVA(const char* keyword, va_list args);
    // Finds the item and stores a new copy (array new) of value 0 in *out,
    // releasing what *out held (array delete).
    long GetString(const char* keyword, char** out, bool logErrors);

    // Changing the tree.
    long NewItem(const char* keyword, ...);
    long NewChunk(int firstTag, ...);
    long ReplaceItem(const char* keyword, ...);
    long KillItem();
    void FreeChunkContent(TNDRXChunk* chunk);

    // Text form.
    long Import(const char* text, long length = -1);
    // As Import, taking over a zero-terminated text made with new[]
    // instead of copying it; the container releases it.
    long ImportAdopted(std::unique_ptr<char[]> text);
    long Export(char* buffer, long capacity, long* size, bool measureOnly);
    long ExportSize(long* size) { return Export(nullptr, 0, size, true); }
    // The bytes Export writes (without its closing zero byte) in one pass:
    // no measuring first. An uninitialised container gives one zero byte,
    // as Export reports for it. 0 when an item cannot be written.
    long ExportText(std::string& out);
    // Writes the text form into "<fileName>.tmp" beside the file and renames
    // it over the file once it is whole on the disk (xReplaceFileContent): a
    // save that fails, on a full disk too, leaves the old file whole. An
    // uninitialised container saves an empty file. 1 on success.
    long Save(const char* fileName);

protected:
    void Init();
    void InsertIDontExist();
    long CreateNewItem(const char* keyword, int firstTag, va_list args);
    long AddLine(const char* line);
    long GetLine(char* buffer, long capacity, long* indentation, bool measureOnly, bool keepCursor);

private:
    // The content that copies share.
    struct Tree {
        Tree() = default;
        Tree(const Tree&) = delete;
        Tree& operator=(const Tree&) = delete;
        ~Tree();
        TNDRXChunk root;
        // The main chunk's placeholder item (its list node and record),
        // set aside by Free for the next Init: a container filled and
        // emptied once per message does not remake it each time.
        CNode* keptPlaceholder = nullptr;
        char* importText = nullptr;
        bool initialised = false;
        // Changes whenever chunks are destroyed, so that copies whose
        // cursor stood in one of them return to the root.
        unsigned long generation = 0;
    };

    // A cursor saved by Export, Save and GetLine: the current chunk and the
    // positions of it and its parents (the lists that were pushed; cursors
    // stand a few levels deep, so these stay inside the object).
    struct SavedCursor {
        TNDRXChunk* chunk = nullptr;
        SmartBuffer<TNDRXChunk*, 8> pushed;
        long count = 0;
    };
    // Reads the tree's import text into items.
    long ReadImportText();
    void SaveCursor(bool allParents, SavedCursor& saved);
    void RestoreCursor(SavedCursor& saved);
    // Renders every line from the main chunk's start, each handed to
    // line(text) until it returns false; the cursor is kept. 1 when all
    // lines went, 0 when a line failed to render or was refused.
    template <class Line>
    long RenderAll(Line line);

    TNDRXChunk* Current();
    TNDRXKeyword* CurrentRecord();
    bool AtPlaceholder();
    const char* Value(long n);
    long ValidateTags(const char* keyword, int firstTag, va_list args);
    void FreeChunks(TNDRXChunk* chunk);
    // Takes the main chunk's placeholder out of its list and keeps it.
    void KeepPlaceholder();
    void ChunkDestroyed() { ++tree_->generation; }
    // Renders the line at the cursor into out and moves on: 1, -1 after
    // the main chunk's last item, 0 on failure.
    long RenderLine(std::string& out, long* indentation);
    bool RenderItem(std::string& out, const TNDRXKeyword* item, long indentation);

    std::shared_ptr<Tree> tree_;
    TNDRXChunk* currentChunk;
    unsigned long generation_ = 0;  // of tree_ when currentChunk was set

    char floatFormat[15];
    char doubleFormat[15];
    long floatPrecision = -1;
    long doublePrecision = -1;
    long moneyPrecision = 10;
    long maxLineLength = 1000000;
    unsigned long tabSize = 1;
    std::vector<TNDRXChunk*> chunkStack;  // PushChunk/PopChunk
    long restartMode = 1;
    std::string scratch_;  // line under construction
    // The reader's last look past blank lines: from any line start in
    // [lookFrom_, lookTo_] the next non-blank line starts at lookTo_.
    const char* lookFrom_ = nullptr;
    const char* lookTo_ = nullptr;
};

// Typed front end of CNDRX::NewItem: each value becomes its tag and an
// argument of the width the tag list reads, so a literal 5 cannot reach the
// list as a 32-bit int where a long is read. bool: KBOOL; signed integers:
// KLONG; unsigned integers: KULONG; float and double: KDOUBLE; text:
// KSTRING; xmoney: KMONEY; vectors of long, unsigned long, double and
// xmoney: the array tags.
namespace ndrx {
namespace detail {

BASEKIT_API inline auto Tagged(bool v) { return std::make_tuple(static_cast<int>(KBOOL), v ? 1 : 0); }
template <typename T, std::enable_if_t<std::is_integral<T>::value && !std::is_same<T, bool>::value, int> = 0>
BASEKIT_API auto Tagged(T v) {
    if constexpr (std::is_signed<T>::value) return std::make_tuple(static_cast<int>(KLONG), static_cast<long>(v));
    else return std::make_tuple(static_cast<int>(KULONG), static_cast<unsigned long>(v));
}
BASEKIT_API inline auto Tagged(double v) { return std::make_tuple(static_cast<int>(KDOUBLE), v); }
BASEKIT_API inline auto Tagged(const char* v) { return std::make_tuple(static_cast<int>(KSTRING), v); }
BASEKIT_API inline auto Tagged(const std::string& v) { return std::make_tuple(static_cast<int>(KSTRING), v.c_str()); }
BASEKIT_API inline auto Tagged(const xmoney& v) { return std::make_tuple(static_cast<int>(KMONEY), &v); }
template <typename T>
BASEKIT_API auto TaggedArray(int tag, const std::vector<T>& v) {
    return std::make_tuple(tag, static_cast<long>(v.size()), v.data());
}
BASEKIT_API inline auto Tagged(const std::vector<long>& v) { return TaggedArray(KLONGARRAY, v); }
BASEKIT_API inline auto Tagged(const std::vector<unsigned long>& v) { return TaggedArray(KULONGARRAY, v); }
BASEKIT_API inline auto Tagged(const std::vector<double>& v) { return TaggedArray(KDOUBLEARRAY, v); }
BASEKIT_API inline auto Tagged(const std::vector<xmoney>& v) { return TaggedArray(KMONEYARRAY, v); }

} // namespace detail

template <typename... Values>
BASEKIT_API long NewItem(CNDRX& ndrx, const char* keyword, const Values&... values) {
    return std::apply([&](auto... args) { return ndrx.NewItem(keyword, args...); },
                      std::tuple_cat(detail::Tagged(values)..., std::make_tuple(static_cast<int>(KEND))));
}

} // namespace ndrx
