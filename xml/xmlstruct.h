#pragma once
// Struct binding: a program declares the document it expects as a tree of
// tag objects (sequences demand their children in declaration order, sets
// take them in any order, leaf tags hold a typed value) carrying attribute
// objects, and ParseStruct walks a document or an XmlNode tree through that
// declaration, filling in values and checking order, presence and attribute
// values. The same declaration writes itself back as XML.
//
// Leaf tags and typed attributes are classes of the library's users, derived
// from XmlTagBase and XmlTagAttrBase.
#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "xml/expatparser.h"
#include "xml/export.h"

namespace zr {
namespace xml {

class XmlNode;
class XmlTagAttrBase;

// The answer of a tag to a child element.
enum HandleEvent {
    HANDLE_ERROR = 0,    // the element is not allowed here
    HANDLE_DESCEND = 1,  // the element belongs to the tag stored in next
    HANDLE_IGNORE = 2,   // the element and everything inside it are skipped
};

class XML_API XmlTagBase {
public:
    // Flag bits.
    static constexpr int TAG_OPTIONAL = 1;
    static constexpr int TAG_REPEATABLE = 2;  // any number of times, none included

    explicit XmlTagBase(int flags);
    // A copy keeps the flags; it belongs to no parent and has no attributes.
    XmlTagBase(const XmlTagBase& other);
    XmlTagBase& operator=(const XmlTagBase&) { return *this; }
    virtual ~XmlTagBase();

    virtual bool MatchName(const char* name) const = 0;
    // Clears the has-value flag of every attribute.
    virtual void Reset();
    virtual bool HasValue() const = 0;
    virtual std::string Write() const;
    virtual void Write(std::ostream& out, int indent) const = 0;
    virtual std::string WriteDoc() const;
    // The UTF-8 declaration line, then the tag at indent 0.
    virtual void WriteDoc(std::ostream& out) const;
    virtual HandleEvent HandleElement(const char* name, XmlTagBase** next) = 0;
    virtual bool StartElement(const char* name) = 0;
    // attrs: null-terminated pairs of name and value, as expat gives them.
    virtual bool ParseAttrs(const char** attrs);
    virtual bool EndElement() = 0;
    virtual bool CharacterData(const char* data, int length) = 0;

    int GetFlags() const { return m_flags; }
    bool IsOptional() const { return (m_flags & TAG_OPTIONAL) != 0; }
    bool IsRepeatable() const { return (m_flags & TAG_REPEATABLE) != 0; }
    // Puts the attribute at the front of the tag's list.
    void AddTagAttr(XmlTagAttrBase* attr);

protected:
    void WriteStartElement(std::ostream& out, const char* name, int indent) const;
    void WriteEndElement(std::ostream& out, const char* name, int indent, bool newline) const;
    void WriteEmptyElement(std::ostream& out, const char* name, int indent, bool newline) const;

private:
    friend class XmlContainer;

    void WriteAttrs(std::ostream& out) const;

    int m_flags;
    XmlTagBase* m_next = nullptr;              // following sibling, not owned
    XmlTagAttrBase* m_attributes = nullptr;    // first attribute, not owned
};

class XML_API XmlContainer : public XmlTagBase {
public:
    explicit XmlContainer(int flags) : XmlTagBase(flags) {}
    // Appends a child at the end of the declaration.
    virtual void AddTag(XmlTagBase* child) = 0;

protected:
    // The child list, linked through the children's next fields.
    static XmlTagBase* Next(const XmlTagBase* child) { return child->m_next; }
    static void Append(XmlTagBase*& first, XmlTagBase*& last, XmlTagBase* child);
    static void ResetChildren(XmlTagBase* first);
    static bool NameMatches(const char* own, const char* name);
    // The element with its children, or empty without children; with
    // onlyWithValue, children without a value are left out.
    void WriteElement(std::ostream& out, const char* name, const XmlTagBase* first, int indent,
                      bool onlyWithValue) const;
};

// Children that must appear in declaration order.
class XML_API XmlSequence : public XmlContainer {
public:
    XmlSequence(const char* name, int flags);
    XmlSequence(XmlContainer& parent, const char* name, int flags);
    // Copies keep flags, name and has value, with no children of their own.
    XmlSequence(const XmlSequence& other);
    XmlSequence(XmlContainer& parent, const XmlSequence& other);
    XmlSequence& operator=(const XmlSequence& other);  // has value only

    using XmlTagBase::Write;
    bool MatchName(const char* name) const override;
    void Reset() override;
    bool HasValue() const override { return m_hasValue; }
    void Write(std::ostream& out, int indent) const override;
    HandleEvent HandleElement(const char* name, XmlTagBase** next) override;
    bool StartElement(const char* name) override;
    bool EndElement() override;
    bool CharacterData(const char* data, int length) override;
    void AddTag(XmlTagBase* child) override;
    void Set() { m_hasValue = true; }

private:
    const char* m_name;
    XmlTagBase* m_cursor = nullptr;  // the child expected next
    XmlTagBase* m_first = nullptr;
    XmlTagBase* m_last = nullptr;
    bool m_hasValue = false;
};

// Children in any order; elements that match no child are skipped whole.
class XML_API XmlSet : public XmlContainer {
public:
    XmlSet(const char* name, int flags);
    XmlSet(XmlContainer& parent, const char* name, int flags);
    XmlSet(const XmlSet& other);
    XmlSet(XmlContainer& parent, const XmlSet& other);
    XmlSet& operator=(const XmlSet& other);  // has value only

    using XmlTagBase::Write;
    bool MatchName(const char* name) const override;
    void Reset() override;
    bool HasValue() const override { return m_hasValue; }
    void Write(std::ostream& out, int indent) const override;
    HandleEvent HandleElement(const char* name, XmlTagBase** next) override;
    bool StartElement(const char* name) override;
    bool EndElement() override;
    bool CharacterData(const char* data, int length) override;
    void AddTag(XmlTagBase* child) override;

private:
    const char* m_name;
    XmlTagBase* m_first = nullptr;
    XmlTagBase* m_last = nullptr;
    bool m_hasValue = false;
};

class XML_API XmlTagAttrBase {
public:
    enum Type { ATTR_OPTIONAL = 0, ATTR_REQUIRED = 1 };

    // Puts the new attribute at the front of the tag's list.
    XmlTagAttrBase(XmlTagBase& tag, const char* name, Type type);
    // Unlinked; to be added with XmlTagBase::AddTagAttr.
    XmlTagAttrBase(const char* name, Type type);
    XmlTagAttrBase(const XmlTagAttrBase& other) = default;
    XmlTagAttrBase& operator=(const XmlTagAttrBase& other) = default;
    virtual ~XmlTagAttrBase() = default;

    virtual const char* GetName() const { return m_name; }
    virtual Type GetType() const { return m_type; }
    // Stores the converted value and sets has value; false for a text that
    // does not convert.
    virtual bool ParseValue(const char* text) = 0;
    // Writes the attribute into a start tag.
    virtual void WriteAttr(std::ostream& out) const = 0;

    bool HasValue() const { return m_hasValue; }
    void Reset() { m_hasValue = false; }

protected:
    void SetHasValue() { m_hasValue = true; }

private:
    friend class XmlTagBase;

    const char* m_name;
    Type m_type;
    bool m_hasValue = false;
    XmlTagAttrBase* m_next = nullptr;
};

// Feeds the events of a text parse through a declaration.
class XML_API StructListener : public ExpatListener {
public:
    explicit StructListener(XmlTagBase& root) : m_root(root) {}

    void StartNSElement(const char* prefix, const char* uri, const char* name, const char** attrs) override;
    void EndNSElement(const char* prefix, const char* uri, const char* name) override;
    void CharacterData(const char* data, int length) override;

    bool Failed() const { return m_failed; }

private:
    XmlTagBase& m_root;
    std::vector<XmlTagBase*> m_stack;  // the enclosing tags
    XmlTagBase* m_currentTag = nullptr;
    int m_skipDepth = 0;
    bool m_failed = false;
};

// Parses a document through the declaration; a null parser means the
// calling thread's parser.
XML_API bool ParseStruct(XmlTagBase& root, const char* data, int length, ExpatParser* parser = nullptr,
                 const char* encoding = nullptr);
XML_API bool ParseStruct(XmlTagBase& root, const char* text, ExpatParser* parser = nullptr,
                 const char* encoding = nullptr);
// Walks a tree through the declaration. Trees offer no attributes to the
// tags, so a declaration with a required attribute always fails here.
XML_API bool ParseStruct(XmlTagBase& root, const XmlNode* node);

} // namespace xml
} // namespace zr
