// The container's text form: the lenient reader (Import, Load) and the
// exact writer (Export, Save). The writer writes what the reader reads back.
#include <cstring>
#include <memory>
#include <new>

#include "basekit/foundation/files/file.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/ndrxitem.h"

using namespace ndrxdetail;

namespace {

// Files beyond this size are not read into memory.
constexpr unsigned long kMaxFileSize = 512ul * 1024 * 1024;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// Bytes that are neither printable ASCII nor TAB, CR or LF.
bool IsBinary(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t' && c != '\r' && c != '\n') || u >= 0x7F;
}

// Printable characters that mean nothing to the item reader.
bool IsPlain(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F) return false;
    switch (c) {
    case '"': case ';': case ',': case '=': case '{': case '}':
        return false;
    default:
        return true;
    }
}

const char* SkipLineEnd(const char* p) {
    if (*p == '\r') ++p;
    if (*p == '\n') ++p;
    return p;
}

const char* LineEnd(const char* p) {
    while (*p && !IsLineEnd(*p)) ++p;
    return p;
}

// The characters that the writer never leaves outside quotes.
bool NeedsQuotes(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E) return true;
    switch (c) {
    case ' ': case ',': case '{': case '}': case '"': case ';': case '=':
        return true;
    default:
        return false;
    }
}

// The tokenizer of one item. It collects the keyword and the values in
// area; blanks outside quotes are dropped, ',' and '=' separate values,
// '{' after the first separator opens an array.
class ItemReader {
public:
    ItemReader(ItemArea& area, const char*& lookFrom, const char*& lookTo)
        : area_(area), lookFrom_(lookFrom), lookTo_(lookTo) {}

    // Reads the item from p; false after logging. stop receives the end of
    // what was read: the line end of its last line, the end of the text, or
    // for raw text the start of its closing line.
    bool Read(const char* p, bool raw, long indentation, const char** stop);

private:
    void EndToken() {
        if (!valueClosed_) area_.bytes += '\0';
    }
    void StartValue() {
        EndToken();
        area_.Begin();
        valueContent_ = false;
        valueClosed_ = false;
    }
    // Text for the current token: after a closed array it begins a value.
    void Content() {
        if (inArray_) {
            elementContent_ = true;
            return;
        }
        if (valueClosed_) StartValue();
        valueContent_ = true;
    }
    void EndElement() {
        area_.bytes += '\0';
        ++elements_;
        elementContent_ = false;
    }
    void CloseArray() {
        if (elements_ > 0 || elementContent_) EndElement();
        area_.bytes += kArrayEnd;
        inArray_ = false;
        valueClosed_ = true;
    }
    const char* SkipBlankLines(const char* p);
    bool ReadQuoted(const char*& p);
    bool ReadRaw(const char* p, long indentation, const char** stop);
    void Finish();

    ItemArea& area_;
    const char*& lookFrom_;
    const char*& lookTo_;
    long separators_ = 0;
    bool afterComma_ = false;  // only blanks and line ends since a ','
    bool valueContent_ = false;
    bool valueClosed_ = false;  // the current value is a closed array
    bool inArray_ = false;
    long depth_ = 0;  // nested braces inside the array
    long elements_ = 0;
    bool elementContent_ = false;
};

// From a line start, the first non-blank character after any blank lines.
// Remembered, so that a run of blank lines is walked once.
const char* ItemReader::SkipBlankLines(const char* p) {
    if (lookFrom_ && p >= lookFrom_ && p <= lookTo_) return lookTo_;
    const char* from = p;
    for (;;) {
        while (IsBlank(*p)) ++p;
        if (!IsLineEnd(*p)) break;
        p = SkipLineEnd(p);
    }
    lookFrom_ = from;
    lookTo_ = p;
    return p;
}

bool ItemReader::ReadQuoted(const char*& p) {
    ++p;
    for (;;) {
        char c = *p;
        if (c == 0) return true;  // open at the end of the text: accepted
        if (IsLineEnd(c)) return Logger().Error("Missing terminating \" in string");
        if (c == '"') {
            ++p;
            return true;
        }
        if (c == '\\') {
            char e = p[1];
            if (e == 0) {
                ++p;
                continue;
            }
            if (IsLineEnd(e)) return Logger().Error("Missing terminating \" in string");
            area_.bytes += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
            p += 2;
            continue;
        }
        area_.bytes += c;
        ++p;
    }
}

bool ItemReader::Read(const char* p, bool raw, long indentation, const char** stop) {
    area_.Clear();
    area_.Begin();
    for (;;) {
        const char c = *p;
        if (c == 0) break;
        if (IsLineEnd(c)) {
            // The item goes on after a ',' or when the next line starts
            // with quoted text.
            const char* next = SkipBlankLines(SkipLineEnd(p));
            if (afterComma_ || (!raw && *next == '"')) {
                p = next;
                continue;
            }
            break;
        }
        if (IsBlank(c)) {
            ++p;
            continue;
        }
        if (c == '"') {
            afterComma_ = false;
            Content();
            if (!ReadQuoted(p)) return false;
            continue;
        }
        if (c == ';') {
            const char* end = LineEnd(p);
            if (separators_ == 0) {
                area_.bytes.append(p, static_cast<size_t>(end - p));
                valueContent_ = true;
            } else if (!afterComma_) {
                if (inArray_) CloseArray();
                StartValue();
                area_.bytes.append(p, static_cast<size_t>(end - p));
                valueContent_ = true;
            }
            p = end;
            continue;
        }
        if (c == ',' || c == '=') {
            if (inArray_) {
                EndElement();
            } else {
                StartValue();
                ++separators_;
            }
            afterComma_ = c == ',';
            ++p;
            continue;
        }
        afterComma_ = false;
        if (c == '{' && separators_ > 0) {
            if (inArray_) {
                ++depth_;
                ++p;
                continue;
            }
            if (valueClosed_ || !valueContent_) {
                if (valueClosed_) StartValue();
                area_.bytes += kArrayStart;
                inArray_ = true;
                depth_ = 0;
                elements_ = 0;
                elementContent_ = false;
                ++p;
                continue;
            }
        }
        if (c == '}' && inArray_) {
            const char* s = p + 1;
            while (IsBlank(*s)) ++s;
            if (*s == ',' || *s == '=' || *s == '}' || *s == ';' || *s == 0 || IsLineEnd(*s)) {
                if (depth_ > 0) --depth_;
                else CloseArray();
                ++p;
                continue;
            }
        }
        if (IsBinary(c)) return Logger().Error("Binary/corrupt data detected while trying to add it to a NRDX list");
        Content();
        // The plain characters that follow would each take this same way:
        // they go in with it.
        const char* run = p + 1;
        while (IsPlain(*run)) ++run;
        area_.bytes.append(p, static_cast<size_t>(run - p));
        p = run;
    }
    *stop = p;
    if (raw) return ReadRaw(p, indentation, stop);
    Finish();
    return true;
}

void ItemReader::Finish() {
    if (inArray_) {
        // Not closed by the end of the item: stored as the last value.
        if (elements_ > 0 || elementContent_) {
            EndElement();
            area_.bytes += kAreaEnd;
        } else {
            area_.bytes += kArrayEnd;
            area_.bytes += '\0';
            area_.bytes += kAreaEnd;
        }
        return;
    }
    if (valueClosed_) {
        area_.Finish(true, elements_);
        return;
    }
    area_.bytes += '\0';
    area_.Finish(false, 0);
}

// The lines after a '[' line up to the line whose first character, after at
// most as many blanks as the '[' line's indentation, is ']'.
bool ItemReader::ReadRaw(const char* p, long indentation, const char** stop) {
    const size_t last = area_.starts.back();
    if (inArray_ || valueClosed_ || area_.bytes.compare(last, 9, "ASCIIDATA") != 0) {
        return Logger().Error("Malformed rawdata string");
    }
    const char* start = *p ? SkipLineEnd(p) : p;
    const char* line = start;
    while (*line) {
        const char* s = line;
        for (long k = 0; k < indentation && IsBlank(*s); ++k) ++s;
        if (*s == ']') break;
        const char* e = line;
        for (; *e && !IsLineEnd(*e); ++e) {
            if (IsBinary(*e)) return Logger().Error("Binary data detected in a rawdata ascii chunk");
        }
        line = SkipLineEnd(e);
    }
    StartValue();
    area_.bytes.append(start, static_cast<size_t>(line - start));
    area_.bytes += '\0';
    area_.Finish(false, 0);
    *stop = line;
    return true;
}

// Chunks nested deeper fail the reading of a text: real files stay far
// below, and each level costs the writer a blank on every line inside.
constexpr long kMaxChunkDepth = 256;

} // namespace

long CNDRX::AddLine(const char* line) {
    const char* p = line;
    long indentation = 0;
    for (; IsBlank(*p); ++p) ++indentation;
    TNDRXChunk* chunk = Current();
    if (*p == '}' || *p == ']') {
        if (*p == '}') {
            if (chunk == &tree_->root) {
                Logger().Error("CNDRX::Import: '}' without an open chunk");
                return -1;
            }
            currentChunk = chunk->parent;
        }
        return LineEnd(p) - line;
    }
    ScratchArea scratch;
    ItemArea& area = *scratch;
    ItemReader reader(area, lookFrom_, lookTo_);
    const char* stop = p;
    if (!reader.Read(p, *p == '[', indentation, &stop)) return -1;
    TNDRXKeyword* record = area.MakeRecord();
    if (!record) throw std::bad_alloc();
    const bool opensChunk = record->keyword[0] == '{' && record->keyword[1] == 0;
    if (opensChunk) {
        long depth = 1;
        for (const TNDRXChunk* c = chunk; c && c != &tree_->root; c = c->parent) ++depth;
        if (depth > kMaxChunkDepth) {
            FreeRecord(record);
            Logger().Error("CNDRX::Import: chunks nested deeper than %ld levels", kMaxChunkDepth);
            return -1;
        }
    }
    if (!chunk->items.InsertLast(record)) {
        FreeRecord(record);
        throw std::bad_alloc();
    }
    if (opensChunk) {
        auto* sub = new TNDRXChunk;
        sub->parent = chunk;
        record->subChunk = sub;
        currentChunk = sub;
        InsertIDontExist();
    }
    return stop - line;
}

long CNDRX::Import(const char* text, long length) {
    (void)length;  // the text ends at its zero byte
    Init();
    if (!text) return 0;
    const size_t size = std::strlen(text);
    tree_->importText = new char[size + 1];
    std::memcpy(tree_->importText, text, size + 1);
    return ReadImportText();
}

long CNDRX::ImportAdopted(std::unique_ptr<char[]> text) {
    Init();
    if (!text) return 0;
    tree_->importText = text.release();
    return ReadImportText();
}

long CNDRX::ReadImportText() {
    lookFrom_ = lookTo_ = nullptr;
    const char* p = tree_->importText;
    long result = 1;
    try {
        while (*p) {
            long used = AddLine(p);
            if (used < 0) {
                result = 0;
                break;
            }
            p += used;
            if (*p == '\r') ++p;
            if (*p == '\n') ++p;
        }
    } catch (...) {
        Logger().Error("CNDRX::Import: Failed at %100.100s (the error might be much earlier)", p);
        lookFrom_ = lookTo_ = nullptr;
        throw;
    }
    lookFrom_ = lookTo_ = nullptr;
    MainChunk();
    FirstItem();
    return result;
}

long CNDRX::Load(const char* fileName) {
    if (!fileName) return 0;
    CFile file;
    unsigned long size = 0;
    if (!file.Open(fileName, CFile::kRead) || !file.GetSize(&size)) return 0;
    if (size > kMaxFileSize) {
        return Logger().Error("CNDRX::Load: \"%s\" is too large (%lu bytes)", fileName, size);
    }
    std::unique_ptr<char[]> text(new (std::nothrow) char[size + 1]);
    if (!text || (size > 0 && !file.Read(text.get(), size))) return 0;
    text[size] = 0;
    const unsigned char* u = reinterpret_cast<const unsigned char*>(text.get());
    const char* start = text.get();
    if (size >= 4 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) start += 3;
    return Import(start, -1);
}

// ---- writing ----

namespace {

// A value outside quotes when that reads back as the same text, else in
// quotes with escapes, broken over indented lines beyond maxLength.
void WriteText(std::string& out, const char* v, size_t& lineStart, long maxLength, long firstColumn) {
    const size_t length = std::strlen(v);
    const long column = static_cast<long>(out.size() - lineStart);
    bool plain = length > 0 && static_cast<long>(length) <= maxLength - column;
    for (size_t k = 0; plain && k < length; ++k) plain = !NeedsQuotes(v[k]);
    if (plain) {
        out.append(v, length);
        return;
    }
    out += '"';
    for (size_t k = 0; k < length; ++k) {
        switch (v[k]) {
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default: out += v[k]; break;
        }
        if (static_cast<long>(out.size() - lineStart) > maxLength - 2 && k + 1 < length) {
            out += "\"\n";
            lineStart = out.size();
            out.append(static_cast<size_t>(firstColumn), ' ');
            out += '"';
        }
    }
    out += '"';
}

} // namespace

bool CNDRX::RenderItem(std::string& out, const TNDRXKeyword* item, long indentation) {
    out.append(static_cast<size_t>(indentation), ' ');
    out += item->keyword;
    const long n = item->numValues;
    const bool raw = item->keyword[0] == '[' && item->keyword[1] == 0;
    long last = n - 1;
    if (raw) {
        if (n < 2 || std::strncmp(item->values[n - 2], "ASCIIDATA", 9) != 0) {
            return Logger().Error("Malformed rawdata string");
        }
        last = n - 2;
    }
    size_t lineStart = 0;
    long maxLength = maxLineLength;
    long firstColumn = 0;
    if (last >= 0) {
        // Every value 0 is written after " = ": one that begins with ';'
        // goes in quotes, so that it is not read back as a comment.
        out += " = ";
        firstColumn = static_cast<long>(out.size());
        if (maxLength < firstColumn + 3) maxLength = firstColumn + 3;
    }
    // Only a last value (not value 0) that begins with ';' is written as a
    // trailing comment; any other such value is quoted and reads back as it
    // was.
    auto trailingComment = [&](long i) { return i == last && i > 0 && item->values[i][0] == ';'; };
    for (long i = 0; i <= last; ++i) {
        const char* v = item->values[i];
        if (trailingComment(i)) {
            out += v;
        } else if (*v == kArrayStart) {
            out += "{ ";
            ArrayElements elements(v, AreaEnd(item));
            const char* element = elements.Next();
            for (bool first = true; element; element = elements.Next(), first = false) {
                if (!first) out += ", ";
                out += element;
            }
            out += '}';
        } else {
            WriteText(out, v, lineStart, maxLength, firstColumn);
        }
        if (i < last) out += trailingComment(i + 1) ? "\t\t" : ", ";
    }
    if (raw) {
        out += '\n';
        out += item->values[n - 1];
        long closing = indentation - static_cast<long>(tabSize);
        if (closing > 0) out.append(static_cast<size_t>(closing), ' ');
        out += ']';
    }
    out += '\n';
    return true;
}

long CNDRX::RenderLine(std::string& out, long* indentation) {
    out.clear();
    for (;;) {
        TNDRXChunk* chunk = Current();
        if (AtPlaceholder()) {
            chunk->items.Next();
            continue;
        }
        TNDRXKeyword* record = CurrentRecord();
        if (!record) {
            if (chunk == &tree_->root) return -1;
            long level = *indentation - static_cast<long>(tabSize);
            *indentation = level > 0 ? level : 0;
            out.append(static_cast<size_t>(*indentation), ' ');
            out += "}\n";
            currentChunk = chunk->parent;
            currentChunk->items.Next();
            return 1;
        }
        if (!RenderItem(out, record, *indentation)) return 0;
        if (record->subChunk) {
            *indentation += static_cast<long>(tabSize);
            currentChunk = record->subChunk;
            FirstItem();
        } else {
            chunk->items.Next();
        }
        return 1;
    }
}

void CNDRX::SaveCursor(bool allParents, SavedCursor& saved) {
    saved.chunk = Current();
    saved.count = 0;
    for (TNDRXChunk* c = saved.chunk; c; c = c->parent) {
        if (c->items.Push()) {
            saved.pushed.GetBuffer(saved.count + 1)[saved.count] = c;
            ++saved.count;
        }
        if (!allParents && c != saved.chunk) break;
    }
}

void CNDRX::RestoreCursor(SavedCursor& saved) {
    TNDRXChunk* const* pushed = saved.pushed.GetBuffer(saved.count);
    for (long i = 0; i < saved.count; ++i) pushed[i]->items.Pop();
    currentChunk = saved.chunk;
}

long CNDRX::GetLine(char* buffer, long capacity, long* indentation, bool measureOnly, bool keepCursor) {
    long dummy = 0;
    if (!indentation) indentation = &dummy;
    const long savedIndentation = *indentation;
    SavedCursor saved;
    if (keepCursor) SaveCursor(false, saved);
    long result = RenderLine(scratch_, indentation);
    if (keepCursor) {
        RestoreCursor(saved);
        *indentation = savedIndentation;
    }
    if (result <= 0) return result;
    const long length = static_cast<long>(scratch_.size());
    if (!measureOnly && buffer) {
        if (length > capacity) return 0;
        std::memcpy(buffer, scratch_.data(), static_cast<size_t>(length));
    }
    return length;
}

template <class Line>
long CNDRX::RenderAll(Line line) {
    SavedCursor saved;
    SaveCursor(true, saved);
    MainChunk();
    FirstItem();
    long indentation = 0;
    long result;
    while ((result = RenderLine(scratch_, &indentation)) > 0) {
        if (!line(scratch_)) {
            result = 0;
            break;
        }
    }
    RestoreCursor(saved);
    return result < 0 ? 1 : 0;
}

long CNDRX::Export(char* buffer, long capacity, long* size, bool measureOnly) {
    long dummy = 0;
    if (!size) size = &dummy;
    if (!buffer) measureOnly = true;
    if (!tree_->initialised || (!measureOnly && capacity <= 0)) {
        if (!measureOnly && capacity > 0) buffer[0] = 0;
        *size = 1;
        return 1;
    }
    long total = 0;
    const long result = RenderAll([&](const std::string& text) {
        const long length = static_cast<long>(text.size());
        // Room is kept for the closing zero byte.
        if (!measureOnly && length >= capacity - total) return false;
        if (!measureOnly) std::memcpy(buffer + total, text.data(), static_cast<size_t>(length));
        total += length;
        return true;
    });
    if (!result) {
        *size = -1;
        return 0;
    }
    if (!measureOnly) buffer[total] = 0;
    *size = total;
    return 1;
}

long CNDRX::ExportText(std::string& out) {
    out.clear();
    if (!tree_->initialised) {
        out.push_back('\0');
        return 1;
    }
    if (RenderAll([&out](const std::string& text) {
            out += text;
            return true;
        })) {
        return 1;
    }
    out.clear();
    return 0;
}

long CNDRX::Save(const char* fileName) {
    if (!fileName || !*fileName) return 0;
    // An uninitialised container saves an empty file.
    std::string text;
    if (tree_->initialised && !ExportText(text)) return 0;
    return xReplaceFileContent(fileName, text.data(), static_cast<unsigned long>(text.size())) ==
                   ReplaceOutcome::kReplaced
               ? 1
               : 0;
}
