/*
 * Turns parser callbacks into a linked tree of XmlNode objects. ReadStart registers the reader as
 * listener, ReadChunk feeds text, and ReadEnd hands over the root, in that order. Meanwhile
 * current_ is the innermost open element: a start event adds a child below it and descends, an end
 * event stores the collected text_ and climbs to the parent.
 */
#include "xml/xmldocreader.h"

#include <cstring>

#include "xml/treelog.h"

namespace zr {
namespace xml {
namespace {

const zr::log::Log& Logger() { return TreeLog(); }

inline const char* OrEmpty(const char* text) { return text ? text : ""; }

} // namespace

XmlDocReader::~XmlDocReader() { Reset(); }

void XmlDocReader::Reset() {
    delete root_;
    root_ = nullptr;
    parser_ = nullptr;
    current_ = nullptr;
    text_.clear();
    pendingNamespaces_.clear();
}

// A set parser_ marks a read in progress. ReadEnd clears it on success and failure alike, so the
// reader can start again, and Reset then deletes any partial tree.
bool XmlDocReader::ReadStart(ExpatParser* parser, const char* encoding) {
    if (parser_) return Logger().Error("XmlDocReader::ReadStart: already reading a document");
    Reset();
    if (!parser) parser = ExpatParser::GetThreadLocalParser();
    if (!parser) return false;
    if (!parser->ParseStart(this, encoding)) return false;
    parser_ = parser;
    return true;
}

bool XmlDocReader::ReadChunk(const char* data, size_t length) {
    if (!parser_) return Logger().Error("XmlDocReader::ReadChunk: parse not started yet");
    return parser_->ParseChunk(data, length);
}

bool XmlDocReader::ReadChunk(const char* text) { return ReadChunk(text, text ? std::strlen(text) : 0); }

XmlNode* XmlDocReader::ReadEnd() {
    if (!parser_) {
        Logger().Error("XmlDocReader::ReadEnd: parse not started yet");
        return nullptr;
    }
    bool ok = parser_->ParseEnd();
    parser_ = nullptr;
    if (!ok) return nullptr;
    XmlNode* root = root_;
    // Giving up root_ keeps the destructor from deleting the tree the caller now owns.
    root_ = nullptr;
    current_ = nullptr;
    return root;
}

void XmlDocReader::StartNamespace(const char* prefix, const char* uri) {
    pendingNamespaces_.emplace_back(OrEmpty(prefix), OrEmpty(uri));
}

void XmlDocReader::StartNSElement(const char* prefix, const char* uri, const char* name, const char** attrs) {
    XmlNode* node = new XmlNode(OrEmpty(name), OrEmpty(prefix), OrEmpty(uri), std::string(), false);
    if (attrs) {
        std::string attrPrefix, attrUri, attrName;
        for (const char** a = attrs; a[0] && a[1]; a += 2) {
            UnpackNSTuple(a[0], attrPrefix, attrUri, attrName);
            node->SetAttr(XmlAttr(attrName, attrPrefix, attrUri, a[1]));
        }
    }
    // Expat reports namespace declarations before the element that carries them, so they wait in
    // pendingNamespaces_ until its node exists.
    for (const XmlNS& ns : pendingNamespaces_) node->SetNS(ns);
    pendingNamespaces_.clear();
    // Drops the parent's text so far. In <a>x<b>y</b>z</a>, x is cleared here, y becomes the value
    // of b, and CharacterData ignores z because a has a child by then.
    text_.clear();
    if (!root_) {
        root_ = node;
    } else if (current_) {
        current_->AddNode(node);
    } else {
        delete node;  // expat reports a single root only
        return;
    }
    current_ = node;
}

void XmlDocReader::CharacterData(const char* data, int length) {
    if (current_ && !current_->HasNodes() && length > 0) text_.append(data, static_cast<size_t>(length));
}

void XmlDocReader::EndNSElement(const char*, const char*, const char*) {
    if (!current_) return;
    if (!current_->HasNodes()) {
        current_->SetValue(std::move(text_));
        // A moved-from string has an unspecified value, so it is emptied explicitly.
        text_.clear();
    }
    current_ = current_->GetParent();
}

XmlNode* ReadXmlDoc(const char* data, size_t length, ExpatParser* parser, const char* encoding) {
    // On an early return the reader's destructor deletes the partial tree.
    XmlDocReader reader;
    if (!reader.ReadStart(parser, encoding)) return nullptr;
    if (!reader.ReadChunk(data, length)) return nullptr;
    return reader.ReadEnd();
}

XmlNode* ReadXmlDoc(const char* text, ExpatParser* parser, const char* encoding) {
    return ReadXmlDoc(text, text ? std::strlen(text) : 0, parser, encoding);
}

} // namespace xml
} // namespace zr
