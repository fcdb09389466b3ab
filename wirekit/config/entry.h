#pragma once
// The entries of a configuration file in memory: chunks of items, items
// with their values (texts and arrays), the parser that builds them from
// lines, their printed form and their diagnostic dump. Names compare
// without regard to case everywhere.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/formats/xmoney.h"
#include "wirekit/config/store.h"
#include "wirekit/export.h"

namespace zr2 {
namespace config {

// Chunks nest at most this deep (a chunk at the top of a file has depth 1),
// arrays at most this deep inside one value; deeper input is the store error.
constexpr uint32_t kMaxDepth = 64;
// A line after symbol substitution holds at most this many characters.
constexpr size_t kMaxSubstitutedLine = 64 * 1024;

class WIREKIT_API CValue {
public:
    enum Type { kAlphaNum = 0, kArray = 1 };

    virtual ~CValue() = default;
    virtual void Print(std::string& out) const = 0;
    virtual bool IsEqual(const CValue& other) const = 0;
    virtual int GetType() const = 0;
    virtual std::unique_ptr<CValue> Clone() const = 0;
    virtual void Dump(std::string& out) const = 0;
};

using ValueList = std::vector<std::unique_ptr<CValue>>;

// One text value, kept exactly as written (quotes included).
class WIREKIT_API CAlphaNum : public CValue {
public:
    CAlphaNum() = default;
    explicit CAlphaNum(std::string text) : text_(std::move(text)) {}

    // Line feeds are written as backslash and n.
    void Print(std::string& out) const override;
    // Also alphanumeric, and equal after lower-casing.
    bool IsEqual(const CValue& other) const override;
    int GetType() const override { return kAlphaNum; }
    std::unique_ptr<CValue> Clone() const override;
    void Dump(std::string& out) const override;

    const std::string& GetText() const { return text_; }

    // Conversions; a text that does not convert is the store error.
    // "1", "yes", "true" and "0", "no", "false", case ignored.
    bool AsBool() const;
    // Leading digits are enough ("12ab" is 12); the value must fit 32 bits.
    int32_t AsLong() const;
    // As the 32-bit build read it: a negative value of at most 32 bits
    // wraps ("-1" is 4294967295); more than 32 bits is the store error.
    uint32_t AsULong() const;
    double AsDouble() const;
    xmoney AsMoney() const;
    // Without surrounding quotes, with \" \n \\ and \t resolved.
    std::string AsString() const;

private:
    std::string text_;
};

class CArray;

// Read access to an array value.
class WIREKIT_API IArray {
public:
    virtual ~IArray() = default;
    virtual uint32_t GetCount() const = 0;
    virtual bool GetBool(uint32_t index) const = 0;
    // The element as written, quotes kept.
    virtual void GetString(std::string& out, uint32_t index) const = 0;
    virtual double GetDouble(uint32_t index) const = 0;
    virtual void GetMoney(xmoney& out, uint32_t index) const = 0;
    virtual int32_t GetLong(uint32_t index) const = 0;
    virtual uint32_t GetULong(uint32_t index) const = 0;
    virtual IArray* GetArray(uint32_t index) = 0;
};

// Elements between "{" and "}"; blanks never survive inside an element and
// empty elements are dropped.
class WIREKIT_API CArray : public CValue, public IArray {
public:
    CArray() = default;
    // The text runs from "{" to its closing "}"; depth counts the arrays
    // it stands in, itself included.
    explicit CArray(const std::string& text, uint32_t depth = 1);

    void Print(std::string& out) const override;
    bool IsEqual(const CValue& other) const override;
    int GetType() const override { return kArray; }
    std::unique_ptr<CValue> Clone() const override;
    void Dump(std::string& out) const override;
    // The text element at the index; an array element or a missing index
    // is the store error.
    virtual const CAlphaNum& GetElement(uint32_t index) const;

    uint32_t GetCount() const override { return static_cast<uint32_t>(elements_.size()); }
    bool GetBool(uint32_t index) const override { return GetElement(index).AsBool(); }
    void GetString(std::string& out, uint32_t index) const override;
    double GetDouble(uint32_t index) const override { return GetElement(index).AsDouble(); }
    void GetMoney(xmoney& out, uint32_t index) const override { out = GetElement(index).AsMoney(); }
    int32_t GetLong(uint32_t index) const override { return GetElement(index).AsLong(); }
    uint32_t GetULong(uint32_t index) const override { return GetElement(index).AsULong(); }
    IArray* GetArray(uint32_t index) override;

private:
    ValueList elements_;
};

// Parses the value text of an item into values: texts separated by ",",
// quoted texts kept with their quotes, arrays in braces.
WIREKIT_API void ParseValues(const std::string& text, ValueList& list);

class WIREKIT_API CEntry {
public:
    enum Type { kChunk = 0, kComment = 1, kItem = 2 };
    enum SymbolState : uint32_t { kNone = 0, kSymbol = 1 };

    explicit CEntry(uint32_t symbolState = kNone) : symbolState_(symbolState) {}
    virtual ~CEntry() = default;
    virtual int GetType() const = 0;
    virtual void Print(std::string& out) const = 0;
    virtual bool IsNamed(const std::string& name) const = 0;
    // Same kind and same name.
    virtual bool IsSameEntry(const CEntry& other) const;
    virtual std::unique_ptr<CEntry> Clone() const = 0;
    virtual void GetName(std::string& out) const = 0;
    // A chunk takes the depth below its new parent; an item has none.
    virtual void SetParentDepth(uint32_t) {}
    virtual void Dump(std::string& out) const;

    uint32_t GetSymbolState() const { return symbolState_; }

protected:
    uint32_t symbolState_;
};

using EntryList = std::vector<std::unique_ptr<CEntry>>;

// name = values
class WIREKIT_API CItem : public CEntry {
public:
    // Parses an item line; global symbols quoted as <--name--> anywhere in
    // the line are replaced by their value text first.
    CItem(const std::string& line, uint32_t symbolState);

    int GetType() const override { return kItem; }
    void Print(std::string& out) const override;
    bool IsNamed(const std::string& name) const override;
    std::unique_ptr<CEntry> Clone() const override;
    void GetName(std::string& out) const override {
        out.clear();
        name_.Print(out);
    }
    void Dump(std::string& out) const override;

    const ValueList& GetValues() const { return values_; }

private:
    CItem(const CItem& other);

    CAlphaNum name_;
    ValueList values_;
};

class CChunk;

// Typed read access to a chunk. Lookups walk the chunk's entries from the
// first one, or, with the search-from-start flag cleared, from where the
// last lookup stopped. The getters with a default return it only when the
// item is missing; every other failure is the store error.
class WIREKIT_API IChunk {
public:
    virtual ~IChunk() = default;
    virtual void GetName(std::string& out) const = 0;
    virtual bool HasChunk(const std::string& name) = 0;
    // Its next-chunk index starts again at its first child.
    virtual IChunk* GetChunk(const std::string& name) = 0;
    virtual IChunk* GetNextChunk() = 0;
    virtual bool HasNextChunk() = 0;
    virtual bool HasItem(const std::string& name) = 0;
    // Also moves the search position to the first entry.
    virtual void SetSearchFromStart(bool flag) = 0;
    virtual bool GetBool(const std::string& name, uint32_t index, bool defaultValue) = 0;
    virtual bool GetBool(const std::string& name, uint32_t index) = 0;
    virtual void GetString(std::string& out, const std::string& name, uint32_t index,
                           const std::string& defaultValue) = 0;
    virtual void GetString(std::string& out, const std::string& name, uint32_t index) = 0;
    // A new zero-terminated copy; the caller releases it with delete[].
    virtual char* GetStringCopy(const std::string& name, uint32_t index) = 0;
    virtual double GetDouble(const std::string& name, uint32_t index, double defaultValue) = 0;
    virtual double GetDouble(const std::string& name, uint32_t index) = 0;
    virtual void GetMoney(xmoney& out, const std::string& name, uint32_t index, const xmoney& defaultValue) = 0;
    virtual void GetMoney(xmoney& out, const std::string& name, uint32_t index) = 0;
    virtual int32_t GetLong(const std::string& name, uint32_t index, int32_t defaultValue) = 0;
    virtual int32_t GetLong(const std::string& name, uint32_t index) = 0;
    virtual uint32_t GetULong(const std::string& name, uint32_t index, uint32_t defaultValue) = 0;
    virtual uint32_t GetULong(const std::string& name, uint32_t index) = 0;
    virtual IArray* GetArray(const std::string& name, uint32_t index) = 0;
};

// Reads the next entry of a chunk of the given depth from the store: a new
// chunk or item, or nothing at "}", "[", "]" or the end. Symbol definitions
// ("%") are also added to the global symbols.
WIREKIT_API std::unique_ptr<CEntry> ReadEntry(CStore& store, uint32_t depth);

// { = name, <--Included-->, ... } and its entries.
class WIREKIT_API CChunk : public CEntry, public IChunk {
public:
    CChunk(uint32_t depth, uint32_t symbolState);

    // Reads the header line's name and includes, then the entries up to
    // the chunk's end.
    void Parse(CStore& store, const std::string& header);

    int GetType() const override { return kChunk; }
    void Print(std::string& out) const override;
    bool IsNamed(const std::string& name) const override;
    std::unique_ptr<CEntry> Clone() const override;
    void GetName(std::string& out) const override {
        out.clear();
        name_.Print(out);
    }
    void SetParentDepth(uint32_t depth) override;
    void Dump(std::string& out) const override;

    uint32_t GetDepth() const { return depth_; }
    const EntryList& GetEntries() const { return entries_; }
    void Append(std::unique_ptr<CEntry> entry) { entries_.push_back(std::move(entry)); }

    bool HasChunk(const std::string& name) override;
    IChunk* GetChunk(const std::string& name) override;
    IChunk* GetNextChunk() override;
    bool HasNextChunk() override;
    bool HasItem(const std::string& name) override;
    void SetSearchFromStart(bool flag) override;
    bool GetBool(const std::string& name, uint32_t index, bool defaultValue) override;
    bool GetBool(const std::string& name, uint32_t index) override;
    void GetString(std::string& out, const std::string& name, uint32_t index,
                   const std::string& defaultValue) override;
    void GetString(std::string& out, const std::string& name, uint32_t index) override;
    char* GetStringCopy(const std::string& name, uint32_t index) override;
    double GetDouble(const std::string& name, uint32_t index, double defaultValue) override;
    double GetDouble(const std::string& name, uint32_t index) override;
    void GetMoney(xmoney& out, const std::string& name, uint32_t index, const xmoney& defaultValue) override;
    void GetMoney(xmoney& out, const std::string& name, uint32_t index) override;
    int32_t GetLong(const std::string& name, uint32_t index, int32_t defaultValue) override;
    int32_t GetLong(const std::string& name, uint32_t index) override;
    uint32_t GetULong(const std::string& name, uint32_t index, uint32_t defaultValue) override;
    uint32_t GetULong(const std::string& name, uint32_t index) override;
    IArray* GetArray(const std::string& name, uint32_t index) override;

protected:
    CChunk(const CChunk& other);

    CAlphaNum name_;
    EntryList entries_;
    uint32_t depth_;

private:
    // The entry of that kind and name at or after the search position, or
    // null; moves the search position as the search-from-start flag says.
    CEntry* Find(int type, const std::string& name);
    CItem* FindItem(const std::string& name);
    CChunk* FindChunk(const std::string& name);
    const CAlphaNum& TextValue(const std::string& name, uint32_t index);
    // Null when the item is missing; otherwise its text value.
    const CAlphaNum* TextValueIfItem(const std::string& name, uint32_t index);
    size_t NextChunkPosition() const;

    int32_t searchFromStart_ = 1;
    uint32_t nextChunk_ = 0;
    size_t searchPos_ = 0;
};

// The root of one file: named "MainChunk", depth 0, no header line. Its
// printed form is that of its entries in order.
class WIREKIT_API CMainChunk : public CChunk {
public:
    CMainChunk();
    void Print(std::string& out) const override;
};

} // namespace config
} // namespace zr2
