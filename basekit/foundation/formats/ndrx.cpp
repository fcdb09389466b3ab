// The container's tree, cursor and typed access.
#include "basekit/foundation/formats/ndrx.h"

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "basekit/foundation/containers/memory.h"
#include "basekit/foundation/formats/ndrxitem.h"
#include "basekit/foundation/formats/xmoney.h"
#include "basekit/foundation/formats/xstring.h"

namespace ndrxdetail {

ZR_MODULE_LOG(Logger, "container.ndrx")

TNDRXKeyword* ItemArea::MakeRecord() const {
    const size_t numValues = starts.size() - 1;
    const size_t size = sizeof(TNDRXKeyword) + numValues * sizeof(char*) + bytes.size();
    // Too large a record gives null just as a failed allocation does, so CreateNewItem reports
    // both as out of memory.
    if (size > 0x7FFFFFFFul) return nullptr;
    auto* record = static_cast<TNDRXKeyword*>(xAllocMem(static_cast<unsigned long>(size)));
    if (!record) return nullptr;
    record->values = reinterpret_cast<char**>(record + 1);
    char* text = reinterpret_cast<char*>(record->values + numValues);
    std::memcpy(text, bytes.data(), bytes.size());
    record->keyword = text;
    for (size_t i = 0; i < numValues; ++i) record->values[i] = text + starts[i + 1];
    record->numValues = static_cast<long>(numValues);
    record->dataSize = static_cast<long>(bytes.size());
    record->subChunk = nullptr;
    return record;
}

// Releases the record with its pointers and text, but not the sub-chunk it may point to; callers
// have to deal with subChunk first.
void FreeRecord(TNDRXKeyword* record) { xFreeMem(record); }

// Makes a record without values, the form used for the placeholder. The two extra bytes are the
// closing zero and the area end mark. IsPlaceholderRecord tests for exactly this layout, so the
// two must change together.
TNDRXKeyword* MakeKeywordRecord(const char* keyword) {
    const size_t length = std::strlen(keyword);
    auto* record = static_cast<TNDRXKeyword*>(xAllocMem(static_cast<unsigned long>(sizeof(TNDRXKeyword) + length + 2)));
    if (!record) return nullptr;
    char* text = reinterpret_cast<char*>(record + 1);
    std::memcpy(text, keyword, length);
    text[length] = '\0';
    text[length + 1] = kAreaEnd;
    record->keyword = text;
    // There is no pointer table here, and this address is really the text. With numValues 0
    // nothing may read through it.
    record->values = reinterpret_cast<char**>(record + 1);
    record->numValues = 0;
    record->dataSize = static_cast<long>(length + 2);
    record->subChunk = nullptr;
    return record;
}

namespace {

// Set when the thread's area has been destroyed (the thread is ending).
// Initial-exec, as the thread record: the library is loaded with the
// program, and every item built or read looks here.
__attribute__((tls_model("initial-exec"))) thread_local bool t_areaGone = false;

struct ThreadAreaHolder {
    // The destructor body runs before the area member is destroyed, so the flag is already set
    // when the area goes.
    ~ThreadAreaHolder() { t_areaGone = true; }
    ItemArea area;
};

} // namespace

// Normally borrows the one area of the thread, so its memory is reused from item to item. Two
// ScratchArea objects alive on one thread share that area, and the later build overwrites the
// earlier one. Once the thread's area is gone, the object's own area serves instead.
ScratchArea::ScratchArea() : area_(&own_) {
    if (t_areaGone) return;
    __attribute__((tls_model("initial-exec"))) thread_local ThreadAreaHolder holder;
    area_ = &holder.area;
}

} // namespace ndrxdetail

using namespace ndrxdetail;

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Sign and digits as scanf reads them: blanks skipped, trailing text
// ignored. The magnitude saturates beyond 64 bits.
bool ScanInteger(const char* s, bool& negative, uint64_t& magnitude) {
    while (IsSpace(*s)) ++s;
    negative = *s == '-';
    if (*s == '-' || *s == '+') ++s;
    if (*s < '0' || *s > '9') return false;
    magnitude = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        // The test comes before the multiplication, so the product cannot wrap. Once saturated the
        // value stays at the maximum, and both callers then reject it as beyond 32 bits.
        if (magnitude > (UINT64_MAX - 9) / 10) magnitude = UINT64_MAX;
        else magnitude = magnitude * 10 + static_cast<uint64_t>(*s - '0');
    }
    return true;
}

// "%ld" of a 32-bit program; values outside 32 bits fail.
bool ParseLong(const char* s, long* out) {
    bool negative;
    uint64_t magnitude;
    if (!ScanInteger(s, negative, magnitude)) return false;
    // The negative side reaches one further: -2147483648 is accepted, while 2147483648 fails.
    if (magnitude > (negative ? 2147483648ull : 2147483647ull)) return false;
    *out = negative ? -static_cast<long>(magnitude) : static_cast<long>(magnitude);
    return true;
}

// "%lu" of a 32-bit program: a minus sign negates modulo 2^32.
bool ParseULong(const char* s, unsigned long* out) {
    bool negative;
    uint64_t magnitude;
    if (!ScanInteger(s, negative, magnitude) || magnitude > 0xFFFFFFFFull) return false;
    // The subtraction is done in 32 bits, so "-1" gives 4294967295 although unsigned long may be
    // wider.
    uint32_t value = static_cast<uint32_t>(magnitude);
    *out = negative ? static_cast<uint32_t>(0u - value) : value;
    return true;
}

bool ParseDouble(const char* s, double* out) {
    char* end = nullptr;
    double d = std::strtod(s, &end);
    // strtod leaves end at the start when it converts nothing. Text after a number is ignored, as
    // it is for integers.
    if (end == s) return false;
    *out = d;
    return true;
}

// The words match in any case. Other text fails and leaves *out untouched, so "2" is not taken as
// true.
bool ParseBool(const char* s, int* out) {
    if (!xStricmp(s, "TRUE") || !strcmp(s, "1") || !xStricmp(s, "YES")) {
        *out = 1;
        return true;
    }
    if (!xStricmp(s, "FALSE") || !strcmp(s, "0") || !xStricmp(s, "NO")) {
        *out = 0;
        return true;
    }
    return false;
}

// Trailing zeros after the point go, and the point when nothing is left.
void StripZeros(std::string& text) {
    // Without a point the zeros are significant: "100" stays, while "1.500" becomes "1.5" and
    // "2.000" becomes "2". The point also stops the loop below, so the text cannot run empty
    // there.
    if (text.find('.') == std::string::npos) return;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
}

void AppendDouble(std::string& out, double d, long precision) {
    // The largest double has 309 digits before the point. With a sign, the point and the ten
    // fraction digits that SetDoublePrecision allows at most, it still fits.
    char buffer[400];
    int n = precision < 0 ? std::snprintf(buffer, sizeof buffer, "%f", d)
                          : std::snprintf(buffer, sizeof buffer, "%.*f", static_cast<int>(precision), d);
    std::string text(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    StripZeros(text);
    out += text;
}

void AppendMoney(std::string& out, const xmoney& m, long precision) {
    char buffer[xmoney::GetMaxStringSize() + 1];
    std::string text = m.ToString(buffer, -1, precision, xmoney::ROUND_NONE);
    StripZeros(text);
    out += text;
}

// The decimal text of an integer and the value's closing zero byte.
template <typename T>
void AppendInteger(std::string& out, T value) {
    char digits[24];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, static_cast<size_t>(end.ptr - digits));
    out += '\0';
}

void AppendValue(std::string& out, const char* text) {
    out += text;
    out += '\0';
}

// Destroys every record and sub-chunk below chunk and empties it, without
// recursion. Destroyed sub-chunks are reported to gone when given.
void DestroyChunkContent(TNDRXChunk* chunk, std::vector<TNDRXChunk*>* gone) {
    std::vector<TNDRXChunk*> pending;
    auto drain = [&pending](TNDRXChunk* c) {
        for (short more = c->items.First(); more; more = c->items.Next()) {
            auto* record = static_cast<TNDRXKeyword*>(c->items.Get());
            if (!record) continue;
            // The sub-chunk pointer has to be saved before the record that holds it is freed.
            if (record->subChunk) pending.push_back(record->subChunk);
            FreeRecord(record);
        }
        c->items.KillAll();
    };
    drain(chunk);
    while (!pending.empty()) {
        TNDRXChunk* c = pending.back();
        pending.pop_back();
        drain(c);
        if (gone) gone->push_back(c);
        delete c;
    }
}

} // namespace

const char* const CNDRX::kPlaceholder = "; I don't exist";

CNDRX::Tree::~Tree() {
    DestroyChunkContent(&root, nullptr);
    // A kept placeholder has been taken out of the root's list, so draining the root does not
    // reach it. The record goes first because the node holds the pointer to it.
    if (keptPlaceholder) {
        FreeRecord(static_cast<TNDRXKeyword*>(keptPlaceholder->data));
        CLList::FreeNode(keptPlaceholder);
    }
    delete[] importText;
}

// Each new container begins with a tree of its own that has no placeholder yet; Init adds it, at
// the latest when the first item is created.
CNDRX::CNDRX() : tree_(std::make_shared<Tree>()), currentChunk(&tree_->root) {
    RestartMode(1);
    SetMaxLineLength(0);
    SetFloatPrecision(-1);
    SetDoublePrecision(-1);
    SetMoneyPrecision(-1);
}

// Copies share the tree but have their own current chunk, stack and settings. The position inside
// a chunk lies in that chunk's list, so copies standing in the same chunk move each other's
// current item.
CNDRX::CNDRX(const CNDRX& other)
    : tree_(other.tree_),
      currentChunk(other.currentChunk),
      generation_(other.generation_),
      floatPrecision(other.floatPrecision),
      doublePrecision(other.doublePrecision),
      moneyPrecision(other.moneyPrecision),
      maxLineLength(other.maxLineLength),
      tabSize(other.tabSize),
      chunkStack(other.chunkStack),
      restartMode(other.restartMode) {
    std::memcpy(floatFormat, other.floatFormat, sizeof floatFormat);
    std::memcpy(doubleFormat, other.doubleFormat, sizeof doubleFormat);
}

CNDRX& CNDRX::operator=(const CNDRX& other) {
    if (this == &other) return *this;
    tree_ = other.tree_;
    currentChunk = other.currentChunk;
    generation_ = other.generation_;
    std::memcpy(floatFormat, other.floatFormat, sizeof floatFormat);
    std::memcpy(doubleFormat, other.doubleFormat, sizeof doubleFormat);
    floatPrecision = other.floatPrecision;
    doublePrecision = other.doublePrecision;
    moneyPrecision = other.moneyPrecision;
    maxLineLength = other.maxLineLength;
    tabSize = other.tabSize;
    chunkStack = other.chunkStack;
    restartMode = other.restartMode;
    return *this;
}

// The content goes with the last copy (Tree's destructor).
CNDRX::~CNDRX() = default;

// Brings this object's cursor up to date before it is used. The tree's generation rises when
// sub-chunks are destroyed; a copy whose own number is behind returns to the root and drops its
// stack, since those pointers may lead to deleted chunks.
TNDRXChunk* CNDRX::Current() {
    if (generation_ != tree_->generation) {
        // Another copy destroyed chunks; this cursor may have stood in one.
        currentChunk = &tree_->root;
        chunkStack.clear();
        generation_ = tree_->generation;
    }
    return currentChunk;
}

TNDRXKeyword* CNDRX::CurrentRecord() { return static_cast<TNDRXKeyword*>(Current()->items.Get()); }

// Node 0 of a chunk is the placeholder that stands before the real items, so the cursor always has
// a node to insert after. It must not be entered, replaced or killed.
bool CNDRX::AtPlaceholder() {
    CLList& items = Current()->items;
    return items.Exists() && items.GetCurrNodeNr() == 0;
}

// Null stands for no current item as well as for an index outside 0 to numValues - 1, which lets
// the typed getters pass the result on unchecked.
const char* CNDRX::Value(long n) {
    TNDRXKeyword* record = CurrentRecord();
    if (!record || n < 0 || n >= record->numValues) return nullptr;
    return record->values[n];
}

// Empties chunk but leaves it in place. Without destroyed sub-chunks the generation stays, since
// losing plain records makes no chunk pointer stale.
void CNDRX::FreeChunks(TNDRXChunk* chunk) {
    std::vector<TNDRXChunk*> gone;
    DestroyChunkContent(chunk, &gone);
    if (gone.empty()) return;
    ++tree_->generation;
    // Taking over the new number keeps this object's cursor where it is, while the other copies
    // fall back to the root at their next access. Its own stack is therefore cleared of the
    // destroyed chunks here.
    generation_ = tree_->generation;
    for (TNDRXChunk* c : gone) {
        for (auto it = chunkStack.begin(); it != chunkStack.end();) {
            it = *it == c ? chunkStack.erase(it) : it + 1;
        }
    }
}

namespace {

// A record as MakeKeywordRecord makes it for the placeholder.
bool IsPlaceholderRecord(const TNDRXKeyword* record) {
    static const size_t length = std::strlen(CNDRX::kPlaceholder);
    return record && !record->subChunk && record->numValues == 0 &&
           record->dataSize == static_cast<long>(length + 2) &&
           record->keyword == reinterpret_cast<const char*>(record + 1) &&
           std::memcmp(record->keyword, CNDRX::kPlaceholder, length + 1) == 0;
}

} // namespace

// Takes the placeholder's node with its record out of the root so that the next Init can insert it
// again without allocating. Does nothing when one is already kept or the first record has another
// form.
void CNDRX::KeepPlaceholder() {
    CLList& items = tree_->root.items;
    if (tree_->keptPlaceholder || !items.First() || !IsPlaceholderRecord(static_cast<TNDRXKeyword*>(items.Get()))) {
        return;
    }
    tree_->keptPlaceholder = items.RemoveNode();
}

void CNDRX::Free() {
    Current();
    // Has to come before FreeChunks, which would destroy the placeholder with the other records.
    KeepPlaceholder();
    if (tree_->root.items.GetNumNodes() != 0) FreeChunks(&tree_->root);
    chunkStack.clear();
    delete[] tree_->importText;
    tree_->importText = nullptr;
    tree_->initialised = false;
    currentChunk = &tree_->root;
}

void CNDRX::FreeChunkContent(TNDRXChunk* chunk) {
    if (chunk) FreeChunks(chunk);
}

void CNDRX::Init() {
    Free();
    currentChunk = &tree_->root;
    if (CNode* kept = tree_->keptPlaceholder) {
        // Cleared as the node goes back into the list, so that the list alone owns it and Tree's
        // destructor does not free it twice.
        tree_->keptPlaceholder = nullptr;
        tree_->root.items.InsertLast(kept, 1);
    } else {
        InsertIDontExist();
    }
    tree_->initialised = true;
}

// Throws when memory runs out, unlike the item functions, which return 0. The record is freed
// first if the list did not take it.
void CNDRX::InsertIDontExist() {
    TNDRXKeyword* record = MakeKeywordRecord(kPlaceholder);
    if (!record) throw std::bad_alloc();
    if (!Current()->items.InsertLast(record)) {
        FreeRecord(record);
        throw std::bad_alloc();
    }
}

// ---- settings ----

namespace {

// 0..10 fraction digits ("%.<n>f"), above 10 counts as 10, negative: "%f".
// The conversion is "f" or "lf".
long FormatFor(long precision, char (&format)[15], const char* conversion) {
    if (precision > 10) precision = 10;
    if (precision < 0) {
        std::snprintf(format, sizeof format, "%%%s", conversion);
        return -1;
    }
    std::snprintf(format, sizeof format, "%%.%ld%s", precision, conversion);
    return precision;
}

} // namespace

void CNDRX::SetFloatPrecision(long precision) { floatPrecision = FormatFor(precision, floatFormat, "f"); }
void CNDRX::SetDoublePrecision(long precision) { doublePrecision = FormatFor(precision, doubleFormat, "lf"); }

void CNDRX::SetMoneyPrecision(long precision) {
    // As an unsigned number a negative precision is huge, so it also becomes 10; the constructor's
    // -1 therefore means ten digits.
    moneyPrecision = static_cast<unsigned long>(precision) > 10 ? 10 : precision;
}

void CNDRX::SetMaxLineLength(long length) {
    // 0 selects the default of 1000000, and a negative length changes nothing.
    if (length == 0) maxLineLength = 1000000;
    else if (length > 0) maxLineLength = length;
}

// ---- cursor ----

void CNDRX::MainChunk() {
    Current();
    currentChunk = &tree_->root;
}

// Stops on the placeholder first and then steps past it, so the result is 0 for a chunk that has
// no real items.
long CNDRX::FirstItem() {
    CLList& items = Current()->items;
    if (!items.First()) return 0;
    return items.Next();
}

// With descend set this walks the tree in depth: an item with a sub-chunk is entered, and at the
// end of a chunk the cursor returns to the parent and moves past the chunk's item. That return
// gives 0 even if the parent has more items, so 0 marks the end of one chunk and not of the whole
// walk.
long CNDRX::NextItem(long descend) {
    TNDRXChunk* chunk = Current();
    if (descend) {
        TNDRXKeyword* record = CurrentRecord();
        if (record && record->subChunk && !AtPlaceholder()) return EnterChunk();
        if (chunk->items.Next()) return 1;
        if (chunk == &tree_->root) return 0;
        currentChunk = chunk->parent;
        currentChunk->items.Next();
        return 0;
    }
    return chunk->items.Next();
}

long CNDRX::ItemExists() { return Current()->items.Exists(); }

long CNDRX::ItemType() {
    TNDRXKeyword* record = CurrentRecord();
    if (!record) return 0;
    return record->subChunk ? 2 : 1;
}

char* CNDRX::GetKeyword() {
    TNDRXKeyword* record = CurrentRecord();
    return record ? record->keyword : nullptr;
}

TNDRXKeyword* CNDRX::GetCurKeyword() { return CurrentRecord(); }

// Succeeds for an empty sub-chunk too, as the result of FirstItem is not looked at; ItemExists
// tells whether there is an item.
long CNDRX::EnterChunk() {
    TNDRXKeyword* record = CurrentRecord();
    if (!record || !record->subChunk || AtPlaceholder()) return 0;
    currentChunk = record->subChunk;
    FirstItem();
    return 1;
}

long CNDRX::ExitChunk() {
    TNDRXChunk* chunk = Current();
    if (chunk == &tree_->root) return 0;
    // The parent's list kept its position, so the cursor is on the item that holds the chunk just
    // left.
    currentChunk = chunk->parent;
    return 1;
}

long CNDRX::EnterChunk(const char* name, bool logErrors) {
    if (!name || !*name) {
        if (logErrors) Logger().Error("CNDRX::EnterNamedChunk: Chunk name is missing.");
        return 0;
    }
    // The search begins at the root and covers its direct items only, so a chunk nested deeper is
    // not found by name. Restart mode stays at 1 afterwards, and after a failed search the cursor
    // is no longer where the caller had it.
    MainChunk();
    RestartMode(1);
    if (!FindItem("{", name)) {
        if (logErrors) Logger().Error("CNDRX::EnterNamedChunk: Can't find chunk named %s.", name);
        return 0;
    }
    if (!EnterChunk()) {
        if (logErrors) Logger().Error("CNDRX::EnterNamedChunk: Failed to enter chunk named %s.", name);
        return 0;
    }
    return 1;
}

void CNDRX::PushChunk() { chunkStack.push_back(Current()); }

void CNDRX::PopChunk() {
    // Called for its effect: if another copy destroyed chunks, it clears the stack before a stale
    // pointer can be taken from it.
    Current();
    if (chunkStack.empty()) return;
    currentChunk = chunkStack.back();
    chunkStack.pop_back();
}

// Finds the next item whose keyword and first values match, ignoring case. The current item is
// tested first, so a repeated call finds the same item again unless the caller moves on. With
// restart mode 0 the search ends at the last item; otherwise it wraps once and ends where it
// began.
long CNDRX::FindItem(const char* keyword, const char* value1, const char* value2, const char* value3) {
    if (!keyword) return 0;
    CLList& items = Current()->items;
    if (!items.Exists() && restartMode == 0) return 0;
    const char* wanted[3];
    int count = 0;
    for (const char* v : {value1, value2, value3}) {
        // Null values are left out and the others move up, so a null value1 makes value2 the text
        // compared with the item's first value.
        if (v) wanted[count++] = v;
    }
    // The search needs a real item as its starting point, because meeting that item again is what
    // ends it.
    if (!items.Exists() || AtPlaceholder()) {
        if (!FirstItem()) return 0;
    }
    const void* start = items.Get();
    bool wrapped = false;
    for (;;) {
        const auto* record = static_cast<const TNDRXKeyword*>(items.Get());
        // The count is tested before the values are read; an item may have more values than were
        // asked for.
        if (!xStricmp(record->keyword, keyword) && record->numValues >= count) {
            int i = 0;
            while (i < count && !xStricmp(record->values[i], wanted[i])) ++i;
            if (i == count) return 1;
        }
        if (!items.Next()) {
            if (restartMode == 0 || wrapped) return 0;
            wrapped = true;
            if (!FirstItem()) return 0;
        }
        if (items.Get() == start) return 0;
    }
}

long CNDRX::FindSubChunk(const char* name, const char* value2, const char* value3) {
    return FindItem("{", name, value2, value3);
}

long CNDRX::FindRawdata(const char* name, const char* value2, const char* value3) {
    return FindItem("[", name, value2, value3);
}

// ---- reading values ----

char* CNDRX::GetString(long n) { return const_cast<char*>(Value(n)); }

long CNDRX::GetNumStrings() {
    TNDRXKeyword* record = CurrentRecord();
    return record ? record->numValues : 0;
}

namespace {

// Converts the value text with parse, or reads it as T and narrows it.
template <typename T, typename Parse>
long Scan(const char* v, T* value, Parse parse) {
    return v && value && parse(v, value) ? 1 : 0;
}

// Reads into a wider variable first, so the caller's value stays unchanged when the text does not
// convert.
template <typename T, typename Wide, typename Parse>
long ScanNarrow(const char* v, T* value, Parse parse) {
    Wide wide;
    if (!value || !Scan(v, &wide, parse)) return 0;
    *value = static_cast<T>(wide);
    return 1;
}

} // namespace

long CNDRX::GetLong(long n, long* value) { return Scan(Value(n), value, ParseLong); }
long CNDRX::GetULong(long n, unsigned long* value) { return Scan(Value(n), value, ParseULong); }
long CNDRX::GetFloat(long n, float* value) { return ScanNarrow<float, double>(Value(n), value, ParseDouble); }
long CNDRX::GetDouble(long n, double* value) { return Scan(Value(n), value, ParseDouble); }
long CNDRX::GetBool(long n, int* value) { return Scan(Value(n), value, ParseBool); }
long CNDRX::GetBool(long n, bool* value) { return ScanNarrow<bool, int>(Value(n), value, ParseBool); }

long CNDRX::GetMoney(long n, xmoney* value) {
    const char* v = Value(n);
    if (!v || !value) return 0;
    *value = xmoney(v);
    return 1;
}

namespace {

// Reads count elements of the array value v of record with convert.
template <typename T, typename Convert>
long ReadArray(const TNDRXKeyword* record, const char* v, T* values, long count, Convert convert) {
    // The value must start with the array mark, so a plain value is not read as an array of one.
    if (!record || !v || *v != kArrayStart || count < 0 || count > CNDRX::kMaxArrayItems) return 0;
    if (count > 0 && !values) return 0;
    ArrayElements elements(v, AreaEnd(record));
    for (long i = 0; i < count; ++i) {
        const char* element = elements.Next();
        // Fails when the array has fewer than count elements; further elements are ignored.
        // Elements converted before a failure are already in values, so the buffer may be partly
        // filled.
        if (!element || !convert(element, &values[i])) return 0;
    }
    return 1;
}

bool ConvertMoney(const char* s, xmoney* m) {
    *m = xmoney(s);
    return true;
}

} // namespace

long CNDRX::GetBoolArray(long n, int* values, long count) {
    return ReadArray(CurrentRecord(), Value(n), values, count, ParseBool);
}

long CNDRX::GetLongArray(long n, long* values, long count) {
    return ReadArray(CurrentRecord(), Value(n), values, count, ParseLong);
}

long CNDRX::GetULongArray(long n, unsigned long* values, long count) {
    return ReadArray(CurrentRecord(), Value(n), values, count, ParseULong);
}

long CNDRX::GetDoubleArray(long n, double* values, long count) {
    return ReadArray(CurrentRecord(), Value(n), values, count, ParseDouble);
}

long CNDRX::GetMoneyArray(long n, xmoney* values, long count) {
    return ReadArray(CurrentRecord(), Value(n), values, count, ConvertMoney);
}

// Counts by walking the elements. *count is set only on success, which includes 0 for an empty
// array.
long CNDRX::GetNumArrayItems(long n, long* count) {
    const char* v = Value(n);
    if (!v || !count || *v != kArrayStart) return 0;
    ArrayElements elements(v, AreaEnd(CurrentRecord()));
    long found = 0;
    while (elements.Next()) ++found;
    *count = found;
    return 1;
}

// Returns 0 without a current item, 1 for a value that starts with ';', 3 for an array and 2
// otherwise. A missing value also gives 2, so the result does not show that value n exists.
long CNDRX::GetDataType(long n) {
    if (!CurrentRecord()) return 0;
    const char* v = Value(n);
    if (!v) return 2;
    if (*v == ';') return 1;
    if (*v == kArrayStart) return 3;
    return 2;
}

long CNDRX::IsComment() {
    const char* keyword = GetKeyword();
    if (!keyword) return 0;
    // An empty keyword or one that begins with a blank or tab counts as a comment, as well as one
    // that begins with ';'.
    return *keyword == 0 || *keyword == ';' || *keyword == ' ' || *keyword == '\t' ? 1 : 0;
}

long CNDRX::GetItem(const char* keyword, ...) {
    va_list args;
    va_start(args, keyword);
    long result = GetItemVA(keyword, args);
    va_end(args);
    return result;
}

namespace {

// The element pointer type of an array reader.
template <typename>
struct ElementPointer;
// Takes T from the reader's own signature, so va_arg asks for exactly the pointer type that the
// reader fills.
template <typename T>
struct ElementPointer<long (CNDRX::*)(long, T*, long)> {
    using type = T*;
};

} // namespace

// Reads the values in order, one for each tag up to KEND; a null keyword means the current item.
// Tags beyond the item's values fail, while surplus values are ignored. Targets filled before a
// failure keep their new contents.
long CNDRX::GetItemVA(const char* keyword, va_list args) {
    if (keyword && !FindItem(keyword)) return 0;
    TNDRXKeyword* record = CurrentRecord();
    if (!record) return 0;
    long next = 0;
    long n = 0;
    // The count, then the element pointer of the array reader's type.
    auto readArray = [&](auto get) {
        // The count is taken in a statement of its own because the arguments must leave the list
        // in the order passed, count before pointer.
        long count = va_arg(args, long);
        return (this->*get)(n, va_arg(args, typename ElementPointer<decltype(get)>::type), count);
    };
    for (;;) {
        int tag = va_arg(args, int);
        if (tag == KEND) return 1;
        if (next >= record->numValues) return 0;
        n = next++;
        const char* v = record->values[n];
        long ok = 0;
        switch (tag) {
        case KBOOL: ok = GetBool(n, va_arg(args, int*)); break;
        case KLONG: ok = GetLong(n, va_arg(args, long*)); break;
        case KULONG: ok = GetULong(n, va_arg(args, unsigned long*)); break;
        case KDOUBLE: ok = GetDouble(n, va_arg(args, double*)); break;
        case KMONEY: ok = GetMoney(n, va_arg(args, xmoney*)); break;
        case KSTRING: {
            long maxLength = va_arg(args, long);
            char* buffer = va_arg(args, char*);
            size_t length = std::strlen(v);
            // maxLength leaves out the closing zero: with 10, text of ten characters is copied and
            // the buffer needs 11 bytes. Longer text fails and is not cut.
            if (buffer && maxLength >= 0 && length <= static_cast<unsigned long>(maxLength)) {
                std::memcpy(buffer, v, length + 1);
                ok = 1;
            }
            break;
        }
        case KBOOLARRAY: ok = readArray(&CNDRX::GetBoolArray); break;
        case KLONGARRAY: ok = readArray(&CNDRX::GetLongArray); break;
        case KULONGARRAY: ok = readArray(&CNDRX::GetULongArray); break;
        case KDOUBLEARRAY: ok = readArray(&CNDRX::GetDoubleArray); break;
        case KMONEYARRAY: ok = readArray(&CNDRX::GetMoneyArray); break;
        default:
            Logger().Error("Unknown data type (Missing KEND?) in keyword \"%s\"", record->keyword);
            return 0;
        }
        if (!ok) return 0;
    }
}

// Returns a copy that the caller releases with delete[]. The pointer in *out must be null or come
// from new[], as it is released when the new text replaces it.
long CNDRX::GetString(const char* keyword, char** out, bool logErrors) {
    if (!keyword || !out) {
        Logger().Error("CNDRX::GetString: Missing variable(s).");
        return 0;
    }
    if (!FindItem(keyword)) {
        if (logErrors) Logger().Error("CNDRX::GetString: Unable to find item: %s", keyword);
        return 0;
    }
    const char* v = Value(0);
    if (!v) {
        if (logErrors) Logger().Error("CNDRX::GetString: Failed to get string: %s", keyword);
        return 0;
    }
    size_t length = std::strlen(v);
    char* copy = new (std::nothrow) char[length + 1];
    if (!copy) {
        Logger().Error("CNDRX::GetString: Out of memory.");
        return 0;
    }
    std::memcpy(copy, v, length + 1);
    // Done after the copy is complete, so a failed call leaves the caller's old string as it was.
    delete[] *out;
    *out = copy;
    return 1;
}

// ---- changing the tree ----

namespace {

// Builds the text area from a tag list; false (after logging) on a fault.
bool BuildArea(const char* keyword, int firstTag, va_list args, ItemArea& area, long doublePrecision,
               long moneyPrecision) {
    area.Clear();
    area.AddString(keyword, std::strlen(keyword));
    bool lastIsArray = false;
    long lastCount = 0;
    std::string& b = area.bytes;
    auto refuse = [keyword](const char* what) { return Logger().Error("%s in keyword \"%s\"", what, keyword); };
    // KARGS means that the first tag is itself in the list. NewChunk has already taken it as a
    // named parameter and passes it in directly.
    for (int tag = firstTag == KARGS ? va_arg(args, int) : firstTag; tag != KEND; tag = va_arg(args, int)) {
        // Reset for each tag, so that Finish hears of an array only when it is the last value of
        // the item.
        lastIsArray = false;
        switch (tag) {
        case KBOOL:
            area.Begin();
            AppendValue(b, va_arg(args, int) ? "TRUE" : "FALSE");
            continue;
        case KLONG: {
            long v = va_arg(args, long);
            // ParseLong rejects numbers outside 32 bits, so such a value could be stored but not
            // read back.
            if (v < INT32_MIN || v > INT32_MAX) return refuse("Value out of 32-bit range");
            area.Begin();
            AppendInteger(b, v);
            continue;
        }
        case KULONG: {
            unsigned long v = va_arg(args, unsigned long);
            if (v > UINT32_MAX) return refuse("Value out of 32-bit range");
            area.Begin();
            AppendInteger(b, v);
            continue;
        }
        case KDOUBLE:
            area.Begin();
            AppendDouble(b, va_arg(args, double), doublePrecision);
            b += '\0';
            continue;
        case KSTRING: {
            const char* s = va_arg(args, const char*);
            if (!s) return refuse("Tried to add NULL string");
            area.AddString(s, std::strlen(s));
            continue;
        }
        case KMONEY: {
            const xmoney* m = va_arg(args, const xmoney*);
            if (!m) return refuse("Tried to add NULL value");
            area.Begin();
            AppendMoney(b, *m, moneyPrecision);
            b += '\0';
            continue;
        }
        case KBOOLARRAY:
        case KLONGARRAY:
        case KULONGARRAY:
        case KDOUBLEARRAY:
        case KMONEYARRAY:
            break;
        default:
            return refuse("Unknown data type (Missing KEND?)");
        }
        // Reached by the array tags alone, since the others continue or return. The order is
        // count, then pointer, as in GetItemVA.
        long count = va_arg(args, long);
        const void* p = va_arg(args, const void*);
        if (count < 0 || count > CNDRX::kMaxArrayItems) return refuse("Array size out of range");
        // A null pointer is accepted with count 0, which stores an empty array.
        if (!p && count > 0) return refuse("Tried to add NULL value");
        area.Begin();
        b += kArrayStart;
        for (long i = 0; i < count; ++i) {
            switch (tag) {
            case KBOOLARRAY: AppendValue(b, static_cast<const int*>(p)[i] ? "TRUE" : "FALSE"); break;
            case KLONGARRAY: {
                long v = static_cast<const long*>(p)[i];
                if (v < INT32_MIN || v > INT32_MAX) return refuse("Value out of 32-bit range");
                AppendInteger(b, v);
                break;
            }
            case KULONGARRAY: {
                unsigned long v = static_cast<const unsigned long*>(p)[i];
                if (v > UINT32_MAX) return refuse("Value out of 32-bit range");
                AppendInteger(b, v);
                break;
            }
            case KDOUBLEARRAY:
                AppendDouble(b, static_cast<const double*>(p)[i], doublePrecision);
                b += '\0';
                break;
            default:
                AppendMoney(b, static_cast<const xmoney*>(p)[i], moneyPrecision);
                b += '\0';
                break;
            }
        }
        b += kArrayEnd;
        lastIsArray = true;
        lastCount = count;
    }
    area.Finish(lastIsArray, lastCount);
    return true;
}

} // namespace

// Builds the item from the tag list and inserts it after the current one. The list is read and
// checked in full before the chunk is touched, so a bad tag adds nothing. For the keyword "{" the
// cursor then moves into the new sub-chunk, and later items go there until ExitChunk.
long CNDRX::CreateNewItem(const char* keyword, int firstTag, va_list args) {
    if (!keyword) return 0;
    if (!tree_->initialised) Init();
    ScratchArea scratch;
    ItemArea& area = *scratch;
    if (!BuildArea(keyword, firstTag, args, area, doublePrecision, moneyPrecision)) return 0;
    TNDRXKeyword* record = area.MakeRecord();
    if (!record) return Logger().Error("Out of memory");
    TNDRXChunk* chunk = Current();
    // A cursor that has run off the end goes back to the last node, so the item is appended.
    if (!chunk->items.Exists()) chunk->items.Last();
    if (!chunk->items.InsertAfter(record)) {
        FreeRecord(record);
        return Logger().Error("Out of memory");
    }
    // '{' has no case: the keyword opens a chunk when it is exactly "{".
    if (keyword[0] == '{' && keyword[1] == 0) {
        auto* sub = new (std::nothrow) TNDRXChunk;
        if (!sub) return Logger().Error("Out of memory");
        sub->parent = chunk;
        record->subChunk = sub;
        // Set before the placeholder goes in, because InsertIDontExist works on the current chunk.
        currentChunk = sub;
        InsertIDontExist();
    }
    return 1;
}

long CNDRX::NewItem(const char* keyword, ...) {
    va_list args;
    va_start(args, keyword);
    long result = CreateNewItem(keyword, KARGS, args);
    va_end(args);
    return result;
}

long CNDRX::NewChunk(int firstTag, ...) {
    va_list args;
    va_start(args, firstTag);
    long result = CreateNewItem("{", firstTag, args);
    va_end(args);
    return result;
}

long CNDRX::ReplaceItem(const char* keyword, ...) {
    // Without a keyword the current item is replaced and keeps its name.
    if (keyword ? !FindItem(keyword) : (!ItemExists() || AtPlaceholder())) return 0;
    // A copy is needed because the text from GetKeyword lies in the record that KillItem frees.
    const std::string name = keyword ? keyword : GetKeyword();
    // The new item is checked before the old one goes, so a faulty list
    // loses nothing.
    va_list args;
    va_start(args, keyword);
    ScratchArea scratch;
    bool built = BuildArea(name.c_str(), KARGS, args, *scratch, doublePrecision, moneyPrecision);
    va_end(args);
    if (!built || !KillItem()) return 0;
    // The first pass used up the arguments, so the list is started again for the second build.
    va_start(args, keyword);
    long result = CreateNewItem(name.c_str(), KARGS, args);
    va_end(args);
    return result;
}

// Removes the current item together with everything below it. The placeholder is refused.
long CNDRX::KillItem() {
    TNDRXKeyword* record = CurrentRecord();
    if (!record || AtPlaceholder()) return 0;
    if (TNDRXChunk* sub = record->subChunk) {
        // Empties the sub-chunk and deals with the chunks nested in it; the sub-chunk itself is
        // not among those, so its deletion, generation step and stack cleanup follow here.
        FreeChunks(sub);
        delete sub;
        ++tree_->generation;
        // Keeps this object's cursor in the present chunk; otherwise the Current() call below
        // would return the root and delete from the wrong list.
        generation_ = tree_->generation;
        for (auto it = chunkStack.begin(); it != chunkStack.end();) {
            it = *it == sub ? chunkStack.erase(it) : it + 1;
        }
    }
    FreeRecord(record);
    Current()->items.Delete(1);
    return 1;
}
