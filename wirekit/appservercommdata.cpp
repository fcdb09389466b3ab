/*
 * Holds the parts of one message: raw bytes, an XML text, a charset and a SOAP action, each as a
 * pointer with a length and an ownership flag. The flag alone decides whether releasing a part
 * deletes it, so borrowed and owned buffers share the same fields. Setters release the old part
 * first, assignment makes owned deep copies, and Move transfers just the owned parts. When
 * released, charset and SOAP action fall back to static defaults instead of null. The queued
 * variant adds an owned service name and a creation mark.
 */
#include "wirekit/appservercommdata.h"

#include <cstring>

#include "basekit/foundation/log.h"
#include "basekit/foundation/xstring.h"

namespace {

const zr::log::Log& Logger() {
    static const zr::log::Log l("com.appservercomdata");
    return l;
}

// Writable arrays rather than literals, since the fields are plain char pointers; they are held
// with the ownership flag false, so no release deletes them.
char kDefaultHTTPCharSet[] = "utf-8";
char kDefaultSOAPAction[] = "";

// An owned copy of length bytes with a terminator behind them.
char* CopyText(const char* text, uint32_t length) {
    // Widening comes before the addition: in 32 bits a length of 4294967295 plus 1 would wrap to
    // 0.
    char* copy = new char[static_cast<size_t>(length) + 1];
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

bool HasText(const char* text, uint32_t length) { return text && xStrHasContent(text) && length != 0; }

} // namespace

// ---------------------------------------------------------------------------
// CAppServerCommRawData

CAppServerCommRawData::CAppServerCommRawData(const CAppServerCommRawData& other) { *this = other; }

CAppServerCommRawData& CAppServerCommRawData::operator=(const CAppServerCommRawData& other) {
    if (this == &other) return *this;
    FreeRaw();
    if (other.HasRaw()) {
        m_pubRaw = new unsigned char[other.m_ulRawSize];
        std::memcpy(m_pubRaw, other.m_pubRaw, other.m_ulRawSize);
        m_ulRawSize = other.m_ulRawSize;
        m_bOwnRaw = true;
    }
    return *this;
}

CAppServerCommRawData::~CAppServerCommRawData() { FreeRaw(); }

// The old bytes are released before the new pointer is stored, so bytes must not be a buffer this
// object already owns. With own set, it must come from new[], as FreeRaw uses delete[].
void CAppServerCommRawData::SetRaw(unsigned char* bytes, unsigned long size, bool own) {
    FreeRaw();
    m_pubRaw = bytes;
    m_ulRawSize = static_cast<uint32_t>(size);
    m_bOwnRaw = own;
}

void CAppServerCommRawData::GetRaw(unsigned char*& bytes, unsigned long& size) const {
    bytes = m_pubRaw;
    size = m_ulRawSize;
}

// Takes over the pointer without copying. Borrowed bytes are not moved: both objects then stay as
// they were.
void CAppServerCommRawData::Move(CAppServerCommRawData& from) {
    if (this == &from || !from.m_bOwnRaw) return;
    FreeRaw();
    m_pubRaw = from.m_pubRaw;
    m_ulRawSize = from.m_ulRawSize;
    m_bOwnRaw = true;
    from.m_pubRaw = nullptr;
    from.m_ulRawSize = 0;
    from.m_bOwnRaw = false;
}

void CAppServerCommRawData::FreeRaw() {
    if (m_bOwnRaw) delete[] m_pubRaw;
    m_pubRaw = nullptr;
    m_ulRawSize = 0;
    m_bOwnRaw = false;
}

// ---------------------------------------------------------------------------
// AppServerCommData

AppServerCommData::AppServerCommData() { Constructor(); }

AppServerCommData::AppServerCommData(const AppServerCommData& other) : CAppServerCommRawData() {
    Constructor();
    *this = other;
}

// Each text present in other becomes an owned, terminated copy, even if other only borrowed it; a
// missing one is left at null or its default. The default charset counts as present, so it too is
// copied to the heap.
AppServerCommData& AppServerCommData::operator=(const AppServerCommData& other) {
    if (this == &other) return *this;
    CAppServerCommRawData::operator=(other);
    FreeXML();
    FreeHTTPCharSet();
    FreeSOAPAction();
    if (other.HasXML()) {
        m_pszXML = CopyText(other.m_pszXML, other.m_ulXMLSize);
        m_ulXMLSize = other.m_ulXMLSize;
        m_bOwnXML = true;
    }
    if (other.HasHTTPCharSet()) {
        m_pszHTTPCharSet = CopyText(other.m_pszHTTPCharSet, other.m_ulHTTPCharSetLength);
        m_ulHTTPCharSetLength = other.m_ulHTTPCharSetLength;
        m_bOwnHTTPCharSet = true;
    }
    if (other.HasSOAPAction()) {
        m_pszSOAPAction = CopyText(other.m_pszSOAPAction, other.m_ulSOAPActionLength);
        m_ulSOAPActionLength = other.m_ulSOAPActionLength;
        m_bOwnSOAPAction = true;
    }
    return *this;
}

AppServerCommData::~AppServerCommData() {
    FreeXML();
    FreeHTTPCharSet();
    FreeSOAPAction();
}

void AppServerCommData::Constructor() {
    m_pszXML = nullptr;
    m_ulXMLSize = 0;
    m_bOwnXML = false;
    SetDefaultHTTPCharSet();
    SetDefaultSOAPAction();
}

// A text handed over with ownership but not kept is released at once.
void AppServerCommData::SetXML(const char* text, bool own) {
    FreeXML();
    if (!xStrHasContent(text)) {
        if (own) delete[] text;
        return;
    }
    m_pszXML = const_cast<char*>(text);
    m_ulXMLSize = static_cast<uint32_t>(std::strlen(text));
    m_bOwnXML = own;
}

void AppServerCommData::SetXML(const char* text, unsigned long size, bool own) {
    FreeXML();
    m_pszXML = const_cast<char*>(text);
    m_ulXMLSize = static_cast<uint32_t>(size);
    m_bOwnXML = own;
}

void AppServerCommData::SetHTTPCharSet(char* text, bool own) {
    FreeHTTPCharSet();
    // The release above has already restored the default, so a text without content means utf-8
    // with length 5.
    if (!xStrHasContent(text)) {
        if (own) delete[] text;
        return;
    }
    m_pszHTTPCharSet = text;
    m_ulHTTPCharSetLength = static_cast<uint32_t>(std::strlen(text));
    m_bOwnHTTPCharSet = own;
}

// Unlike the form without a length, a null text replaces the default here; HasHTTPCharSet then
// returns false, and a copy of this object gets the default again.
void AppServerCommData::SetHTTPCharSet(char* text, unsigned long length, bool own) {
    FreeHTTPCharSet();
    m_pszHTTPCharSet = text;
    m_ulHTTPCharSetLength = static_cast<uint32_t>(length);
    m_bOwnHTTPCharSet = own;
}

void AppServerCommData::SetSOAPAction(char* text, bool own) {
    FreeSOAPAction();
    if (!xStrHasContent(text)) {
        if (own) delete[] text;
        return;
    }
    m_pszSOAPAction = text;
    m_ulSOAPActionLength = static_cast<uint32_t>(std::strlen(text));
    m_bOwnSOAPAction = own;
}

void AppServerCommData::SetSOAPAction(char* text, unsigned long length, bool own) {
    FreeSOAPAction();
    m_pszSOAPAction = text;
    m_ulSOAPActionLength = static_cast<uint32_t>(length);
    m_bOwnSOAPAction = own;
}

// The pointer stays with this object: a later setter, assignment or move may release the text
// behind it.
void AppServerCommData::GetXML(char*& text, unsigned long& size) const {
    text = m_pszXML;
    size = m_ulXMLSize;
}

void AppServerCommData::GetHTTPCharSet(char*& text, unsigned long& length) const {
    text = m_pszHTTPCharSet;
    length = m_ulHTTPCharSetLength;
}

void AppServerCommData::GetSOAPAction(char*& text, unsigned long& length) const {
    text = m_pszSOAPAction;
    length = m_ulSOAPActionLength;
}

bool AppServerCommData::HasXML() const { return HasText(m_pszXML, m_ulXMLSize); }
bool AppServerCommData::HasHTTPCharSet() const { return HasText(m_pszHTTPCharSet, m_ulHTTPCharSetLength); }
bool AppServerCommData::HasSOAPAction() const { return HasText(m_pszSOAPAction, m_ulSOAPActionLength); }

// Parts are handed over one by one: where from does not own a part, such as a default charset,
// this object keeps its own previous one.
void AppServerCommData::Move(AppServerCommData& from) {
    if (this == &from) return;
    CAppServerCommRawData::Move(from);
    if (from.m_bOwnXML) {
        FreeXML();
        m_pszXML = from.m_pszXML;
        m_ulXMLSize = from.m_ulXMLSize;
        m_bOwnXML = true;
        // The flag is cleared before the release, so FreeXML resets the fields of from without
        // deleting the text now held here.
        from.m_bOwnXML = false;
        from.FreeXML();
    }
    if (from.m_bOwnHTTPCharSet) {
        FreeHTTPCharSet();
        m_pszHTTPCharSet = from.m_pszHTTPCharSet;
        m_ulHTTPCharSetLength = from.m_ulHTTPCharSetLength;
        m_bOwnHTTPCharSet = true;
        from.m_bOwnHTTPCharSet = false;
        from.FreeHTTPCharSet();
    }
    if (from.m_bOwnSOAPAction) {
        FreeSOAPAction();
        m_pszSOAPAction = from.m_pszSOAPAction;
        m_ulSOAPActionLength = from.m_ulSOAPActionLength;
        m_bOwnSOAPAction = true;
        from.m_bOwnSOAPAction = false;
        from.FreeSOAPAction();
    }
}

void AppServerCommData::FreeXML() {
    if (m_bOwnXML) delete[] m_pszXML;
    m_pszXML = nullptr;
    m_ulXMLSize = 0;
    m_bOwnXML = false;
}

void AppServerCommData::FreeHTTPCharSet() {
    if (m_bOwnHTTPCharSet) delete[] m_pszHTTPCharSet;
    SetDefaultHTTPCharSet();
}

void AppServerCommData::FreeSOAPAction() {
    if (m_bOwnSOAPAction) delete[] m_pszSOAPAction;
    SetDefaultSOAPAction();
}

void AppServerCommData::SetDefaultHTTPCharSet() {
    m_pszHTTPCharSet = kDefaultHTTPCharSet;
    // The array's size includes the terminator: 6 - 1 = 5 for utf-8.
    m_ulHTTPCharSetLength = sizeof kDefaultHTTPCharSet - 1;
    m_bOwnHTTPCharSet = false;
}

void AppServerCommData::SetDefaultSOAPAction() {
    m_pszSOAPAction = kDefaultSOAPAction;
    m_ulSOAPActionLength = 0;
    m_bOwnSOAPAction = false;
}

// ---------------------------------------------------------------------------
// AppServerCommDataQueue

AppServerCommDataQueue::AppServerCommDataQueue() : m_created(true) {}

// The creation mark starts anew instead of being taken from other, and assignment leaves it alone
// too.
AppServerCommDataQueue::AppServerCommDataQueue(const AppServerCommDataQueue& other)
    : AppServerCommData(), m_created(true) {
    *this = other;
}

AppServerCommDataQueue& AppServerCommDataQueue::operator=(const AppServerCommDataQueue& other) {
    if (this == &other) return *this;
    AppServerCommData::operator=(other);
    if (!SetService(other.m_pszService)) Logger().Error("CAppServerCommDataQueue::operator=: Failed to set service.");
    return *this;
}

AppServerCommDataQueue::~AppServerCommDataQueue() { delete[] m_pszService; }

bool AppServerCommDataQueue::SetService(const char* service) {
    // The copy is made before the old name is deleted, so service may point into the current name.
    // A service without content clears the name to null.
    char* copy = xStrHasContent(service) ? CopyText(service, static_cast<uint32_t>(std::strlen(service))) : nullptr;
    delete[] m_pszService;
    m_pszService = copy;
    return true;
}
