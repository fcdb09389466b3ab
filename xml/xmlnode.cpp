#include "xml/xmlnode.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "xml/treelog.h"

namespace zr {
namespace xml {
namespace {

const zr::log::Log& Logger() { return TreeLog(); }

bool IsNameChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == ':' || c == '_';
}

// Number of continuation bytes a UTF-8 lead byte announces; 0 for a byte
// that cannot start a sequence (0x80-0xBF, 0xFE, 0xFF).
int ContinuationCount(unsigned char c) {
    if (c >= 0xC0 && c <= 0xDF) return 1;
    if (c >= 0xE0 && c <= 0xEF) return 2;
    if (c >= 0xF0 && c <= 0xF7) return 3;
    if (c >= 0xF8 && c <= 0xFB) return 4;
    if (c >= 0xFC && c <= 0xFD) return 5;
    return 0;
}

void WriteLatin1(std::string& out, unsigned char c) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
}

void WarnByte(bool warn, unsigned char c, size_t pos, const std::string& text) {
    if (warn) {
        Logger().Warning("Utf8Encode: invalid UTF-8 character 0x%02x at pos %d in '%s'", c, static_cast<int>(pos),
                         text.c_str());
    }
}

// The replacement of a byte below 0x80, or null when it is copied. Sets
// drop when the byte is left out.
const char* Replacement(unsigned char c, EscapeType type, bool& drop) {
    drop = false;
    if (type == ESCAPE_NAME) {
        drop = !IsNameChar(c);
        return nullptr;
    }
    // Control characters are not allowed in XML at all; line feeds and
    // tabs in text, and CDATA apart from carriage returns, stay as they are.
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
        drop = true;
        return nullptr;
    }
    switch (type) {
    case ESCAPE_TEXT:
        switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '\r': return "&#13;";  // a parser would turn a raw one into a line feed
        default: return nullptr;
        }
    case ESCAPE_ATTRIBUTE:
        switch (c) {
        case '&': return "&amp;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '"': return "&quot;";
        case '\'': return "&apos;";
        // A parser turns raw ones into blanks or line feeds.
        case '\t': return "&#9;";
        case '\n': return "&#10;";
        case '\r': return "&#13;";
        default: return nullptr;
        }
    case ESCAPE_CDATA:
        // A CDATA section cannot hold a carriage return that survives
        // parsing: close the section around a character reference.
        return c == '\r' ? "]]>&#13;<![CDATA[" : nullptr;
    default:
        return nullptr;
    }
}

// What each byte needs, per escape type: kPlain bytes are copied as they
// are, kSpecial bytes replaced or dropped, kHigh bytes begin a multi-byte
// sequence (or stand alone, taken as Latin-1).
enum ByteClass : uint8_t { kPlain = 0, kSpecial = 1, kHigh = 2 };

struct ByteClasses {
    uint8_t of[4][256];
    ByteClasses() {
        for (int type = 0; type < 4; ++type) {
            for (int c = 0; c < 256; ++c) {
                bool drop = false;
                const bool special =
                    c < 0x80 && (Replacement(static_cast<unsigned char>(c), static_cast<EscapeType>(type), drop) || drop);
                of[type][c] = c >= 0x80 ? kHigh : special ? kSpecial : kPlain;
            }
        }
    }
};

const ByteClasses& Classes() {
    static const ByteClasses classes;
    return classes;
}

// The length of the run of plain bytes from i on. Sixteen bytes at a time:
// one signed comparison finds the bytes below 0x20 and above 0x7F, the
// others the characters the type replaces (0 where it has fewer; 0 is
// found already). Line feeds and tabs are found too and passed over.
size_t PlainRun(const char* p, size_t i, size_t n, EscapeType type, const uint8_t* cls) {
    const size_t start = i;
#if defined(__SSE2__)
    if (type != ESCAPE_NAME) {
        const bool marked = type != ESCAPE_CDATA;
        const __m128i space = _mm_set1_epi8(0x20);
        const __m128i amp = _mm_set1_epi8(marked ? '&' : 0);
        const __m128i lt = _mm_set1_epi8(marked ? '<' : 0);
        const __m128i gt = _mm_set1_epi8(marked ? '>' : 0);
        const __m128i quot = _mm_set1_epi8(type == ESCAPE_ATTRIBUTE ? '"' : 0);
        const __m128i apos = _mm_set1_epi8(type == ESCAPE_ATTRIBUTE ? '\'' : 0);
        while (n - i >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            __m128i hit = _mm_cmplt_epi8(v, space);
            hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, lt)));
            hit = _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(v, gt), _mm_cmpeq_epi8(v, quot)));
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, apos));
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
            if (mask == 0) {
                i += 16;
                continue;
            }
            i += static_cast<unsigned>(__builtin_ctz(mask));
            if (cls[static_cast<unsigned char>(p[i])] != kPlain) return i - start;
            ++i;
        }
    }
#else
    (void)type;
#endif
    while (i < n && cls[static_cast<unsigned char>(p[i])] == kPlain) ++i;
    return i - start;
}

void Escape(std::string& out, const std::string& text, EscapeType type, bool warn) {
    std::string work;
    const std::string* source = &text;
    if (type == ESCAPE_CDATA) {
        out += "<![CDATA[";
        size_t at = text.find("]]>");
        if (at != std::string::npos) {
            static const char kSplit[] = "]]&gt;<![CDATA[";
            work = text;
            while (at != std::string::npos) {
                work.insert(at + 3, kSplit);
                at = work.find("]]>", at + 3 + sizeof kSplit - 1);
            }
            source = &work;
        }
    }
    const std::string& s = *source;
    const char* p = s.data();
    const size_t n = s.size();
    const uint8_t* cls = Classes().of[type & 3];
    size_t run = 0;  // start of the bytes not yet written
    auto flush = [&](size_t upto) {
        if (upto > run) out.append(p + run, upto - run);
    };

    size_t i = 0;
    while (i < n) {
        i += PlainRun(p, i, n, type, cls);
        if (i == n) break;
        const unsigned char c = static_cast<unsigned char>(p[i]);
        if (c < 0x80) {
            bool drop = false;
            const char* rep = Replacement(c, type, drop);
            flush(i);
            if (rep) {
                out += rep;
            } else if (type == ESCAPE_NAME) {
                if (warn) {
                    Logger().Warning("XmlEscape: invalid XML name '%s', removing char at pos %d", s.c_str(),
                                     static_cast<int>(i));
                }
            } else {
                WarnByte(warn, c, i, s);
            }
            run = i + 1;
            ++i;
            continue;
        }
        int expected = ContinuationCount(c);
        size_t j = i + 1;
        while (expected > 0 && j < n && (static_cast<unsigned char>(p[j]) & 0xC0) == 0x80) {
            ++j;
            --expected;
        }
        if (ContinuationCount(c) > 0 && expected == 0) {
            i = j;  // a whole sequence: part of the unchanged run
            continue;
        }
        // A stray byte, or a sequence broken off by byte j (or by the end):
        // its bytes are Latin-1 characters.
        if (ContinuationCount(c) == 0) j = i + 1;
        flush(i);
        for (size_t k = i; k < j; ++k) {
            const unsigned char b = static_cast<unsigned char>(p[k]);
            WriteLatin1(out, b);
            WarnByte(warn, b, k, s);
        }
        run = j;
        i = j;
    }
    flush(n);
    if (type == ESCAPE_CDATA) out += "]]>";
}

void Indent(std::string& out, int depth) {
    if (depth > 0) out.append(static_cast<size_t>(depth), ' ');
}

void WriteQualifiedName(std::string& out, const std::string& prefix, const std::string& name, bool warn) {
    if (!prefix.empty()) {
        Escape(out, prefix, ESCAPE_NAME, warn);
        out += ':';
    }
    Escape(out, name, ESCAPE_NAME, warn);
}

} // namespace

ZR_MODULE_LOG(TreeLog, "xml.tree")

void XmlEscape(std::ostream& out, const std::string& text, EscapeType type) {
    std::string escaped;
    Escape(escaped, text, type, true);
    out.write(escaped.data(), static_cast<std::streamsize>(escaped.size()));
}

std::string XmlAttr::GetNSName() const { return prefix_.empty() ? name_ : prefix_ + ":" + name_; }

std::string XmlNode::GetNSName() const { return prefix_.empty() ? name_ : prefix_ + ":" + name_; }

void XmlNode::CopyOwnFields(const XmlNode& other) {
    name_ = other.name_;
    prefix_ = other.prefix_;
    uri_ = other.uri_;
    value_ = other.value_;
    cdata_ = other.cdata_;
    attrs_ = other.attrs_;
    namespaces_ = other.namespaces_;
}

XmlNode::XmlNode(const XmlNode& other) { *this = other; }

XmlNode& XmlNode::operator=(const XmlNode& other) {
    if (this == &other) return *this;
    // The copy is made in full before anything of this node goes, so that
    // assigning a node from inside its own subtree works. Trees are walked
    // with a work list, never recursively, so depth cannot exhaust the stack.
    XmlNode copy;
    copy.CopyOwnFields(other);
    std::vector<std::pair<const XmlNode*, XmlNode*>> work{{&other, &copy}};
    while (!work.empty()) {
        const XmlNode* from = work.back().first;
        XmlNode* to = work.back().second;
        work.pop_back();
        for (const XmlNode* child : from->children_) {
            XmlNode* made = new XmlNode;
            made->CopyOwnFields(*child);
            made->parent_ = to;
            to->children_.push_back(made);
            work.emplace_back(child, made);
        }
    }
    DeleteAllNodes();
    name_ = std::move(copy.name_);
    prefix_ = std::move(copy.prefix_);
    uri_ = std::move(copy.uri_);
    value_ = std::move(copy.value_);
    cdata_ = copy.cdata_;
    attrs_ = std::move(copy.attrs_);
    namespaces_ = std::move(copy.namespaces_);
    for (XmlNode* child : copy.children_) child->parent_ = this;
    children_.splice(children_.end(), copy.children_);
    return *this;
}

XmlNode::~XmlNode() { DeleteAllNodes(); }

void XmlNode::DeleteAllNodes() {
    // Every node is emptied of its children before it is deleted, so no
    // destructor recurses.
    std::vector<XmlNode*> doomed;
    for (XmlNode* child : children_) {
        child->parent_ = nullptr;
        doomed.push_back(child);
    }
    children_.clear();
    while (!doomed.empty()) {
        XmlNode* node = doomed.back();
        doomed.pop_back();
        for (XmlNode* child : node->children_) {
            child->parent_ = nullptr;
            doomed.push_back(child);
        }
        node->children_.clear();
        delete node;
    }
}

bool XmlNode::operator==(const XmlNode& other) const {
    std::vector<std::pair<const XmlNode*, const XmlNode*>> work{{this, &other}};
    while (!work.empty()) {
        const XmlNode* a = work.back().first;
        const XmlNode* b = work.back().second;
        work.pop_back();
        if (a == b) continue;
        if (a->name_ != b->name_ || a->prefix_ != b->prefix_ || a->uri_ != b->uri_ || a->value_ != b->value_ ||
            a->children_.size() != b->children_.size() || a->attrs_ != b->attrs_ ||
            a->namespaces_ != b->namespaces_) {
            return false;
        }
        auto ib = b->children_.begin();
        for (const XmlNode* child : a->children_) work.emplace_back(child, *ib++);
    }
    return true;
}

XmlNode::NodeIterator XmlNode::FindNode(const std::string& name) {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if ((*it)->name_ == name) return NodeIterator(it);
    }
    return EndNode();
}

XmlNode::ConstNodeIterator XmlNode::FindNode(const std::string& name) const {
    return const_cast<XmlNode*>(this)->FindNode(name);
}

XmlNode::NodeIterator XmlNode::FindNode(const XmlNode* node) {
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (*it == node) return NodeIterator(it);
    }
    return EndNode();
}

XmlNode::ConstNodeIterator XmlNode::FindNode(const XmlNode* node) const {
    return const_cast<XmlNode*>(this)->FindNode(node);
}

XmlNode* XmlNode::GetNode(const std::string& name) {
    NodeIterator it = FindNode(name);
    return it == EndNode() ? nullptr : &*it;
}

const XmlNode* XmlNode::GetNode(const std::string& name) const { return const_cast<XmlNode*>(this)->GetNode(name); }

namespace {

// Whether a free node may become a child of parent: it must not be the
// parent itself or the root above it (which would make a cycle).
bool CanAdopt(const XmlNode* parent, const XmlNode* node, const char* operation) {
    if (!node) return Logger().Error("%s: no node given", operation);
    if (node->GetParent()) {
        return Logger().Error("%s: added node is already attached to some other one", operation);
    }
    if (node == parent || node->HasNodes()) {
        for (const XmlNode* up = parent; up; up = up->GetParent()) {
            if (up == node) return Logger().Error("%s: added node contains this node", operation);
        }
    }
    return true;
}

} // namespace

void XmlNode::AddNode(XmlNode* node) {
    if (!CanAdopt(this, node, "AddNode")) return;
    children_.push_back(node);
    node->parent_ = this;
}

XmlNode::NodeIterator XmlNode::InsertNode(NodeIterator position, XmlNode* node) {
    if (!CanAdopt(this, node, "AddNode")) return EndNode();
    NodeIterator it(children_.insert(position.base(), node));
    node->parent_ = this;
    return it;
}

void XmlNode::AddNodeCopy(const XmlNode* node) {
    if (!node) {
        Logger().Error("AddNodeCopy: no node given");
        return;
    }
    AddNode(new XmlNode(*node));
}

XmlNode::NodeIterator XmlNode::InsertNodeCopy(NodeIterator position, const XmlNode* node) {
    if (!node) {
        Logger().Error("InsertNodeCopy: no node given");
        return EndNode();
    }
    return InsertNode(position, new XmlNode(*node));
}

XmlNode::NodeIterator XmlNode::DetachNode(XmlNode* node) {
    if (!node || node->parent_ != this) {
        Logger().Error("DetachNode: detached node isn't attached to this node");
        return EndNode();
    }
    for (auto it = children_.begin(); it != children_.end(); ++it) {
        if (*it == node) {
            node->parent_ = nullptr;
            return NodeIterator(children_.erase(it));
        }
    }
    Logger().Fatal("DetachNode: node is attached but not found in subnodes, internal error");
    return EndNode();
}

XmlNode::NodeIterator XmlNode::DeleteNode(XmlNode* node) {
    NodeIterator next = DetachNode(node);
    // A node that stays in another tree is not deleted: its owner still
    // holds it. A free node belongs to the caller, who asked to delete it.
    if (node && !node->parent_) delete node;
    return next;
}

XmlNode::AttrIterator XmlNode::FindAttr(const std::string& name, const std::string& uri) {
    return AttrIterator(attrs_.find(AttrKey(name, uri)));
}

XmlNode::ConstAttrIterator XmlNode::FindAttr(const std::string& name, const std::string& uri) const {
    return ConstAttrIterator(attrs_.find(AttrKey(name, uri)));
}

void XmlNode::SetAttr(const XmlAttr& attr) {
    auto found = attrs_.find(AttrKey(attr.GetName(), attr.GetURI()));
    if (found != attrs_.end()) {
        found->second = attr;
    } else {
        attrs_.emplace(AttrKey(attr.GetName(), attr.GetURI()), attr);
    }
}

void XmlNode::DeleteAttr(AttrIterator position) {
    if (position != EndAttr()) attrs_.erase(position.base());
}

XmlNode::NSIterator XmlNode::FindNSPrefix(const std::string& prefix) { return NSIterator(namespaces_.find(prefix)); }

XmlNode::ConstNSIterator XmlNode::FindNSPrefix(const std::string& prefix) const {
    return ConstNSIterator(namespaces_.find(prefix));
}

XmlNode::NSIterator XmlNode::FindNSURI(const std::string& uri) {
    for (auto it = namespaces_.begin(); it != namespaces_.end(); ++it) {
        if (it->second.GetURI() == uri) return NSIterator(it);
    }
    return EndNS();
}

XmlNode::ConstNSIterator XmlNode::FindNSURI(const std::string& uri) const {
    return const_cast<XmlNode*>(this)->FindNSURI(uri);
}

void XmlNode::SetNS(const XmlNS& ns) {
    auto found = namespaces_.find(ns.GetPrefix());
    if (found != namespaces_.end()) {
        found->second = ns;
    } else {
        namespaces_.emplace(ns.GetPrefix(), ns);
    }
}

void XmlNode::DeleteNS(NSIterator position) {
    if (position != EndNS()) namespaces_.erase(position.base());
}

void XmlNode::WriteStartTag(std::string& out, int depth) const {
    Indent(out, depth);
    out += '<';
    WriteQualifiedName(out, prefix_, name_, true);
    for (const auto& kv : namespaces_) {
        const XmlNS& ns = kv.second;
        if (ns.GetPrefix().empty()) {
            out += " xmlns";
        } else {
            out += " xmlns:";
            Escape(out, ns.GetPrefix(), ESCAPE_NAME, true);
        }
        out += "=\"";
        Escape(out, ns.GetURI(), ESCAPE_ATTRIBUTE, true);
        out += '"';
    }
    for (const auto& kv : attrs_) {
        const XmlAttr& attr = kv.second;
        out += ' ';
        WriteQualifiedName(out, attr.GetPrefix(), attr.GetName(), true);
        out += "=\"";
        Escape(out, attr.GetValue(), ESCAPE_ATTRIBUTE, true);
        out += '"';
    }
}

void XmlNode::WriteEndTag(std::string& out) const {
    // The start tag has warned about the name already.
    out += "</";
    WriteQualifiedName(out, prefix_, name_, false);
    out += '>';
}

void XmlNode::Write(std::string& out, int depth) const {
    struct Open {
        const XmlNode* node;
        NodeList::const_iterator next;
        int depth;
    };
    std::vector<Open> open;
    // Writes an element up to its children; an element without children is
    // written whole.
    auto start = [&](const XmlNode* node, int d) {
        node->WriteStartTag(out, d);
        if (!node->children_.empty()) {
            out += ">\n";
            open.push_back(Open{node, node->children_.begin(), d});
            return;
        }
        if (!node->value_.empty()) {
            out += '>';
            Escape(out, node->value_, node->cdata_ ? ESCAPE_CDATA : ESCAPE_TEXT, true);
            node->WriteEndTag(out);
        } else {
            out += "/>";
        }
        if (d > 0) out += '\n';
    };
    start(this, depth);
    while (!open.empty()) {
        Open& top = open.back();
        if (top.next != top.node->children_.end()) {
            const XmlNode* child = *top.next++;
            start(child, top.depth + 1);  // may grow the stack: top is not used after this
            continue;
        }
        Indent(out, top.depth);
        top.node->WriteEndTag(out);
        if (top.depth > 0) out += '\n';
        open.pop_back();
    }
}

void XmlNode::Write(std::ostream& out, int depth) const {
    std::string text;
    Write(text, depth);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string XmlNode::Write() const {
    std::string text;
    Write(text, 0);
    return text;
}

void XmlNode::WriteDoc(std::ostream& out) const {
    const std::string text = WriteDoc();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string XmlNode::WriteDoc() const {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    Write(text, 0);
    return text;
}

} // namespace xml
} // namespace zr
