#pragma once
// The data of one application-server exchange. Each text or block is either
// owned by the object (released with delete[], so owned blocks handed in
// must come from new[]) or only referenced; the object records which.
#include <cstdint>

#include "basekit/foundation/threads/tick.h"
#include "wirekit/export.h"

// The optional binary part of an exchange.
class WIREKIT_API CAppServerCommRawData {
public:
    CAppServerCommRawData() = default;
    // An owned copy of the other's part.
    CAppServerCommRawData(const CAppServerCommRawData& other);
    CAppServerCommRawData& operator=(const CAppServerCommRawData& other);
    virtual ~CAppServerCommRawData();

    void SetRaw(unsigned char* bytes, unsigned long size, bool own);
    void GetRaw(unsigned char*& bytes, unsigned long& size) const;
    bool HasRaw() const { return m_pubRaw && m_ulRawSize; }
    // Takes over a part that from owns and leaves from empty; a part that
    // from only references stays where it is.
    void Move(CAppServerCommRawData& from);

protected:
    void FreeRaw();

private:
    unsigned char* m_pubRaw = nullptr;
    uint32_t m_ulRawSize = 0;
    bool m_bOwnRaw = false;
};

// The XML text of an exchange with its HTTP character set (default
// "utf-8") and SOAP action (default empty).
class WIREKIT_API AppServerCommData : public CAppServerCommRawData {
public:
    AppServerCommData();
    // Owned copies of the other's texts and binary part.
    AppServerCommData(const AppServerCommData& other);
    AppServerCommData& operator=(const AppServerCommData& other);
    ~AppServerCommData() override;

    // Keeps the text only when it has content.
    void SetXML(const char* text, bool own);
    void SetXML(const char* text, unsigned long size, bool own);
    void SetHTTPCharSet(char* text, bool own);
    void SetHTTPCharSet(char* text, unsigned long length, bool own);
    void SetSOAPAction(char* text, bool own);
    void SetSOAPAction(char* text, unsigned long length, bool own);

    void GetXML(char*& text, unsigned long& size) const;
    unsigned long GetXMLSize() const { return m_XML.length; }
    void GetHTTPCharSet(char*& text, unsigned long& length) const;
    void GetSOAPAction(char*& text, unsigned long& length) const;
    bool HasXML() const;
    bool HasHTTPCharSet() const;
    bool HasSOAPAction() const;

    // The binary part and every text that from owns move here; from keeps
    // an empty XML and the default character set and SOAP action.
    void Move(AppServerCommData& from);

protected:
    void Constructor();
    void FreeXML();
    void FreeHTTPCharSet();
    void FreeSOAPAction();
    void SetDefaultHTTPCharSet();
    void SetDefaultSOAPAction();

private:
    // A text, its length and whether it is owned.
    struct Text {
        char* text = nullptr;
        uint32_t length = 0;
        bool own = false;

        bool Has() const;
        // Releases an owned text and points to the given one (not owned).
        void Reset(char* fallback, uint32_t fallbackLength);
        // An owned copy of other's text with a terminator.
        void CopyFrom(const Text& other);
        // Takes over what from owns; from points to the given one.
        void Take(Text& from, char* fallback, uint32_t fallbackLength);
    };
    // Stores a text with content (and its length); releases one handed over
    // with ownership that is not kept.
    static void SetWithContent(Text& part, char* text, bool own);

    Text m_XML;
    Text m_HTTPCharSet;
    Text m_SOAPAction;
};

// An answer waiting in a request's response queue under its service name.
class WIREKIT_API AppServerCommDataQueue : public AppServerCommData {
public:
    AppServerCommDataQueue();
    // The copy's age starts again.
    AppServerCommDataQueue(const AppServerCommDataQueue& other);
    AppServerCommDataQueue& operator=(const AppServerCommDataQueue& other);
    ~AppServerCommDataQueue() override;

    // Keeps a copy of a text with content; an empty text leaves no service.
    // Always true.
    bool SetService(const char* service);
    const char* GetService() const { return m_pszService; }
    // Milliseconds since construction.
    unsigned long Age() const { return m_created.Elapsed(); }

private:
    Tick m_created;
    char* m_pszService = nullptr;
};
