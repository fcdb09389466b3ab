#pragma once
// The in-memory XML document: a tree of elements with their attributes and
// the namespace declarations made on them, and the writer that turns a tree
// back into UTF-8 XML text. The tree keeps elements, attributes, namespace
// declarations and the text of elements without child elements; comments,
// processing instructions and mixed content are not kept.
#include <cstddef>
#include <iosfwd>
#include <iterator>
#include <list>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include "xml/export.h"

namespace zr {
namespace xml {

class XmlNode;

// One attribute: local name, prefix as written, namespace URI and value.
class XML_API XmlAttr {
public:
    XmlAttr(const std::string& name, const std::string& value) : name_(name), value_(value) {}
    XmlAttr(const std::string& name, const std::string& prefix, const std::string& uri, const std::string& value)
        : name_(name), prefix_(prefix), uri_(uri), value_(value) {}
    XmlAttr(const XmlAttr&) = default;
    XmlAttr& operator=(const XmlAttr&) = default;

    const std::string& GetName() const { return name_; }
    const std::string& GetPrefix() const { return prefix_; }
    const std::string& GetURI() const { return uri_; }
    const std::string& GetValue() const { return value_; }
    void SetValue(const std::string& value) { value_ = value; }
    // "prefix:name", or the name alone without a prefix.
    std::string GetNSName() const;

    bool operator==(const XmlAttr& o) const {
        return name_ == o.name_ && prefix_ == o.prefix_ && uri_ == o.uri_ && value_ == o.value_;
    }
    bool operator!=(const XmlAttr& o) const { return !(*this == o); }

private:
    XmlAttr() = default;

    std::string name_;
    std::string prefix_;
    std::string uri_;
    std::string value_;
};

// One namespace declaration; the prefix is empty for a default namespace.
class XML_API XmlNS {
public:
    XmlNS(const std::string& prefix, const std::string& uri) : prefix_(prefix), uri_(uri) {}
    XmlNS(const XmlNS&) = default;
    XmlNS& operator=(const XmlNS&) = default;

    const std::string& GetPrefix() const { return prefix_; }
    const std::string& GetURI() const { return uri_; }

    bool operator==(const XmlNS& o) const { return prefix_ == o.prefix_ && uri_ == o.uri_; }
    bool operator!=(const XmlNS& o) const { return !(*this == o); }

private:
    XmlNS() = default;

    std::string prefix_;
    std::string uri_;
};

// Walks children, attributes or namespace declarations in container order
// and yields the node, attribute or declaration itself.
template <class T, class It>
class XML_API BaseXmlIterator {
public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = std::remove_const_t<T>;
    using difference_type = std::ptrdiff_t;
    using pointer = T*;
    using reference = T&;

    BaseXmlIterator() = default;
    explicit BaseXmlIterator(It it) : it_(it) {}
    // A mutable iterator converts to its const form.
    template <class U, class V,
              class = std::enable_if_t<std::is_convertible<U*, T*>::value && std::is_convertible<V, It>::value>>
    BaseXmlIterator(const BaseXmlIterator<U, V>& other) : it_(other.base()) {}

    reference operator*() const { return Pick(*it_); }
    pointer operator->() const { return &Pick(*it_); }
    BaseXmlIterator& operator++() {
        ++it_;
        return *this;
    }
    BaseXmlIterator operator++(int) {
        BaseXmlIterator old(*this);
        ++it_;
        return old;
    }
    BaseXmlIterator& operator--() {
        --it_;
        return *this;
    }
    BaseXmlIterator operator--(int) {
        BaseXmlIterator old(*this);
        --it_;
        return old;
    }
    bool operator==(const BaseXmlIterator& o) const { return it_ == o.it_; }
    bool operator!=(const BaseXmlIterator& o) const { return it_ != o.it_; }

    const It& base() const { return it_; }

private:
    template <class P>
    static reference Pick(P* p) {
        return *p;
    }
    template <class K, class V>
    static reference Pick(std::pair<const K, V>& kv) {
        return kv.second;
    }
    template <class K, class V>
    static reference Pick(const std::pair<const K, V>& kv) {
        return kv.second;
    }

    It it_{};
};

// What XmlEscape escapes for.
enum EscapeType {
    ESCAPE_TEXT = 0,       // element text
    ESCAPE_ATTRIBUTE = 1,  // attribute value, namespace URI
    ESCAPE_NAME = 2,       // element, attribute and prefix names
    ESCAPE_CDATA = 3,      // CDATA section
};

// Writes text escaped for its place in the document. Bytes that are not
// UTF-8 are taken as Latin-1 and re-encoded, characters a name may not hold
// are dropped, each with a warning on the log.
XML_API void XmlEscape(std::ostream& out, const std::string& text, EscapeType type);

// One element. A node owns its children; every copy is deep.
class XML_API XmlNode {
    using NodeList = std::list<XmlNode*>;
    using AttrKey = std::pair<std::string, std::string>;  // (name, uri)
    using AttrMap = std::map<AttrKey, XmlAttr>;
    using NSMap = std::map<std::string, XmlNS>;

public:
    using NodeIterator = BaseXmlIterator<XmlNode, NodeList::iterator>;
    using ConstNodeIterator = BaseXmlIterator<const XmlNode, NodeList::const_iterator>;
    using AttrIterator = BaseXmlIterator<XmlAttr, AttrMap::iterator>;
    using ConstAttrIterator = BaseXmlIterator<const XmlAttr, AttrMap::const_iterator>;
    using NSIterator = BaseXmlIterator<XmlNS, NSMap::iterator>;
    using ConstNSIterator = BaseXmlIterator<const XmlNS, NSMap::const_iterator>;

    XmlNode() = default;
    XmlNode(const std::string& name, const std::string& value, bool cdata = false)
        : name_(name), value_(value), cdata_(cdata) {}
    XmlNode(const std::string& name, const std::string& prefix, const std::string& uri, const std::string& value,
            bool cdata = false)
        : name_(name), prefix_(prefix), uri_(uri), value_(value), cdata_(cdata) {}
    XmlNode(const XmlNode& other);
    // Copies everything but the parent, which stays.
    XmlNode& operator=(const XmlNode& other);
    ~XmlNode();

    // Compares names, values, attributes, declarations and the children in
    // order; the cdata flag and the parent are not compared.
    bool operator==(const XmlNode& other) const;
    bool operator!=(const XmlNode& other) const { return !(*this == other); }

    const std::string& GetName() const { return name_; }
    const std::string& GetPrefix() const { return prefix_; }
    const std::string& GetURI() const { return uri_; }
    const std::string& GetValue() const { return value_; }
    XmlNode* GetParent() { return parent_; }
    const XmlNode* GetParent() const { return parent_; }
    void SetValue(const std::string& value) { value_ = value; }
    void SetValue(std::string&& value) { value_ = std::move(value); }
    void SetCDATA(bool cdata) { cdata_ = cdata; }
    std::string GetNSName() const;
    bool HasNodes() const { return !children_.empty(); }
    bool HasAttrs() const { return !attrs_.empty(); }
    bool HasNamespaces() const { return !namespaces_.empty(); }

    // Children.
    NodeIterator BeginNode() { return NodeIterator(children_.begin()); }
    NodeIterator EndNode() { return NodeIterator(children_.end()); }
    ConstNodeIterator BeginNode() const { return ConstNodeIterator(children_.begin()); }
    ConstNodeIterator EndNode() const { return ConstNodeIterator(children_.end()); }
    // The first child of that local name (prefix and URI are not looked at).
    NodeIterator FindNode(const std::string& name);
    ConstNodeIterator FindNode(const std::string& name) const;
    NodeIterator FindNode(const XmlNode* node);
    ConstNodeIterator FindNode(const XmlNode* node) const;
    XmlNode* GetNode(const std::string& name);
    const XmlNode* GetNode(const std::string& name) const;

    // Takes ownership of a free node; a node with a parent is refused.
    void AddNode(XmlNode* node);
    NodeIterator InsertNode(NodeIterator position, XmlNode* node);
    void AddNodeCopy(const XmlNode* node);
    NodeIterator InsertNodeCopy(NodeIterator position, const XmlNode* node);
    // Hands the child back to the caller; returns the child that followed.
    NodeIterator DetachNode(XmlNode* node);
    NodeIterator DeleteNode(XmlNode* node);
    void DeleteAllNodes();

    // Attributes, ordered by (name, uri).
    AttrIterator BeginAttr() { return AttrIterator(attrs_.begin()); }
    AttrIterator EndAttr() { return AttrIterator(attrs_.end()); }
    ConstAttrIterator BeginAttr() const { return ConstAttrIterator(attrs_.begin()); }
    ConstAttrIterator EndAttr() const { return ConstAttrIterator(attrs_.end()); }
    AttrIterator FindAttr(const std::string& name, const std::string& uri = std::string());
    ConstAttrIterator FindAttr(const std::string& name, const std::string& uri = std::string()) const;
    void SetAttr(const XmlAttr& attr);
    void DeleteAttr(AttrIterator position);
    void DeleteAllAttrs() { attrs_.clear(); }

    // Namespace declarations, ordered by prefix.
    NSIterator BeginNS() { return NSIterator(namespaces_.begin()); }
    NSIterator EndNS() { return NSIterator(namespaces_.end()); }
    ConstNSIterator BeginNS() const { return ConstNSIterator(namespaces_.begin()); }
    ConstNSIterator EndNS() const { return ConstNSIterator(namespaces_.end()); }
    NSIterator FindNSPrefix(const std::string& prefix);
    ConstNSIterator FindNSPrefix(const std::string& prefix) const;
    NSIterator FindNSURI(const std::string& uri);
    ConstNSIterator FindNSURI(const std::string& uri) const;
    void SetNS(const XmlNS& ns);
    void DeleteNS(NSIterator position);
    void DeleteAllNamespaces() { namespaces_.clear(); }

    // The element and its subtree, indented one blank per depth; the
    // outermost element (depth 0) ends without a line feed.
    void Write(std::ostream& out, int depth) const;
    std::string Write() const;
    // The UTF-8 declaration line, then the tree.
    void WriteDoc(std::ostream& out) const;
    std::string WriteDoc() const;

private:
    void CopyOwnFields(const XmlNode& other);
    // Append to out.
    void Write(std::string& out, int depth) const;
    void WriteStartTag(std::string& out, int depth) const;
    void WriteEndTag(std::string& out) const;

    XmlNode* parent_ = nullptr;
    std::string name_;
    std::string prefix_;
    std::string uri_;
    std::string value_;
    bool cdata_ = false;
    NodeList children_;
    AttrMap attrs_;
    NSMap namespaces_;
};

} // namespace xml
} // namespace zr
