// Chunks and values of the configuration store: parsing, printing, cloning
// and comparing. Typed access to them is in entryaccess.cpp.
#include "wirekit/config/entry.h"

#include <boost/tokenizer.hpp>

#include "basekit/foundation/formats/xstring.h"
#include "wirekit/config/globalsymbols.h"

namespace zr2 {
namespace config {

namespace {

const char kBlanks[] = " \t";

std::string Trimmed(const std::string& s) { return trim(s, kBlanks); }

// The "}" that closes the "{" at open, nesting counted; the store error
// when the text ends first.
size_t MatchingBrace(const std::string& text, size_t open) {
    // text[open] has to be a "{": it lifts the level to 1, while a "}" met at level 0 would wrap
    // the unsigned count. For "{a,{b}}" with open 0 the result is 6.
    uint32_t level = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '{') {
            ++level;
        } else if (text[i] == '}') {
            if (--level == 0) return i;
        }
    }
    ThrowStoreError();
}

// How deep the chunks being parsed on this thread are nested, symbol
// chunks included (their depth starts again at 1).
thread_local uint32_t g_parseNesting = 0;

class NestingGuard {
public:
    NestingGuard() {
        // Thrown before the increment, because the destructor does not run for a constructor that
        // throws; the count stays balanced. The limit bounds the recursion through ReadEntry and
        // CChunk::Parse.
        if (g_parseNesting >= kMaxDepth) ThrowStoreError();
        ++g_parseNesting;
    }
    ~NestingGuard() { --g_parseNesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

// Levels of chunks in the entry, itself included.
uint32_t Height(const CEntry& entry) {
    if (entry.GetType() != CEntry::kChunk) return 0;
    uint32_t below = 0;
    for (const auto& child : static_cast<const CChunk&>(entry).GetEntries()) {
        uint32_t h = Height(*child);
        if (h > below) below = h;
    }
    return below + 1;
}

// Replaces every <--name--> of the line by the value text of that global
// symbol, left to right; inserted text is not searched again.
std::string SubstituteSymbols(const std::string& line) {
    // For "a = <--x-->b" and x with the text 5, open is 4 and close 8, the name is taken from 7
    // on, and pos moves to 11; the result is "a = 5b".
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t open = line.find("<--", pos);
        if (open == std::string::npos) break;
        size_t close = line.find("-->", open + 3);
        if (close == std::string::npos) break;
        std::string value = CGlobalSymbols::GetValueText(line.substr(open + 3, close - open - 3));
        if (value.empty()) ThrowStoreError();
        out.append(line, pos, open - pos);
        out += value;
        if (out.size() > kMaxSubstitutedLine) ThrowStoreError();
        pos = close + 3;
    }
    if (pos == 0) return line;
    out.append(line, pos, std::string::npos);
    if (out.size() > kMaxSubstitutedLine) ThrowStoreError();
    return out;
}

} // namespace

// ---- values

void CAlphaNum::Print(std::string& out) const {
    for (char c : text_) {
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
}

bool CAlphaNum::IsEqual(const CValue& other) const {
    // The result of StrICmp is returned as it is, so true has to mean equal here, unlike the 0 of
    // the C library's comparisons.
    return other.GetType() == kAlphaNum && StrICmp(text_, static_cast<const CAlphaNum&>(other).text_);
}

std::unique_ptr<CValue> CAlphaNum::Clone() const { return std::make_unique<CAlphaNum>(text_); }

void CAlphaNum::Dump(std::string& out) const { out += "[" + text_ + "]"; }

CArray::CArray(const std::string& text, uint32_t depth) {
    // Blanks are dropped and empty elements skipped below, so "{a,,b c}" gives "a" and "bc". The
    // depth grows by one with each nested array, and its limit bounds the recursion.
    if (depth > kMaxDepth || text.empty() || text[0] != '{') ThrowStoreError();
    std::string element;
    for (size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == ',' || c == '}') {
            if (!element.empty()) elements_.push_back(std::make_unique<CAlphaNum>(element));
            element.clear();
        } else if (c == '{') {
            if (!element.empty()) ThrowStoreError();
            size_t end = MatchingBrace(text, i);
            elements_.push_back(std::make_unique<CArray>(text.substr(i, end - i + 1), depth + 1));
            i = end + 1;  // the character after the "}" goes with it
        } else if (c != ' ' && c != '\t') {
            element += c;
        }
    }
    // Text left here was never closed by a "}", as in "{a".
    if (!element.empty()) ThrowStoreError();
}

void CArray::Print(std::string& out) const {
    out += "{ ";
    for (size_t i = 0; i < elements_.size(); ++i) {
        if (i) out += ", ";
        elements_[i]->Print(out);
    }
    out += " }";
}

// Names are always texts, so arrays never compare equal to anything.
bool CArray::IsEqual(const CValue&) const { return false; }

std::unique_ptr<CValue> CArray::Clone() const {
    auto copy = std::make_unique<CArray>();
    for (const auto& e : elements_) copy->elements_.push_back(e->Clone());
    return copy;
}

void CArray::Dump(std::string& out) const {
    out += "{";
    for (const auto& e : elements_) {
        e->Dump(out);
        out += " ";
    }
    out += "}";
}

const CAlphaNum& CArray::GetElement(uint32_t index) const {
    if (index >= elements_.size() || elements_[index]->GetType() != kAlphaNum) ThrowStoreError();
    return static_cast<const CAlphaNum&>(*elements_[index]);
}

void CArray::GetString(std::string& out, uint32_t index) const {
    out.clear();
    GetElement(index).Print(out);
}

IArray* CArray::GetArray(uint32_t index) {
    if (index >= elements_.size() || elements_[index]->GetType() != kArray) ThrowStoreError();
    return static_cast<CArray*>(elements_[index].get());
}

// Appends to the list without clearing it. An empty text between commas counts as a value, one at
// the end does not: "a,,b" gives three values, "a," one.
void ParseValues(const std::string& text, ValueList& list) {
    const std::string t = trimRight(text, " ");
    std::string current;
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c == ';') break;
        switch (c) {
        case '\t':
            current += ' ';
            break;
        case ',':
            list.push_back(std::make_unique<CAlphaNum>(Trimmed(current)));
            current.clear();
            break;
        case '"': {
            if (i > 0 && t[i - 1] == '\\') {
                current += c;
                break;
            }
            // Looks for the closing quote that has no backslash before it. Commas and braces in
            // between are plain text, and the quotes stay in the value: "a,b",c gives "a,b" with
            // its quotes, and c.
            size_t close = i + 1;
            for (;;) {
                close = t.find('"', close);
                if (close == std::string::npos) ThrowStoreError();
                if (t[close - 1] != '\\') break;
                ++close;
            }
            current.append(t, i, close - i + 1);
            i = close;
            break;
        }
        case '{': {
            // An array has to be a whole value: text before the "{", as in "x{a}", is refused.
            if (!trimLeft(current, kBlanks).empty()) ThrowStoreError();
            size_t end = MatchingBrace(t, i);
            list.push_back(std::make_unique<CArray>(t.substr(i, end - i + 1)));
            current.clear();
            // In "{a},b" end is 2, so i becomes 3, the comma, and the loop goes on at 4; a comma
            // handled as usual would add an empty value after the array.
            i = end + 1;  // the character after the "}" goes with it
            break;
        }
        case '}':
            ThrowStoreError();
        default:
            current += c;
        }
    }
    current = Trimmed(current);
    if (!current.empty()) list.push_back(std::make_unique<CAlphaNum>(current));
}

// ---- entries

void CEntry::Dump(std::string& out) const {
    static const char* const kKinds[] = {"Chunk", "Comment", "Item"};
    static const char* const kStates[] = {"None", "Symbol"};
    int type = GetType();
    const char* kind = type >= 0 && type <= 2 ? kKinds[type] : "Unknown";
    const char* state = symbolState_ <= 1 ? kStates[symbolState_] : "Unknown";
    char piece[256];
    xSnprintf(piece, sizeof piece, "[%7s,%7s]", kind, state);
    out += piece;
}

// Compares type and name only; the values of two items or the entries of two chunks may differ.
bool CEntry::IsSameEntry(const CEntry& other) const {
    if (other.GetType() != GetType()) return false;
    std::string otherName;
    other.GetName(otherName);
    return IsNamed(otherName);
}

CItem::CItem(const std::string& line, uint32_t symbolState) : CEntry(symbolState) {
    // Comes before the split at "=", so a symbol may supply part of the name or several
    // comma-separated values. The first "=" separates: "a = b=c" is the item "a" with the value
    // "b=c".
    const std::string text = SubstituteSymbols(line);
    size_t equals = text.find('=');
    if (equals == std::string::npos) ThrowStoreError();
    name_ = CAlphaNum(Trimmed(text.substr(0, equals)));
    ParseValues(Trimmed(text.substr(equals + 1)), values_);
}

CItem::CItem(const CItem& other) : CEntry(other.symbolState_), name_(other.name_) {
    for (const auto& v : other.values_) values_.push_back(v->Clone());
}

void CItem::Print(std::string& out) const {
    out += symbolState_ == kSymbol ? "%" : " ";
    name_.Print(out);
    out += " = ";
    for (size_t i = 0; i < values_.size(); ++i) {
        if (i) out += ", ";
        values_[i]->Print(out);
    }
    out += "\n";
}

bool CItem::IsNamed(const std::string& name) const { return StrICmp(name_.GetText(), name); }

std::unique_ptr<CEntry> CItem::Clone() const { return std::unique_ptr<CEntry>(new CItem(*this)); }

void CItem::Dump(std::string& out) const {
    CEntry::Dump(out);
    std::string name;
    name_.Print(name);
    char piece[256];
    xSnprintf(piece, sizeof piece, " [%18.18s] ", name.c_str());
    out += piece;
    for (const auto& v : values_) {
        v->Dump(out);
        out += " ";
    }
}

CChunk::CChunk(uint32_t depth, uint32_t symbolState) : CEntry(symbolState), depth_(depth) {}

CChunk::CChunk(const CChunk& other) : CEntry(other.symbolState_), name_(other.name_), depth_(other.depth_) {
    entries_.reserve(other.entries_.size());
    for (const auto& e : other.entries_) entries_.push_back(e->Clone());
}

// Fills the chunk from its header, as in "{ = name, <--base-->", and then from the lines up to its
// closing one. Entries of the symbol chunks referred to are copied in first, the chunk's own
// follow.
void CChunk::Parse(CStore& store, const std::string& header) {
    NestingGuard nesting;
    size_t equals = header.find('=');
    std::string text = equals == std::string::npos ? std::string() : Trimmed(header.substr(equals + 1));
    text = Trimmed(text.substr(0, text.find(';')));
    if (text.empty()) ThrowStoreError();

    boost::char_separator<char> comma(",");
    boost::tokenizer<boost::char_separator<char>> pieces(text, comma);
    bool first = true;
    for (const std::string& raw : pieces) {
        std::string piece = Trimmed(raw);
        // The first piece gives the name and is then searched for a reference like the others.
        if (first) {
            if (piece.empty()) ThrowStoreError();
            name_ = CAlphaNum(piece);
            first = false;
        }
        size_t open = piece.find("<--");
        if (open == std::string::npos) continue;
        size_t close = piece.find("-->", open + 3);
        if (close == std::string::npos) continue;
        // Held while the symbol is measured and its entries are cloned, because FindChunk hands
        // out a pointer and not a copy.
        CSLock lock(CGlobalSymbols::m_CS);
        const CChunk* symbol = CGlobalSymbols::FindChunk(piece.substr(open + 3, close - open - 3));
        // This chunk takes the place of the symbol's top level, hence the - 1 in the next check:
        // nesting 2 and a symbol of height 3 reach level 4.
        if (!symbol) ThrowStoreError();
        // Its entries stand as deep as this chunk's own.
        if (g_parseNesting + Height(*symbol) - 1 > kMaxDepth) ThrowStoreError();
        for (const auto& entry : symbol->entries_) {
            std::unique_ptr<CEntry> copy = entry->Clone();
            // Symbol chunks are parsed with depth 1; the copy needs the depth of its new place,
            // which Print uses for the tabs.
            copy->SetParentDepth(depth_);
            entries_.push_back(std::move(copy));
        }
    }
    // The tokenizer drops empty pieces, so a header of only commas, "{ = ,", gets here without a
    // name.
    if (first) ThrowStoreError();

    while (std::unique_ptr<CEntry> entry = ReadEntry(store, depth_)) entries_.push_back(std::move(entry));
}

void CChunk::Print(std::string& out) const {
    out += "{ = ";
    name_.Print(out);
    out += "\n";
    for (const auto& e : entries_) {
        out.append(depth_, '\t');
        e->Print(out);
    }
    // The caller has already indented the first line. At depth 2 the entries get two tabs and the
    // "}" one; the test keeps depth_ - 1 from wrapping at depth 0.
    if (depth_ > 1) out.append(depth_ - 1, '\t');
    out += depth_ <= 1 ? "}\n\n" : "}\n";
}

bool CChunk::IsNamed(const std::string& name) const { return StrICmp(name_.GetText(), name); }

std::unique_ptr<CEntry> CChunk::Clone() const { return std::unique_ptr<CEntry>(new CChunk(*this)); }

void CChunk::SetParentDepth(uint32_t depth) {
    depth_ = depth + 1;
    for (const auto& e : entries_) e->SetParentDepth(depth_);
}

void CChunk::Dump(std::string& out) const {
    CEntry::Dump(out);
    std::string name;
    name_.Print(name);
    char piece[256];
    xSnprintf(piece, sizeof piece, " [%1d,%16s]\n", static_cast<int>(depth_), name.c_str());
    out += piece;
    for (const auto& e : entries_) {
        e->Dump(out);
        if (e->GetType() != kChunk) out += "\n";
    }
}

// Depth 0 gives the top chunks of a file depth 1. Print leaves out the braces and this name, so
// the output has the form of a file.
CMainChunk::CMainChunk() : CChunk(0, kNone) { name_ = CAlphaNum("MainChunk"); }

void CMainChunk::Print(std::string& out) const {
    for (const auto& e : entries_) e->Print(out);
}

std::unique_ptr<CEntry> ReadEntry(CStore& store, uint32_t depth) {
    std::string line;
    for (;;) {
        store.ReadLine(line);
        // Tested before trimming: an empty line from the store ends the reading, while one emptied
        // by trimming or by cutting the comment is skipped.
        if (line.empty()) return nullptr;
        line = Trimmed(line);
        line = line.substr(0, line.find(';'));
        if (!line.empty()) break;
    }
    uint32_t symbolState = CEntry::kNone;
    if (line[0] == '%') {
        symbolState = CEntry::kSymbol;
        line.erase(0, 1);
    }
    // A line of only "%" is empty by now; it goes on as an item and is refused for want of a "=".
    const char first = line.empty() ? '\0' : line[0];
    // Null stands for the end of the enclosing chunk as well as for the end of the store.
    if (first == '}' || first == '[' || first == ']') return nullptr;
    if (first == '{') {
        auto chunk = std::make_unique<CChunk>(symbolState == CEntry::kSymbol ? 1 : depth + 1, symbolState);
        chunk->Parse(store, line);
        // Registered only after the parse, so a chunk cannot take in its own unfinished entries.
        // The entry is also returned and so stands in the chunk around it.
        if (symbolState == CEntry::kSymbol) CGlobalSymbols::Add(*chunk);
        return chunk;
    }
    auto item = std::make_unique<CItem>(line, symbolState);
    if (symbolState == CEntry::kSymbol) CGlobalSymbols::Add(*item);
    return item;
}

} // namespace config
} // namespace zr2
