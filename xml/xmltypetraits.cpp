/*
 * Turns the text of leaf tags into doubles and amounts, and builds or writes the subtree of a leaf
 * whose value is XML itself. The subtree builder is driven by parse events: Start makes the root,
 * StartSubElement and EndSubElement move the current node down and up, and AppendData buffers text
 * for that node. ToValue ends the run by giving the tree away, so Start must come before the next
 * one.
 */
#include "xml/xmltypetraits.h"

#include <cstdlib>
#include <new>
#include <ostream>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/formats/xmoney.h"

namespace zr {
namespace xml {
namespace {

ZR_MODULE_LOG(Logger, "xml.typetraits")

} // namespace

template <>
bool XmlTagStaticAsciiParser<double, 60, 1>::ToValue(double& value, const char* text) {
    if (text == nullptr) return false;
    char* end = nullptr;
    double converted = std::strtod(text, &end);
    // Both tests are needed: an empty text stops at its terminator and fails only the first, while
    // "12x" stops at the x and fails only the second.
    if (end == text || *end != '\0') {
        return Logger().Error("ToValue: not a number: '%s'", text);
    }
    value = converted;
    return true;
}

template <>
bool XmlTagStaticAsciiParser<xmoney, 30, 1>::ToValue(xmoney& value, const char* text) {
    if (text == nullptr) return false;
    xmoney converted(text);
    if (!converted.IsValid()) return Logger().Error("ToValue: not an amount: '%s'", text);
    value = converted;
    return true;
}

XmlTypeParserXmlNode::~XmlTypeParserXmlNode() { delete m_root; }

bool XmlTypeParserXmlNode::Start(const char* name) {
    delete m_root;
    m_current = nullptr;
    m_text.clear();
    m_root = new (std::nothrow) XmlNode(name != nullptr ? name : "", std::string());
    if (m_root == nullptr) return Logger().Error("XmlTypeParserXmlNode::Start: out of memory");
    m_current = m_root;
    return true;
}

bool XmlTypeParserXmlNode::StartSubElement(const char* name) {
    if (m_current == nullptr) return false;
    // Text ahead of a child is dropped. In <a>x<b>y</b>z</a>, x is cleared here and AppendData
    // ignores z, so only y is kept, in b.
    m_text.clear();
    XmlNode* node = new (std::nothrow) XmlNode(name != nullptr ? name : "", std::string());
    if (node == nullptr) {
        return Logger().Error("XmlTypeParserXmlNode::StartSubElement: out of memory");
    }
    // Linked before it becomes current, because EndSubElement climbs back through GetParent.
    m_current->AddNode(node);
    m_current = node;
    return true;
}

bool XmlTypeParserXmlNode::AppendData(const char* data, int length) {
    if (m_current != nullptr && !m_current->HasNodes() && data != nullptr && length > 0) {
        m_text.append(data, static_cast<size_t>(length));
    }
    return true;
}

bool XmlTypeParserXmlNode::EndSubElement() {
    if (m_current == nullptr) return true;
    if (!m_current->HasNodes()) m_current->SetValue(std::move(m_text));
    m_text.clear();
    m_current = m_current->GetParent();
    return true;
}

bool XmlTypeParserXmlNode::ToValue(XmlNode*& out) {
    out = m_root;
    // Without this, the destructor or the next Start would delete the tree the caller now owns.
    m_root = nullptr;
    m_current = nullptr;
    m_text.clear();
    return true;
}

// Matches OutputValue, which writes children only: a root holding just text counts as empty.
bool XmlTypeTraits<XmlNode*>::EmptyValue(const XmlNode* value) {
    return value == nullptr || !value->HasNodes();
}

void XmlTypeTraits<XmlNode*>::OutputValue(std::ostream& out, const XmlNode* value, EscapeType) {
    if (value == nullptr) return;
    out << '\n';
    for (auto child = value->BeginNode(); child != value->EndNode(); ++child) child->Write(out, 5);
}

} // namespace xml
} // namespace zr
