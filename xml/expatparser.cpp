/*
 * Wraps one reusable Expat parser and passes its events to an ExpatListener. ParseInit resets the
 * parser and installs the static functions of Handlers, which get the ExpatParser back from the
 * user pointer, split the namespace-expanded names and call the listener. A document comes in
 * whole through Parse, or in pieces through ParseStart, ParseChunk and ParseEnd, in that order;
 * both routes run through Feed. listener_ doubles as the mark of a parse in progress: it is set at
 * the start and cleared on a successful end. The parser and its name buffer hold the state of a
 * single parse.
 */
#include "xml/expatparser.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <expat.h>
#include <new>

#include "basekit/foundation/logging/log.h"

namespace zr {
namespace xml {
namespace {

ZR_MODULE_LOG(Logger, "xml.parser")

constexpr char kSeparator = '\x01';

// Folds A to Z only, whatever the locale. Neither argument may be null.
bool EqualsIgnoringCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a);
        unsigned char y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
        // Reached only when both characters are equal, so a zero here means both strings ended
        // together. "ab" against "abc" already fails one line up, as 0 differs from 'c'.
        if (x == 0) return true;
    }
}

// The code points in which ISO-8859-15 differs from Latin-1.
constexpr struct {
    unsigned char byte;
    int codePoint;
} kLatin9[] = {
    {0xA4, 0x20AC}, {0xA6, 0x0160}, {0xA8, 0x0161}, {0xB4, 0x017D},
    {0xB8, 0x017E}, {0xBC, 0x0152}, {0xBD, 0x0153}, {0xBE, 0x0178},
};

} // namespace

void ExpatListener::XmlDeclaration(const char*, const char*) {}
// By default the prefix and URI are dropped and the plain method is called. A listener that
// overrides this one no longer gets StartElement unless it calls it itself.
void ExpatListener::StartNSElement(const char*, const char*, const char* name, const char** attrs) {
    StartElement(name, attrs);
}
void ExpatListener::EndNSElement(const char*, const char*, const char* name) { EndElement(name); }
void ExpatListener::StartElement(const char*, const char**) {}
void ExpatListener::EndElement(const char*) {}
void ExpatListener::CharacterData(const char*, int) {}
void ExpatListener::StartNamespace(const char*, const char*) {}
void ExpatListener::EndNamespace(const char*) {}

// Being nested in ExpatParser, these functions can reach its private members, while being static
// gives them the plain signature Expat calls.
struct ExpatParser::Handlers {
    static void XMLCALL StartElement(void* user, const XML_Char* name, const XML_Char** attrs) {
        auto* self = static_cast<ExpatParser*>(user);
        // Counts open elements, so an element at level kMaxDepth still passes and the next one
        // stops the parse.
        if (++self->depth_ > ExpatParser::kMaxDepth) {
            // Deeper documents only serve to make writing them back costly.
            Logger().Error("XML Parse failed: elements nested deeper than %d levels", ExpatParser::kMaxDepth);
            // XML_FALSE makes the stop final: XML_Parse reports an error, Feed returns false and
            // the parse call fails.
            XML_StopParser(self->parser_, XML_FALSE);
            return;
        }
        if (!self->listener_) return;
        const char *prefix, *uri, *local;
        // prefix and uri point into scratch_, which the next element overwrites, so a listener
        // must copy what it keeps. Attribute names are passed on unsplit; UnpackNSTuple takes them
        // apart.
        self->SplitName(name, prefix, uri, local);
        self->listener_->StartNSElement(prefix, uri, local, attrs);
    }
    static void XMLCALL EndElement(void* user, const XML_Char* name) {
        auto* self = static_cast<ExpatParser*>(user);
        // Counted down before the listener test, so the depth stays balanced with StartElement.
        --self->depth_;
        if (!self->listener_) return;
        const char *prefix, *uri, *local;
        self->SplitName(name, prefix, uri, local);
        self->listener_->EndNSElement(prefix, uri, local);
    }
    static void XMLCALL XmlDeclaration(void* user, const XML_Char* version, const XML_Char* encoding, int) {
        auto* self = static_cast<ExpatParser*>(user);
        // A text declaration of an external entity has no version.
        if (self->listener_ && version) self->listener_->XmlDeclaration(version, encoding);
    }
    // The data has no terminating zero; only length tells where it ends. Expat may deliver one run
    // of text in several calls.
    static void XMLCALL CharacterData(void* user, const XML_Char* data, int length) {
        auto* self = static_cast<ExpatParser*>(user);
        if (self->listener_) self->listener_->CharacterData(data, length);
    }
    // Expat passes a null prefix for the default namespace and a null URI when that namespace is
    // undeclared.
    static void XMLCALL StartNamespace(void* user, const XML_Char* prefix, const XML_Char* uri) {
        auto* self = static_cast<ExpatParser*>(user);
        if (self->listener_) self->listener_->StartNamespace(prefix, uri);
    }
    static void XMLCALL EndNamespace(void* user, const XML_Char* prefix) {
        auto* self = static_cast<ExpatParser*>(user);
        if (self->listener_) self->listener_->EndNamespace(prefix);
    }
    // Expat knows UTF-8, UTF-16, ISO-8859-1 and US-ASCII; ISO-8859-15 is
    // added here as a one-byte table.
    static int XMLCALL UnknownEncoding(void*, const XML_Char* name, XML_Encoding* info) {
        if (name && EqualsIgnoringCase(name, "iso-8859-15")) {
            // Starts as Latin-1, where each byte equals its code point; the loop after it
            // overwrites the bytes that differ, so the order matters.
            for (int i = 0; i < 256; ++i) info->map[i] = i;
            for (const auto& entry : kLatin9) info->map[entry.byte] = entry.codePoint;
            info->data = nullptr;
            // No converter is needed, because no map entry announces a multi-byte sequence.
            info->convert = nullptr;
            info->release = nullptr;
            return XML_STATUS_OK;
        }
        Logger().Error("UnknownEncodingHandler: unknown encoding: %s", name ? name : "");
        return XML_STATUS_ERROR;
    }
};

ExpatParser::ExpatParser() {
    // The character U+0001 is not allowed in XML 1.0, so it cannot occur inside a name or URI and
    // the split is unambiguous.
    const XML_Char separator[2] = {kSeparator, 0};
    parser_ = XML_ParserCreate_MM(nullptr, nullptr, separator);
    if (!parser_) throw std::bad_alloc();
}

ExpatParser::~ExpatParser() {
    if (listener_) Logger().Error("~ExpatParser: parse not finished at destruction");
    XML_ParserFree(parser_);
}

// Gives each thread its own parser, made on first use and then reused, so no lock is needed.
// Returns null when the thread has no thread-local data or memory runs out; callers must test for
// that.
ExpatParser* ExpatParser::GetThreadLocalParser() {
    if (ExpatParser* parser = ThreadLocalObject<ExpatParser>::Find()) return parser;
    if (!xThreadLocalData_Get()) {
        Logger().Error("GetThreadLocalParser: thread has no thread-local data");
        return nullptr;
    }
    ExpatParser* parser = nullptr;
    try {
        parser = new ExpatParser;
    } catch (const std::bad_alloc&) {
        parser = nullptr;
    }
    if (!parser || !ThreadLocalObject<ExpatParser>::Store(parser)) {
        Logger().Error("GetThreadLocalParser: out of memory");
        return nullptr;
    }
    return parser;
}

// The reset removes the user data, most handlers and the triplet setting, so all are installed
// again for every document. A null encoding leaves the choice to the document; any other value
// overrides its declaration.
bool ExpatParser::ParseInit(const char* encoding) {
    if (!XML_ParserReset(parser_, encoding)) return Logger().Fatal("XML_ParserReset failed");
    XML_SetUserData(parser_, this);
    // Adds the prefix as a third part of expanded names; without it SplitName would never find
    // one.
    XML_SetReturnNSTriplet(parser_, 1);
    XML_SetXmlDeclHandler(parser_, &Handlers::XmlDeclaration);
    XML_SetElementHandler(parser_, &Handlers::StartElement, &Handlers::EndElement);
    XML_SetCharacterDataHandler(parser_, &Handlers::CharacterData);
    XML_SetUnknownEncodingHandler(parser_, &Handlers::UnknownEncoding, this);
    XML_SetNamespaceDeclHandler(parser_, &Handlers::StartNamespace, &Handlers::EndNamespace);
    atStart_ = true;
    // A parse that failed midway leaves its depth behind.
    depth_ = 0;
    return true;
}

bool ExpatParser::Feed(const char* data, size_t length, bool final) {
    // Expat takes an int length; longer input goes in slices.
    constexpr size_t kSlice = size_t(1) << 30;
    // The body runs at least once, so ParseEnd can signal the end with no data at all.
    do {
        size_t n = length < kSlice ? length : kSlice;
        // Only the slice that uses up the input may be final. With 2.5 * 2^30 bytes, two full
        // slices go in as not final and the remaining 2^29 bytes as final.
        bool last = final && n == length;
        if (XML_Parse(parser_, data, static_cast<int>(n), last ? 1 : 0) != XML_STATUS_OK) return false;
        data += n;
        length -= n;
    } while (length > 0);
    return true;
}

// Expat rejects an XML declaration that is not at the very start, so white space before it is
// dropped. The caller's pointer and length move along, which keeps them in step with Expat's line
// count.
void ExpatParser::SkipLeadingSpace(const char*& data, size_t& length) {
    if (!atStart_) return;
    while (length > 0 && std::isspace(static_cast<unsigned char>(*data))) {
        ++data;
        --length;
    }
    // A chunk of nothing but white space leaves the flag set, so skipping goes on in the next
    // chunk.
    if (length > 0) atStart_ = false;
}

bool ExpatParser::Parse(const char* data, size_t length, ExpatListener* listener, const char* encoding) {
    if (listener_) Logger().Error("Parse: previous parse not finished");
    if (!listener) return Logger().Error("Parse: No listener object");
    // Null data is parsed as an empty document, which Expat refuses for having no element.
    if (!data) length = 0;
    if (!ParseInit(encoding)) return false;
    listener_ = listener;
    SkipLeadingSpace(data, length);
    if (!Feed(data, length, true)) {
        LogParseError(data, length, 1, 0);
        return false;
    }
    listener_ = nullptr;
    return true;
}

bool ExpatParser::Parse(const char* text, ExpatListener* listener, const char* encoding) {
    return Parse(text, text ? std::strlen(text) : 0, listener, encoding);
}

bool ExpatParser::ParseStart(ExpatListener* listener, const char* encoding) {
    if (listener_) Logger().Error("ParseStart: previous parse not finished");
    if (!listener) return Logger().Error("ParseStart: No listener object");
    if (!ParseInit(encoding)) return false;
    listener_ = listener;
    return true;
}

// A chunk may end anywhere, even inside a tag; Expat keeps the unfinished part for the next call.
bool ExpatParser::ParseChunk(const char* data, size_t length) {
    if (!parser_) return Logger().Error("ParseChunk: No parser object");
    if (!listener_) return Logger().Error("ParseChunk: No listener object");
    if (!data) length = 0;
    SkipLeadingSpace(data, length);
    // Read before Feed moves Expat's position, so LogParseError knows where this chunk starts.
    const unsigned long line = XML_GetCurrentLineNumber(parser_);
    const unsigned long column = XML_GetCurrentColumnNumber(parser_);
    if (!Feed(data, length, false)) {
        LogParseError(data, length, line, column);
        return false;
    }
    return true;
}

bool ExpatParser::ParseChunk(const char* text) { return ParseChunk(text, text ? std::strlen(text) : 0); }

bool ExpatParser::ParseEnd() {
    if (!parser_) return Logger().Error("ParseEnd: No parser object");
    if (!listener_) return Logger().Error("ParseEnd: No listener object");
    // Only the final call shows that a document is incomplete, for example that an end tag is
    // missing. No text is at hand here, so just the position is logged.
    if (!Feed(nullptr, 0, true)) {
        return Logger().Error("ParseEnd: parse failed: %s (line %d col %d)",
                              XML_ErrorString(XML_GetErrorCode(parser_)),
                              static_cast<int>(XML_GetCurrentLineNumber(parser_)),
                              static_cast<int>(XML_GetCurrentColumnNumber(parser_)));
    }
    listener_ = nullptr;
    return true;
}

// Logs the error with its source line and a caret below the column, if that line begins in the
// data passed in; otherwise only message and position.
void ExpatParser::LogParseError(const char* data, size_t length, unsigned long startLine,
                                unsigned long startColumn) const {
    const char* error = XML_ErrorString(XML_GetErrorCode(parser_));
    const unsigned long errorLine = XML_GetCurrentLineNumber(parser_);
    const unsigned long errorColumn = XML_GetCurrentColumnNumber(parser_);

    // Find the error line inside the data handed in.
    const char* p = data;
    size_t left = length;
    unsigned long line = startLine;
    unsigned long column = startColumn;
    // An error line before startLine lies in an earlier chunk, whose text is gone.
    bool shown = errorLine >= startLine;
    while (shown && line < errorLine) {
        const char* feed = left ? static_cast<const char*>(std::memchr(p, '\n', left)) : nullptr;
        if (!feed) {
            shown = false;
            break;
        }
        left -= static_cast<size_t>(feed + 1 - p);
        p = feed + 1;
        ++line;
        column = 0;
    }
    if (!shown) {
        Logger().Error("XML Parse failed: %s (line %d col %d)", error, static_cast<int>(errorLine),
                       static_cast<int>(errorColumn));
        return;
    }
    const char* end = left ? static_cast<const char*>(std::memchr(p, '\n', left)) : nullptr;
    size_t lineLength = end ? static_cast<size_t>(end - p) : left;
    // The log cannot show more of a line than one message holds.
    const size_t cap = static_cast<size_t>(zr::log::Log::GetMaxMessageLength());
    if (lineLength > cap) lineLength = cap;
    std::string text(p, lineLength);
    // For a chunk that starts at column 10 and an error at column 14, four blanks precede the
    // caret.
    size_t blanks = errorColumn > column ? errorColumn - column : 0;
    if (blanks > cap) blanks = cap;
    std::string caret(blanks, ' ');
    caret += '^';
    Logger().Error("XML Parse failed: %s (line %d col %d):\n%s\n%s", error, static_cast<int>(errorLine),
                   static_cast<int>(errorColumn), text.c_str(), caret.c_str());
}

// Expat joins the parts as URI, name, prefix. "urn:a", "item" and "x" joined this way give at = 5:
// uri is the text before it, name starts at offset 6 and prefix follows the second separator.
// Without a separator, name points at Expat's own string.
void ExpatParser::SplitName(const char* expanded, const char*& prefix, const char*& uri, const char*& name) {
    prefix = nullptr;
    uri = nullptr;
    const char* first = std::strchr(expanded, kSeparator);
    if (!first) {
        name = expanded;
        return;
    }
    // Expat's string is const, so the separators are replaced by zeros in a copy, which lives
    // until the next call.
    scratch_.assign(expanded);
    char* base = &scratch_[0];
    const size_t at = static_cast<size_t>(first - expanded);
    base[at] = '\0';
    uri = base;
    name = base + at + 1;
    char* second = std::strchr(base + at + 1, kSeparator);
    if (second) {
        *second = '\0';
        prefix = second + 1;
    }
}

// Does the same split into strings the caller owns, and returns whether a namespace was present.
// tuple must not point into the three results, as uri is written before the rest is read.
bool UnpackNSTuple(const char* tuple, std::string& prefix, std::string& uri, std::string& name) {
    if (!tuple) tuple = "";
    const char* first = std::strchr(tuple, kSeparator);
    if (!first) {
        prefix.clear();
        uri.clear();
        name.assign(tuple);
        return false;
    }
    uri.assign(tuple, first);
    const char* second = std::strchr(first + 1, kSeparator);
    if (second) {
        name.assign(first + 1, second);
        prefix.assign(second + 1);
    } else {
        name.assign(first + 1);
        prefix.clear();
    }
    return true;
}

} // namespace xml
} // namespace zr
