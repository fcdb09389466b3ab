/*
 * Keeps the texts and the binary block of an exchange and settles who releases each of them. XML,
 * character set and SOAP action share one helper type: a setter first releases the old text, then
 * records the new pointer, length and owner flag. Assignment makes owned copies even of parts the
 * source only references, while Move passes on just what the source owns. Releasing a character
 * set or SOAP action points it back at a static default marked as not owned, so release and reset
 * are one step. The queue class adds a service name, held as its own copy.
 */
#include "wirekit/appserver/appservercommdata.h"

#include <cstring>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/formats/xstring.h"

namespace {

ZR_MODULE_LOG(Logger, "com.appservercomdata")

char kDefaultHTTPCharSet[] = "utf-8";
char kDefaultSOAPAction[] = "";

// An owned copy of length bytes with a terminator behind them.
char* CopyText(const char* text, uint32_t length) {
    // The cast widens length before the addition, so with a 64-bit size_t a length of 4294967295
    // does not wrap to 0.
    char* copy = new char[static_cast<size_t>(length) + 1];
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// All three conditions must hold. Assignment relies on this, through Text::Has, to decide which
// texts to copy and which to leave at their default.
bool HasText(const char* text, uint32_t length) { return text && xStrHasContent(text) && length != 0; }

} // namespace

// ---------------------------------------------------------------------------
// CAppServerCommRawData

CAppServerCommRawData::CAppServerCommRawData(const CAppServerCommRawData& other) { *this = other; }

// The copy does not depend on the lifetime of the source's block. A source without a block leaves
// this object empty, as the old block is released either way.
CAppServerCommRawData& CAppServerCommRawData::operator=(const CAppServerCommRawData& other) {
    // Without this test FreeRaw would release the very block that is to be copied.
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

// The old block is released first, so bytes must not be a block this object already owns.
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

void CAppServerCommRawData::Move(CAppServerCommRawData& from) {
    // When from only references its block, this object also keeps the block it had.
    if (this == &from || !from.m_bOwnRaw) return;
    FreeRaw();
    m_pubRaw = from.m_pubRaw;
    m_ulRawSize = from.m_ulRawSize;
    m_bOwnRaw = true;
    // Clearing from leaves a single owner, so the block is deleted once.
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

bool AppServerCommData::Text::Has() const { return HasText(text, length); }

void AppServerCommData::Text::Reset(char* fallback, uint32_t fallbackLength) {
    if (own) delete[] text;
    text = fallback;
    length = fallbackLength;
    own = false;
}

// other must be a different Text, since Reset clears this one before other is read.
void AppServerCommData::Text::CopyFrom(const Text& other) {
    Reset(nullptr, 0);
    text = CopyText(other.text, other.length);
    length = other.length;
    own = true;
}

// A text that from does not own leaves this one as it was. Moving from an object with owned XML
// and the default character set brings over the XML but keeps a character set already set here.
void AppServerCommData::Text::Take(Text& from, char* fallback, uint32_t fallbackLength) {
    if (!from.own) return;
    Reset(nullptr, 0);
    *this = from;
    // The flag has to be cleared before Reset, which would otherwise delete the text that now
    // belongs here.
    from.own = false;
    from.Reset(fallback, fallbackLength);
}

// The caller must have released part, because its old pointer is simply overwritten. A text
// without content leaves part as that release set it: null for XML, the default for the other two.
void AppServerCommData::SetWithContent(Text& part, char* text, bool own) {
    if (!xStrHasContent(text)) {
        if (own) delete[] text;
        return;
    }
    part.text = text;
    part.length = static_cast<uint32_t>(std::strlen(text));
    part.own = own;
}

AppServerCommData::AppServerCommData() { Constructor(); }

// The base starts empty; the assignment then copies the binary block together with the texts.
AppServerCommData::AppServerCommData(const AppServerCommData& other) : CAppServerCommRawData() {
    Constructor();
    *this = other;
}

// All parts are released before the copying starts, so a part the source lacks ends up null or at
// its default instead of keeping the old value.
AppServerCommData& AppServerCommData::operator=(const AppServerCommData& other) {
    if (this == &other) return *this;
    CAppServerCommRawData::operator=(other);
    FreeXML();
    FreeHTTPCharSet();
    FreeSOAPAction();
    if (other.m_XML.Has()) m_XML.CopyFrom(other.m_XML);
    if (other.m_HTTPCharSet.Has()) m_HTTPCharSet.CopyFrom(other.m_HTTPCharSet);
    if (other.m_SOAPAction.Has()) m_SOAPAction.CopyFrom(other.m_SOAPAction);
    return *this;
}

AppServerCommData::~AppServerCommData() {
    FreeXML();
    FreeHTTPCharSet();
    FreeSOAPAction();
}

// Overwrites m_XML without releasing it, so it suits only an object that owns no text yet.
void AppServerCommData::Constructor() {
    m_XML = Text();
    SetDefaultHTTPCharSet();
    SetDefaultSOAPAction();
}

// A text handed over with ownership but not kept is released at once.
void AppServerCommData::SetXML(const char* text, bool own) {
    FreeXML();
    SetWithContent(m_XML, const_cast<char*>(text), own);
}

// Unlike the overload without a size, this stores the text unchecked. An owned text of size 0 is
// kept and released later, though HasXML reports false for it.
void AppServerCommData::SetXML(const char* text, unsigned long size, bool own) {
    FreeXML();
    m_XML = Text{const_cast<char*>(text), static_cast<uint32_t>(size), own};
}

void AppServerCommData::SetHTTPCharSet(char* text, bool own) {
    FreeHTTPCharSet();
    SetWithContent(m_HTTPCharSet, text, own);
}

void AppServerCommData::SetHTTPCharSet(char* text, unsigned long length, bool own) {
    FreeHTTPCharSet();
    m_HTTPCharSet = Text{text, static_cast<uint32_t>(length), own};
}

void AppServerCommData::SetSOAPAction(char* text, bool own) {
    FreeSOAPAction();
    SetWithContent(m_SOAPAction, text, own);
}

void AppServerCommData::SetSOAPAction(char* text, unsigned long length, bool own) {
    FreeSOAPAction();
    m_SOAPAction = Text{text, static_cast<uint32_t>(length), own};
}

// Ownership stays with the object; an owned text is gone after the next SetXML, assignment to this
// object or its destruction.
void AppServerCommData::GetXML(char*& text, unsigned long& size) const {
    text = m_XML.text;
    size = m_XML.length;
}

void AppServerCommData::GetHTTPCharSet(char*& text, unsigned long& length) const {
    text = m_HTTPCharSet.text;
    length = m_HTTPCharSet.length;
}

void AppServerCommData::GetSOAPAction(char*& text, unsigned long& length) const {
    text = m_SOAPAction.text;
    length = m_SOAPAction.length;
}

bool AppServerCommData::HasXML() const { return m_XML.Has(); }
bool AppServerCommData::HasHTTPCharSet() const { return m_HTTPCharSet.Has(); }
bool AppServerCommData::HasSOAPAction() const { return m_SOAPAction.Has(); }

void AppServerCommData::Move(AppServerCommData& from) {
    if (this == &from) return;
    CAppServerCommRawData::Move(from);
    m_XML.Take(from.m_XML, nullptr, 0);
    m_HTTPCharSet.Take(from.m_HTTPCharSet, kDefaultHTTPCharSet, sizeof kDefaultHTTPCharSet - 1);
    m_SOAPAction.Take(from.m_SOAPAction, kDefaultSOAPAction, 0);
}

void AppServerCommData::FreeXML() { m_XML.Reset(nullptr, 0); }
void AppServerCommData::FreeHTTPCharSet() { SetDefaultHTTPCharSet(); }
void AppServerCommData::FreeSOAPAction() { SetDefaultSOAPAction(); }

void AppServerCommData::SetDefaultHTTPCharSet() {
    // The array takes 6 bytes with its terminator, so the length passed is 5.
    m_HTTPCharSet.Reset(kDefaultHTTPCharSet, sizeof kDefaultHTTPCharSet - 1);
}

void AppServerCommData::SetDefaultSOAPAction() { m_SOAPAction.Reset(kDefaultSOAPAction, 0); }

// ---------------------------------------------------------------------------
// AppServerCommDataQueue

AppServerCommDataQueue::AppServerCommDataQueue() : m_created(true) {}

AppServerCommDataQueue::AppServerCommDataQueue(const AppServerCommDataQueue& other)
    : AppServerCommData(), m_created(true) {
    *this = other;
}

// m_created is not assigned, so the target keeps its own age.
AppServerCommDataQueue& AppServerCommDataQueue::operator=(const AppServerCommDataQueue& other) {
    if (this == &other) return *this;
    AppServerCommData::operator=(other);
    if (!SetService(other.m_pszService)) Logger().Error("CAppServerCommDataQueue::operator=: Failed to set service.");
    return *this;
}

AppServerCommDataQueue::~AppServerCommDataQueue() { delete[] m_pszService; }

bool AppServerCommDataQueue::SetService(const char* service) {
    // Copying before the delete lets a caller pass in the pointer it got from this object's
    // GetService.
    char* copy = xStrHasContent(service) ? CopyText(service, static_cast<uint32_t>(std::strlen(service))) : nullptr;
    delete[] m_pszService;
    m_pszService = copy;
    return true;
}
