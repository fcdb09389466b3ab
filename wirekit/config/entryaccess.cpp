// Chunks and values of the configuration store: typed access.
#include <cstdio>
#include <cstring>

#include "basekit/foundation/formats/xstring.h"
#include "wirekit/config/entry.h"

namespace zr2 {
namespace config {

// ---- conversions of a text value

bool CAlphaNum::AsBool() const {
    // The copy leaves the stored text in its own case. The whole text has to match, so a yes
    // written with quotes around it is refused, as is an empty text.
    std::string text = text_;
    MakeLower(text);
    if (text == "1" || text == "yes" || text == "true") return true;
    if (text == "0" || text == "no" || text == "false") return false;
    ThrowStoreError();
}

// Values are read wider than 32 bits and then checked, so that a value
// beyond the range of the setting is refused instead of cut.
int32_t CAlphaNum::AsLong() const {
    long long value = 0;
    if (std::sscanf(text_.c_str(), "%lld", &value) != 1) ThrowStoreError();
    // 2147483647 passes; 2147483648 still reads correctly into 64 bits and is refused here instead
    // of wrapping to a negative number.
    if (value < INT32_MIN || value > INT32_MAX) ThrowStoreError();
    return static_cast<int32_t>(value);
}

uint32_t CAlphaNum::AsULong() const {
    long long value = 0;
    if (std::sscanf(text_.c_str(), "%lld", &value) != 1) ThrowStoreError();
    // The lowest accepted value is -4294967295, which the cast turns into 1, because conversion to
    // an unsigned type counts modulo 4294967296.
    if (value > static_cast<long long>(UINT32_MAX) || value < -static_cast<long long>(UINT32_MAX)) ThrowStoreError();
    return static_cast<uint32_t>(value);
}

double CAlphaNum::AsDouble() const {
    double value = 0;
    // A number at the front is enough: "2.5x" gives 2.5, while "x2.5" is the store error.
    if (std::sscanf(text_.c_str(), "%lf", &value) != 1) ThrowStoreError();
    return value;
}

xmoney CAlphaNum::AsMoney() const {
    xmoney value(text_);
    if (!value.IsValid()) ThrowStoreError();
    return value;
}

std::string CAlphaNum::AsString() const {
    std::string text = text_;
    // A leading quote decides, and then the first and the last character go: a quoted abc has five
    // characters, and substr(1, 3) leaves abc. A lone quote has no partner to strip and gives an
    // empty text.
    if (!text.empty() && text[0] == '"') text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
    Replace(text, "\\\"", "\"");
    Replace(text, "\\n", "\n");
    Replace(text, "\\\\", "\\");
    Replace(text, "\\t", "\t");
    return text;
}

// ---- lookups

CEntry* CChunk::Find(int type, const std::string& name) {
    // With the flag set the saved position is ignored and each lookup sees the whole chunk; with
    // it cleared the search can only move forward.
    size_t i = searchFromStart_ ? 0 : searchPos_;
    for (; i < entries_.size(); ++i) {
        CEntry* entry = entries_[i].get();
        if (entry->GetType() != type || !entry->IsNamed(name)) continue;
        // Stepping past the hit lets repeated names be walked. With entries a, b, a and the flag
        // cleared, looking for a returns entry 0, then entry 2, then null.
        searchPos_ = searchFromStart_ ? i : i + 1;
        // GetNextChunk then continues with the chunk after the one found by name.
        if (type == kChunk) nextChunk_ = static_cast<uint32_t>(i + 1);
        return entry;
    }
    // A miss with the flag cleared leaves the position alone, so another name can still be looked
    // up from there.
    if (searchFromStart_) searchPos_ = entries_.size();
    return nullptr;
}

// The cast rests on Find having compared GetType with kItem; FindChunk relies on kChunk in the
// same way.
CItem* CChunk::FindItem(const std::string& name) { return static_cast<CItem*>(Find(kItem, name)); }

CChunk* CChunk::FindChunk(const std::string& name) { return static_cast<CChunk*>(Find(kChunk, name)); }

// Only looks ahead and leaves nextChunk_ unchanged, so HasNextChunk can be called repeatedly. The
// entry count as result means that no chunk is left.
size_t CChunk::NextChunkPosition() const {
    for (size_t i = nextChunk_; i < entries_.size(); ++i)
        if (entries_[i]->GetType() == kChunk) return i;
    return entries_.size();
}

bool CChunk::HasChunk(const std::string& name) { return FindChunk(name) != nullptr; }

IChunk* CChunk::GetChunk(const std::string& name) {
    CChunk* chunk = FindChunk(name);
    if (!chunk) ThrowStoreError();
    chunk->nextChunk_ = 0;
    return chunk;
}

// Unlike GetChunk, this does not set the returned chunk's own index back to its first child.
IChunk* CChunk::GetNextChunk() {
    size_t i = NextChunkPosition();
    if (i >= entries_.size()) ThrowStoreError();
    nextChunk_ = static_cast<uint32_t>(i + 1);
    return static_cast<CChunk*>(entries_[i].get());
}

bool CChunk::HasNextChunk() { return NextChunkPosition() < entries_.size(); }

// This is a full lookup: with the search-from-start flag cleared, a hit moves the position behind
// the item, and a getter called next for the same name looks for a later one.
bool CChunk::HasItem(const std::string& name) { return FindItem(name) != nullptr; }

void CChunk::SetSearchFromStart(bool flag) {
    searchFromStart_ = flag ? 1 : 0;
    searchPos_ = 0;
}

// Null means only that the item is missing, which lets the getters with a default tell that case
// from a bad index or an array value. The item keeps ownership of the value.
const CAlphaNum* CChunk::TextValueIfItem(const std::string& name, uint32_t index) {
    CItem* item = FindItem(name);
    if (!item) return nullptr;
    const ValueList& values = item->GetValues();
    if (index >= values.size() || values[index]->GetType() != CValue::kAlphaNum) ThrowStoreError();
    return static_cast<const CAlphaNum*>(values[index].get());
}

const CAlphaNum& CChunk::TextValue(const std::string& name, uint32_t index) {
    const CAlphaNum* value = TextValueIfItem(name, index);
    if (!value) ThrowStoreError();
    return *value;
}

// ---- typed getters

bool CChunk::GetBool(const std::string& name, uint32_t index, bool defaultValue) {
    const CAlphaNum* value = TextValueIfItem(name, index);
    return value ? value->AsBool() : defaultValue;
}

bool CChunk::GetBool(const std::string& name, uint32_t index) { return TextValue(name, index).AsBool(); }

void CChunk::GetString(std::string& out, const std::string& name, uint32_t index, const std::string& defaultValue) {
    const CAlphaNum* value = TextValueIfItem(name, index);
    out = value ? value->AsString() : defaultValue;
}

void CChunk::GetString(std::string& out, const std::string& name, uint32_t index) {
    out = TextValue(name, index).AsString();
}

char* CChunk::GetStringCopy(const std::string& name, uint32_t index) {
    std::string text = TextValue(name, index).AsString();
    // One byte more than the text makes room for the terminator, so an empty text still gives an
    // array of one byte.
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

double CChunk::GetDouble(const std::string& name, uint32_t index, double defaultValue) {
    const CAlphaNum* value = TextValueIfItem(name, index);
    return value ? value->AsDouble() : defaultValue;
}

double CChunk::GetDouble(const std::string& name, uint32_t index) { return TextValue(name, index).AsDouble(); }

void CChunk::GetMoney(xmoney& out, const std::string& name, uint32_t index, const xmoney& defaultValue) {
    const CAlphaNum* value = TextValueIfItem(name, index);
    out = value ? value->AsMoney() : defaultValue;
}

void CChunk::GetMoney(xmoney& out, const std::string& name, uint32_t index) {
    out = TextValue(name, index).AsMoney();
}

int32_t CChunk::GetLong(const std::string& name, uint32_t index, int32_t defaultValue) {
    const CAlphaNum* value = TextValueIfItem(name, index);
    return value ? value->AsLong() : defaultValue;
}

int32_t CChunk::GetLong(const std::string& name, uint32_t index) { return TextValue(name, index).AsLong(); }

uint32_t CChunk::GetULong(const std::string& name, uint32_t index, uint32_t defaultValue) {
    const CAlphaNum* value = TextValueIfItem(name, index);
    return value ? value->AsULong() : defaultValue;
}

uint32_t CChunk::GetULong(const std::string& name, uint32_t index) { return TextValue(name, index).AsULong(); }

// The array stays owned by its item, so the caller must not delete it.
IArray* CChunk::GetArray(const std::string& name, uint32_t index) {
    CItem* item = FindItem(name);
    if (!item) ThrowStoreError();
    const ValueList& values = item->GetValues();
    if (index >= values.size() || values[index]->GetType() != CValue::kArray) ThrowStoreError();
    return static_cast<CArray*>(values[index].get());
}

} // namespace config
} // namespace zr2
