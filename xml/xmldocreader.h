#pragma once
// Builds an XmlNode tree from the events of a parse. An element keeps its
// text only when it has no child elements; text around child elements is
// dropped, and text is kept as delivered (not trimmed).
#include <cstddef>
#include <string>
#include <vector>

#include "xml/expatparser.h"
#include "xml/xmlnode.h"
#include "xml/export.h"

namespace zr {
namespace xml {

class XML_API XmlDocReader : public ExpatListener {
public:
    XmlDocReader() = default;
    ~XmlDocReader() override;
    XmlDocReader(const XmlDocReader&) = delete;
    XmlDocReader& operator=(const XmlDocReader&) = delete;

    // A null parser means the calling thread's parser.
    bool ReadStart(ExpatParser* parser, const char* encoding = nullptr);
    bool ReadChunk(const char* data, size_t length);
    bool ReadChunk(const char* text);
    // The root of the document read, now the caller's; null when the text
    // was not a well-formed document (the partial tree stays until Reset).
    XmlNode* ReadEnd();
    // Abandons the document and deletes what the reader still owns.
    void Reset();

    void StartNSElement(const char* prefix, const char* uri, const char* name, const char** attrs) override;
    void EndNSElement(const char* prefix, const char* uri, const char* name) override;
    void CharacterData(const char* data, int length) override;
    void StartNamespace(const char* prefix, const char* uri) override;

private:
    XmlNode* root_ = nullptr;
    ExpatParser* parser_ = nullptr;
    XmlNode* current_ = nullptr;
    std::string text_;
    std::vector<XmlNS> pendingNamespaces_;
};

// Parses a whole text into a new tree owned by the caller; null when the
// text is not a well-formed document. A null parser means the calling
// thread's parser.
XML_API XmlNode* ReadXmlDoc(const char* data, size_t length, ExpatParser* parser = nullptr, const char* encoding = nullptr);
XML_API XmlNode* ReadXmlDoc(const char* text, ExpatParser* parser = nullptr, const char* encoding = nullptr);

} // namespace xml
} // namespace zr
