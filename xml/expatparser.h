#pragma once
// The namespace-aware wrapper around one expat parser: it turns expat's
// callbacks into calls on an ExpatListener. Each thread can keep one parser
// of its own in its thread-local data, reset (not recreated) per document.
#include <cstddef>
#include <new>
#include <string>

#include "basekit/foundation/threads/threadlocal.h"
#include "xml/export.h"

struct XML_ParserStruct;

namespace zr {
namespace xml {

// Receives the events of a parse. Element names are local names; prefix and
// uri are null for an element without namespace, prefix is null in a default
// namespace. attrs is expat's null-terminated array of alternating names
// (in the triplet form "uri" 0x01 "name" [0x01 "prefix"]) and values.
class XML_API ExpatListener {
public:
    virtual ~ExpatListener() = default;
    virtual void XmlDeclaration(const char* version, const char* encoding);
    virtual void StartNSElement(const char* prefix, const char* uri, const char* name, const char** attrs);
    virtual void EndNSElement(const char* prefix, const char* uri, const char* name);
    virtual void StartElement(const char* name, const char** attrs);
    virtual void EndElement(const char* name);
    virtual void CharacterData(const char* data, int length);
    virtual void StartNamespace(const char* prefix, const char* uri);
    virtual void EndNamespace(const char* prefix);
};

class XML_API ExpatParser {
public:
    // Throws std::bad_alloc when expat cannot create its parser.
    ExpatParser();
    ~ExpatParser();
    ExpatParser(const ExpatParser&) = delete;
    ExpatParser& operator=(const ExpatParser&) = delete;

    // The calling thread's parser, made on first use; null (with an error
    // on the log) when it cannot be made or the thread has no thread-local
    // data.
    static ExpatParser* GetThreadLocalParser();

    // A whole document in one call. encoding, when not null, overrides the
    // document's declaration.
    bool Parse(const char* data, size_t length, ExpatListener* listener, const char* encoding = nullptr);
    bool Parse(const char* text, ExpatListener* listener, const char* encoding = nullptr);

    // The same in pieces.
    bool ParseStart(ExpatListener* listener, const char* encoding = nullptr);
    bool ParseChunk(const char* data, size_t length);
    bool ParseChunk(const char* text);
    bool ParseEnd();
    // Abandons the parse in progress.
    void Reset() { listener_ = nullptr; }

    ExpatListener* GetListener() const { return listener_; }

    // Elements nested deeper fail the parse.
    static constexpr int kMaxDepth = 256;

private:
    bool ParseInit(const char* encoding);
    bool Feed(const char* data, size_t length, bool final);
    void SkipLeadingSpace(const char*& data, size_t& length);
    void LogParseError(const char* data, size_t length, unsigned long startLine, unsigned long startColumn) const;

    struct Handlers;  // expat's callbacks
    friend struct Handlers;

    // Splits an expanded element name into scratch_; prefix and uri stay
    // null where the name has none.
    void SplitName(const char* expanded, const char*& prefix, const char*& uri, const char*& name);

    XML_ParserStruct* parser_ = nullptr;
    ExpatListener* listener_ = nullptr;
    bool atStart_ = false;
    int depth_ = 0;
    std::string scratch_;
};

// Splits a triplet "uri" 0x01 "name" [0x01 "prefix"]. Without a separator
// the whole text is the name, prefix and uri are empty and the result is
// false.
XML_API bool UnpackNSTuple(const char* tuple, std::string& prefix, std::string& uri, std::string& name);

// A value of type T kept in each thread's thread-local data under one
// process-wide key, made on first use.
template <class T>
class XML_API ThreadLocalObject {
public:
    class ObjectProxy : public ThreadLocalData::ValueBase {
    public:
        explicit ObjectProxy(T* object) : object_(object) {}
        ~ObjectProxy() override { delete object_; }
        ObjectProxy(const ObjectProxy&) = delete;
        ObjectProxy& operator=(const ObjectProxy&) = delete;
        T* Get() const { return object_; }

    private:
        T* object_;
    };

    // The calling thread's stored object, or null.
    static T* Find() {
        SThreadGlobals* record = xThreadLocalData_Get();
        if (!record) return nullptr;
        auto* proxy = static_cast<ObjectProxy*>(record->localData.GetValue(Key()));
        return proxy ? proxy->Get() : nullptr;
    }
    // Takes object as the calling thread's, deleting one stored before.
    // False when it cannot be stored (no thread-local data, no memory); the
    // object is then deleted.
    static bool Store(T* object) {
        SThreadGlobals* record = xThreadLocalData_Get();
        auto* proxy = record ? new (std::nothrow) ObjectProxy(object) : nullptr;
        if (!proxy) {
            delete object;
            return false;
        }
        record->localData.SetValue(Key(), nullptr);
        record->localData.SetValue(Key(), proxy);
        return true;
    }

private:
    static void* Key() {
        static char key;
        return &key;
    }
};

} // namespace xml
} // namespace zr
