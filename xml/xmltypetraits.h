#pragma once
// Value parsers of leaf tags: a fixed-size collector that converts the text
// of a leaf to a number or an amount, and a builder that keeps the whole
// subtree of a leaf as an XmlNode.
#include <cstring>
#include <iosfwd>
#include <string>

#include "xml/xmlnode.h"
#include "xml/export.h"

class xmoney;

namespace zr {
namespace xml {

// Collects at most MaxLength characters of a leaf's text and converts them;
// a text shorter than MinLength characters, or longer than MaxLength, does
// not convert.
template <class T, int MaxLength, int MinLength>
class XML_API XmlTagStaticAsciiParser {
public:
    static_assert(MaxLength > 0 && MinLength >= 0, "bad lengths");

    void Start() {
        m_length = 0;
        m_overflow = false;
        m_text[0] = '\0';
    }
    // False once the text grows beyond MaxLength characters.
    bool AppendData(const char* data, int length) {
        if (m_overflow || length < 0 || length > MaxLength - m_length) {
            m_overflow = true;
            return false;
        }
        std::memcpy(m_text + m_length, data, static_cast<size_t>(length));
        m_length += length;
        m_text[m_length] = '\0';
        return true;
    }
    bool ToValue(T& value) const {
        if (m_overflow || m_length < MinLength) return false;
        if (std::memchr(m_text, '\0', static_cast<size_t>(m_length)) != nullptr) return false;
        return ToValue(value, m_text);
    }
    // Converts a text; the value is left alone when it does not convert.
    static bool ToValue(T& value, const char* text);

private:
    char m_text[MaxLength + 1] = {};
    int m_length = 0;
    bool m_overflow = false;
};

// strtod of the whole text; leading white space is skipped, anything left
// over after the number fails.
template <>
XML_API bool XmlTagStaticAsciiParser<double, 60, 1>::ToValue(double& value, const char* text);
template <>
XML_API bool XmlTagStaticAsciiParser<xmoney, 30, 1>::ToValue(xmoney& value, const char* text);

// Builds the subtree of a leaf whose value is XML itself.
class XML_API XmlTypeParserXmlNode {
public:
    XmlTypeParserXmlNode() = default;
    ~XmlTypeParserXmlNode();
    XmlTypeParserXmlNode(const XmlTypeParserXmlNode&) = delete;
    XmlTypeParserXmlNode& operator=(const XmlTypeParserXmlNode&) = delete;

    // A new root of that name; any earlier subtree is dropped.
    bool Start(const char* name);
    bool StartSubElement(const char* name);
    // Text counts only while the current node has no children.
    bool AppendData(const char* data, int length);
    bool EndSubElement();
    // Hands the root to the caller, who owns it from then on.
    bool ToValue(XmlNode*& out);

private:
    XmlNode* m_root = nullptr;
    XmlNode* m_current = nullptr;
    std::string m_text;
};

template <class T>
class XmlTypeParser;

template <>
class XML_API XmlTypeParser<XmlNode*> : public XmlTypeParserXmlNode {};

template <class T>
struct XmlTypeTraits;

template <>
struct XML_API XmlTypeTraits<XmlNode*> {
    // True for no node or a node without children.
    static bool EmptyValue(const XmlNode* value);
    // Nothing for no node; else a line feed and every child of the node.
    static void OutputValue(std::ostream& out, const XmlNode* value, EscapeType type);
};

} // namespace xml
} // namespace zr
