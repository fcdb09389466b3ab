/*
 * Reads XML into a tree of tag objects that is laid out beforehand, and writes such a tree back as
 * XML. Containers hold their child tags, and tags their attributes, in linked lists threaded
 * through the objects themselves. Parsing comes either from expat events through StructListener or
 * from a finished XmlNode tree. Both routes drive each tag in the same order: StartElement,
 * ParseAttrs, then HandleElement for child elements or CharacterData for text, and last
 * EndElement. HandleElement decides whether a child element is entered, passed over with its
 * subtree, or ends the parse as an error.
 */
#include "xml/xmlstruct.h"

#include <cstring>
#include <ostream>
#include <sstream>

#include "basekit/foundation/logging/log.h"
#include "xml/xmlnode.h"

namespace zr {
namespace xml {
namespace {

ZR_MODULE_LOG(TagLogger, "xml.struct.tag")

ZR_MODULE_LOG(TreeLogger, "xml.struct")

ZR_MODULE_LOG(ListenerLogger, "zr3.xml.StructListener")

void Indent(std::ostream& out, int indent) {
    for (int i = 0; i < indent; ++i) out << ' ';
}

// Also used by the element writers, where ESCAPE_NAME then drops the parentheses, so an element
// with a null name is written as null.
const char* Printable(const char* text) { return text != nullptr ? text : "(null)"; }

} // namespace

// ---------------------------------------------------------------- XmlTagBase

XmlTagBase::XmlTagBase(int flags) : m_flags(flags) {}

// Only the flags are taken over. The attribute and sibling links run through the objects in the
// other tag's lists, and one object can be in one such list only, so the new tag needs attributes
// of its own.
XmlTagBase::XmlTagBase(const XmlTagBase& other) : m_flags(other.m_flags) {}

XmlTagBase::~XmlTagBase() = default;

// Clears the attributes only; the containers override this to clear their value mark and their
// children as well.
void XmlTagBase::Reset() {
    for (XmlTagAttrBase* attr = m_attributes; attr != nullptr; attr = attr->m_next) attr->Reset();
}

std::string XmlTagBase::Write() const {
    std::ostringstream out;
    Write(out, 0);
    return out.str();
}

std::string XmlTagBase::WriteDoc() const {
    std::ostringstream out;
    WriteDoc(out);
    return out.str();
}

void XmlTagBase::WriteDoc(std::ostream& out) const {
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    Write(out, 0);
}

// Takes a flat list of name, value, name, value, closed by a null name; a null list counts as
// empty. The loop runs over the declared attributes, so a name in the document that no attribute
// declares is passed over without an error.
bool XmlTagBase::ParseAttrs(const char** attrs) {
    for (XmlTagAttrBase* attr = m_attributes; attr != nullptr; attr = attr->m_next) {
        const char* name = attr->GetName();
        for (const char** pair = attrs; pair != nullptr && pair[0] != nullptr; pair += 2) {
            if (name == nullptr || std::strcmp(pair[0], name) != 0) continue;
            // A name without a value is parsed as an empty string, so ParseValue gets no null from
            // here.
            const char* value = pair[1] != nullptr ? pair[1] : "";
            if (!attr->ParseValue(value)) {
                return TagLogger().Error("ParseAttrs: invalid value for attribute '%s': '%s'",
                                         name, value);
            }
            // The first pair with this name decides; later ones are not looked at.
            break;
        }
        if (attr->GetType() == XmlTagAttrBase::ATTR_REQUIRED && !attr->HasValue()) {
            return TagLogger().Error("ParseAttrs: missing required attribute '%s'", Printable(name));
        }
    }
    return true;
}

// Puts the attribute at the head of the list, so parsing and writing run in reverse order of
// registration: adding a and then b writes b before a. The tag keeps a bare pointer, so the
// attribute must live as long as the tag is used.
void XmlTagBase::AddTagAttr(XmlTagAttrBase* attr) {
    if (attr == nullptr) return;
    attr->m_next = m_attributes;
    m_attributes = attr;
}

void XmlTagBase::WriteAttrs(std::ostream& out) const {
    for (const XmlTagAttrBase* attr = m_attributes; attr != nullptr; attr = attr->m_next) {
        attr->WriteAttr(out);
    }
}

// Writes no line feed after the tag, so that text can follow directly and no blank becomes part of
// the value.
void XmlTagBase::WriteStartElement(std::ostream& out, const char* name, int indent) const {
    Indent(out, indent);
    out << '<';
    XmlEscape(out, Printable(name), ESCAPE_NAME);
    WriteAttrs(out);
    out << '>';
}

// The indent goes in front of the closing tag. When the tag closes on the same line as its text,
// indent must be 0, or the blanks would be read back as part of the text.
void XmlTagBase::WriteEndElement(std::ostream& out, const char* name, int indent,
                                 bool newline) const {
    Indent(out, indent);
    out << "</";
    XmlEscape(out, Printable(name), ESCAPE_NAME);
    out << '>';
    if (newline) out << '\n';
}

void XmlTagBase::WriteEmptyElement(std::ostream& out, const char* name, int indent,
                                   bool newline) const {
    Indent(out, indent);
    out << '<';
    XmlEscape(out, Printable(name), ESCAPE_NAME);
    WriteAttrs(out);
    out << "/>";
    if (newline) out << '\n';
}

// ------------------------------------------------------------ XmlTagAttrBase

XmlTagAttrBase::XmlTagAttrBase(XmlTagBase& tag, const char* name, Type type)
    : m_name(name), m_type(type) {
    tag.AddTagAttr(this);
}

// Leaves the attribute unregistered: until it is passed to AddTagAttr, no tag parses, resets or
// writes it.
XmlTagAttrBase::XmlTagAttrBase(const char* name, Type type) : m_name(name), m_type(type) {}

// -------------------------------------------------------------- XmlContainer

void XmlContainer::Append(XmlTagBase*& first, XmlTagBase*& last, XmlTagBase* child) {
    if (child == nullptr) return;
    // The link lies in the child itself, so a child may be in one container only and be added only
    // once. Adding the last child again would link it to itself, and every walk over the list
    // would run forever.
    child->m_next = nullptr;
    if (last != nullptr) {
        last->m_next = child;
    } else {
        first = child;
    }
    last = child;
}

void XmlContainer::ResetChildren(XmlTagBase* first) {
    for (XmlTagBase* child = first; child != nullptr; child = child->m_next) child->Reset();
}

bool XmlContainer::NameMatches(const char* own, const char* name) {
    return name != nullptr && own != nullptr && std::strcmp(name, own) == 0;
}

// An optional element without a value leaves no trace, while one that is not optional is written
// even when empty. With onlyWithValue the children lacking a value are left out here; otherwise
// each child's own Write decides what appears.
void XmlContainer::WriteElement(std::ostream& out, const char* name, const XmlTagBase* first,
                                int indent, bool onlyWithValue) const {
    if (IsOptional() && !HasValue()) return;
    if (first == nullptr) {
        WriteEmptyElement(out, name, indent, true);
        return;
    }
    WriteStartElement(out, name, indent);
    out << '\n';
    for (const XmlTagBase* child = first; child != nullptr; child = child->m_next) {
        if (!onlyWithValue || child->HasValue()) child->Write(out, indent + 1);
    }
    WriteEndElement(out, name, indent, true);
}

// --------------------------------------------------------------- XmlSequence

XmlSequence::XmlSequence(const char* name, int flags) : XmlContainer(flags), m_name(name) {}

// Children join the parent in the order they are constructed, and for a sequence that is the order
// the document must follow.
XmlSequence::XmlSequence(XmlContainer& parent, const char* name, int flags)
    : XmlContainer(flags), m_name(name) {
    parent.AddTag(this);
}

// The children are not copied, since they belong to the other sequence's list. The copy starts
// without any, and its own children have to be added to it.
XmlSequence::XmlSequence(const XmlSequence& other)
    : XmlContainer(other), m_name(other.m_name), m_hasValue(other.m_hasValue) {}

XmlSequence::XmlSequence(XmlContainer& parent, const XmlSequence& other) : XmlSequence(other) {
    parent.AddTag(this);
}

// Copies just the value mark. Name, flags and children describe the layout of this object and
// stay; the children's values must be assigned separately.
XmlSequence& XmlSequence::operator=(const XmlSequence& other) {
    m_hasValue = other.m_hasValue;
    return *this;
}

bool XmlSequence::MatchName(const char* name) const { return NameMatches(m_name, name); }

void XmlSequence::Reset() {
    XmlTagBase::Reset();
    m_hasValue = false;
    ResetChildren(m_first);
}

void XmlSequence::AddTag(XmlTagBase* child) { Append(m_first, m_last, child); }

// Puts the cursor back to the first child, which lets the same object read a repeated element. The
// children keep what an earlier parse left in them until Reset is called.
bool XmlSequence::StartElement(const char*) {
    m_cursor = m_first;
    m_hasValue = false;
    return true;
}

// The cursor only moves forward, which enforces the order. Take children a (required), b
// (optional) and c (repeatable) and the input a, c, c: a matches and the cursor moves to b, the
// first c skips b and matches, and the second c matches again because the cursor stayed. An input
// starting with c fails at a.
HandleEvent XmlSequence::HandleElement(const char* name, XmlTagBase** next) {
    while (m_cursor != nullptr) {
        XmlTagBase* child = m_cursor;
        if (child->MatchName(name)) {
            if (next != nullptr) *next = child;
            if (!child->IsRepeatable()) m_cursor = Next(child);
            return HANDLE_DESCEND;
        }
        // A repeatable child may be missing altogether, so it is skipped like an optional one even
        // if it has not occurred.
        if (!child->IsOptional() && !child->IsRepeatable()) break;
        m_cursor = Next(child);
    }
    TagLogger().Error("HandleElement(): unexpected tag: %s", Printable(name));
    return HANDLE_ERROR;
}

// Children still ahead of the cursor were not seen, or are a repeatable one that may have been;
// one that is neither optional nor repeatable is therefore missing.
bool XmlSequence::EndElement() {
    for (; m_cursor != nullptr; m_cursor = Next(m_cursor)) {
        if (!m_cursor->IsOptional() && !m_cursor->IsRepeatable()) {
            return TagLogger().Error("EndElement(): missing one or more tags");
        }
    }
    m_hasValue = true;
    return true;
}

// Text between child elements is accepted and dropped. WriteElement itself puts line feeds and
// blanks there, so refusing it would reject this code's own output.
bool XmlSequence::CharacterData(const char*, int) { return true; }

void XmlSequence::Write(std::ostream& out, int indent) const {
    WriteElement(out, m_name, m_first, indent, false);
}

// -------------------------------------------------------------------- XmlSet

XmlSet::XmlSet(const char* name, int flags) : XmlContainer(flags), m_name(name) {}

XmlSet::XmlSet(XmlContainer& parent, const char* name, int flags)
    : XmlContainer(flags), m_name(name) {
    parent.AddTag(this);
}

XmlSet::XmlSet(const XmlSet& other)
    : XmlContainer(other), m_name(other.m_name), m_hasValue(other.m_hasValue) {}

XmlSet::XmlSet(XmlContainer& parent, const XmlSet& other) : XmlSet(other) { parent.AddTag(this); }

XmlSet& XmlSet::operator=(const XmlSet& other) {
    m_hasValue = other.m_hasValue;
    return *this;
}

bool XmlSet::MatchName(const char* name) const { return NameMatches(m_name, name); }

void XmlSet::Reset() {
    XmlTagBase::Reset();
    m_hasValue = false;
    ResetChildren(m_first);
}

void XmlSet::AddTag(XmlTagBase* child) { Append(m_first, m_last, child); }

bool XmlSet::StartElement(const char*) {
    m_hasValue = false;
    return true;
}

// Searches from the first child each time, so elements may come in any order and repeat; a
// repeated one goes to the same child object again. Unknown elements are skipped, where a sequence
// would fail.
HandleEvent XmlSet::HandleElement(const char* name, XmlTagBase** next) {
    for (XmlTagBase* child = m_first; child != nullptr; child = Next(child)) {
        if (child->MatchName(name)) {
            if (next != nullptr) *next = child;
            return HANDLE_DESCEND;
        }
    }
    return HANDLE_IGNORE;
}

// Missing children are no error here, unlike in a sequence.
bool XmlSet::EndElement() {
    m_hasValue = true;
    return true;
}

bool XmlSet::CharacterData(const char*, int) { return true; }

void XmlSet::Write(std::ostream& out, int indent) const {
    WriteElement(out, m_name, m_first, indent, true);
}

// ----------------------------------------------------------- StructListener

void StructListener::StartNSElement(const char*, const char*, const char* name,
                                    const char** attrs) {
    if (m_failed) return;
    // Inside an ignored element only the depth is counted. For x holding y, with x ignored, the
    // depth goes 1 at x, 2 at y, then back to 1 and 0 at their ends. The current tag does not
    // change meanwhile, as x was never pushed.
    if (m_skipDepth > 0) {
        ++m_skipDepth;
        return;
    }
    if (m_currentTag == nullptr) {
        if (!m_stack.empty() || !m_root.MatchName(name)) {
            m_failed = true;
            ListenerLogger().Error("StartNSElement(): root tag not found (got %s instead)",
                                   Printable(name));
            return;
        }
        m_currentTag = &m_root;
        if (!m_currentTag->StartElement(name)) {
            m_failed = true;
            ListenerLogger().Error("StartNSElement(): root tag->StartElement failed for tag %s",
                                   Printable(name));
            return;
        }
    } else {
        XmlTagBase* next = nullptr;
        switch (m_currentTag->HandleElement(name, &next)) {
        case HANDLE_IGNORE:
            m_skipDepth = 1;
            return;
        case HANDLE_DESCEND:
            if (next == nullptr) {
                m_failed = true;
                ListenerLogger().Error(
                    "StartNSElement(): HandleElement returned HANDLE_DESCEND without nextTag");
                return;
            }
            // The parent waits on the stack until EndNSElement pops it, so each entered element
            // needs one push and one pop; the root has no parent and pushes nothing.
            m_stack.push_back(m_currentTag);
            m_currentTag = next;
            if (!m_currentTag->StartElement(name)) {
                m_failed = true;
                ListenerLogger().Error("StartNSElement(): child tag->StartElement failed for tag %s",
                                       Printable(name));
                return;
            }
            break;
        case HANDLE_ERROR:
        default:
            m_failed = true;
            ListenerLogger().Error("StartNSElement(): m_currentTag->HandleElement failed");
            return;
        }
    }
    // Attributes follow StartElement, so a tag that clears its state there does not lose them.
    if (!m_currentTag->ParseAttrs(attrs)) {
        m_failed = true;
        ListenerLogger().Error("StartNSElement(): failed to parse attributes of tag %s",
                               Printable(name));
    }
}

void StructListener::CharacterData(const char* data, int length) {
    if (m_failed || m_skipDepth > 0 || m_currentTag == nullptr) return;
    if (!m_currentTag->CharacterData(data, length)) {
        m_failed = true;
        ListenerLogger().Error("CharacterData(): m_currentTag->CharacterData failed");
    }
}

// An element counts as complete only if its tag accepts the end; then the parent becomes current
// again, or no tag at all once the root has closed.
void StructListener::EndNSElement(const char*, const char*, const char*) {
    if (m_failed) return;
    if (m_skipDepth > 0) {
        --m_skipDepth;
        return;
    }
    if (m_currentTag == nullptr) return;
    if (!m_currentTag->EndElement()) {
        m_failed = true;
        ListenerLogger().Error("EndNSElement(): m_currentTag->EndElement failed");
        return;
    }
    if (m_stack.empty()) {
        m_currentTag = nullptr;
    } else {
        m_currentTag = m_stack.back();
        m_stack.pop_back();
    }
}

// --------------------------------------------------------------- ParseStruct

namespace {

bool ParseText(XmlTagBase& root, const char* data, size_t length, ExpatParser* parser,
               const char* encoding) {
    if (parser == nullptr) parser = ExpatParser::GetThreadLocalParser();
    if (parser == nullptr) return ListenerLogger().Error("ParseStruct: no parser");
    StructListener listener(root);
    if (!parser->Parse(data, length, &listener, encoding)) {
        // The parser outlives this call, being the caller's or the thread's, so a broken-off
        // document must not leave its state behind for the next one.
        parser->Reset();
        return false;
    }
    // The listener's callbacks return nothing, so a document can be well-formed for the parser and
    // still not fit the tags; only this flag tells.
    return !listener.Failed();
}

} // namespace

bool ParseStruct(XmlTagBase& root, const char* data, int length, ExpatParser* parser,
                 const char* encoding) {
    // A negative length is treated as 0, as the cast to size_t would turn it into a huge one.
    return ParseText(root, data, length > 0 ? static_cast<size_t>(length) : 0, parser, encoding);
}

bool ParseStruct(XmlTagBase& root, const char* text, ExpatParser* parser, const char* encoding) {
    return ParseText(root, text, text != nullptr ? std::strlen(text) : 0, parser, encoding);
}

namespace {

// Replays a node as the events StructListener would deliver, one call per level of entered nodes.
// The name is not checked here: ParseStruct has matched the root, and HandleElement has chosen the
// tag for each child.
bool ParseTagNodeRecursively(XmlTagBase& tag, const XmlNode& node) {
    const char* name = node.GetName().c_str();
    if (!tag.StartElement(name)) {
        return TreeLogger().Error("ParseTagNodeRecursively(): StartElement() failed for node %s", name);
    }
    // The tag sees no attributes of the node, but the empty list still runs the check that
    // required attributes have a value.
    const char* noAttributes[] = {nullptr};
    if (!tag.ParseAttrs(noAttributes)) {
        return TreeLogger().Error("ParseStruct: faked attribute parse failed");
    }
    if (node.HasNodes()) {
        for (auto child = node.BeginNode(); child != node.EndNode(); ++child) {
            XmlTagBase* next = nullptr;
            switch (tag.HandleElement(child->GetName().c_str(), &next)) {
            case HANDLE_IGNORE:
                // The child's whole subtree is passed over, since nothing descends into it.
                break;
            case HANDLE_DESCEND:
                if (next == nullptr) {
                    return TreeLogger().Error(
                        "ParseTagNodeRecursively: HandleElement returned HANDLE_DESCEND without nextTag");
                }
                if (!ParseTagNodeRecursively(*next, *child)) return false;
                break;
            case HANDLE_ERROR:
            default:
                return TreeLogger().Error("ParseTagNodeRecursively: m_currentTag->HandleElement failed");
            }
        }
    } else {
        // A node without children hands over its text in one piece, even when it is empty, so
        // CharacterData is then called with length 0.
        const std::string& value = node.GetValue();
        if (!tag.CharacterData(value.data(), static_cast<int>(value.size()))) {
            return TreeLogger().Error("ParseTagNodeRecursively(): CharacterData() failed");
        }
    }
    if (!tag.EndElement()) return TreeLogger().Error("ParseTagNodeRecursively(): EndElement failed");
    return true;
}

} // namespace

bool ParseStruct(XmlTagBase& root, const XmlNode* node) {
    if (node == nullptr) return TreeLogger().Error("ParseStruct: no node");
    if (!root.MatchName(node->GetName().c_str())) {
        return TreeLogger().Error("StartNSElement(): root tag not found (got %s instead)",
                                  node->GetName().c_str());
    }
    return ParseTagNodeRecursively(root, *node);
}

} // namespace xml
} // namespace zr
