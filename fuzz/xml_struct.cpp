// Runs arbitrary text through a struct declaration (a sequence with a
// required attribute, a set, number leaves and a leaf that keeps its whole
// subtree), as text and as the tree read from it, and writes it back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>

#include "xml/expatparser.h"
#include "xml/xmldocreader.h"
#include "xml/xmlnode.h"
#include "xml/xmlstruct.h"
#include "xml/xmltypetraits.h"

namespace {

using namespace zr::xml;

// Builds a small declaration from leaves, containers and an attribute, and parses each input into
// it first as text, then as the XmlNode tree read from that text. Leaves add themselves to their
// container on construction, take start, character data and end calls, and set m_hasValue when an
// element ends with a value. Reset clears that flag between the two passes.
class Leaf : public XmlTagBase {
public:
    // Only the pointer to the name is kept, so the string must outlive the leaf, as a literal
    // does.
    Leaf(XmlContainer& parent, const char* name, int flags) : XmlTagBase(flags), m_name(name) {
        parent.AddTag(this);
    }
    bool MatchName(const char* name) const override { return std::strcmp(name, m_name) == 0; }
    bool HasValue() const override { return m_hasValue; }
    void Reset() override {
        XmlTagBase::Reset();
        m_hasValue = false;
    }
    using XmlTagBase::Write;
    void Write(std::ostream& out, int indent) const override {
        WriteStartElement(out, m_name, indent);
        WriteEndElement(out, m_name, 0, true);
    }

protected:
    const char* m_name;
    bool m_hasValue = false;
};

class NumberLeaf : public Leaf {
public:
    using Leaf::Leaf;
    // A number has text only: any child element is an error.
    HandleEvent HandleElement(const char*, XmlTagBase**) override { return HANDLE_ERROR; }
    bool StartElement(const char*) override {
        m_parser.Start();
        return true;
    }
    bool CharacterData(const char* data, int length) override { return m_parser.AppendData(data, length); }
    // The assignment is meant: text that does not convert leaves the flag false and fails the
    // element.
    bool EndElement() override { return m_hasValue = m_parser.ToValue(m_value); }

private:
    double m_value = 0;
    XmlTagStaticAsciiParser<double, 60, 1> m_parser;
};

class TreeLeaf : public Leaf {
public:
    using Leaf::Leaf;
    ~TreeLeaf() override { delete m_value; }
    // Names itself as the handler of its children, so one leaf follows the subtree to any depth.
    HandleEvent HandleElement(const char*, XmlTagBase** next) override {
        *next = this;
        return HANDLE_DESCEND;
    }
    bool StartElement(const char* name) override {
        // For <t><x/></t> the depth goes 0 to 1 with Start, then 1 to 2 with StartSubElement; the
        // value is taken only when it is back at 0.
        return m_depth++ == 0 ? m_parser.Start(name) : m_parser.StartSubElement(name);
    }
    bool CharacterData(const char* data, int length) override { return m_parser.AppendData(data, length); }
    bool EndElement() override {
        m_parser.EndSubElement();
        if (--m_depth > 0) return true;
        // The leaf owns its tree, so one from an earlier element is freed before the pointer is
        // reused.
        delete m_value;
        m_value = nullptr;
        m_parser.ToValue(m_value);
        XmlTypeTraits<XmlNode*>::EmptyValue(m_value);
        return m_hasValue = true;
    }

private:
    int m_depth = 0;
    XmlNode* m_value = nullptr;
    XmlTypeParser<XmlNode*> m_parser;
};

class Attr : public XmlTagAttrBase {
public:
    Attr(XmlTagBase& tag, const char* name, Type type) : XmlTagAttrBase(tag, name, type) {}
    bool ParseValue(const char* text) override {
        // Eight characters pass, nine are refused.
        if (std::strlen(text) > 8) return false;
        m_value = text;
        SetHasValue();
        return true;
    }
    void WriteAttr(std::ostream& out) const override { out << ' ' << GetName() << "=\"" << m_value << '"'; }

private:
    std::string m_value;
};

// Members are constructed in the order declared, so each container must stand before the tags that
// register with it.
struct Declaration {
    XmlSequence root{"r", 0};
    Attr id{root, "id", XmlTagAttrBase::ATTR_REQUIRED};
    NumberLeaf a{root, "a", 0};
    XmlSet set{root, "s", XmlTagBase::TAG_OPTIONAL};
    NumberLeaf b{set, "b", 0};
    TreeLeaf tree{set, "t", 0};
    NumberLeaf c{root, "c", XmlTagBase::TAG_REPEATABLE};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ExpatParser* parser = new ExpatParser;
    const char* text = reinterpret_cast<const char*>(data);
    // Caps the text at 1 MiB, which also keeps the cast to int in range.
    int length = size > 1u << 20 ? 1 << 20 : static_cast<int>(size);

    Declaration d;
    ParseStruct(d.root, text, length, parser);
    d.root.WriteDoc();

    std::unique_ptr<XmlNode> tree(ReadXmlDoc(text, static_cast<size_t>(length), parser));
    if (tree) {
        d.root.Reset();
        if (ParseStruct(d.root, tree.get())) std::abort();  // the required attribute is never offered
        // This declaration requires no attribute, so a tree with root r is not refused for lacking
        // one.
        XmlSet any("r", 0);
        NumberLeaf a(any, "a", 0);
        TreeLeaf t(any, "t", 0);
        ParseStruct(any, tree.get());
        any.Write();
    }
    return 0;
}
