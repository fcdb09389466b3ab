#pragma once
// CURL: a push button that opens its link when released over it: an e-mail
// address in the mail program, a web address in the default browser or in
// the companion web window.
#include <string>

#include "basekit/foundation/logging/log.h"
#include "basekit/gui/controls/button.h"
#include "basekit/export.h"

class BASEKIT_API CURL : public CButton {
public:
    CURL() = default;
    ~CURL() override = default;

    MSG_HANDLER_RESPONSE GuiMsgHandler(long msg, long a, long b, long c, void* data) override;

    using CButton::Create;
    // 0 without a URL (logged); otherwise the button's result.
    long Create(long id, const char* text, const char* url, long x, long y, long width, long height,
                SpecialKey hotkey, long flags);
    // 0 for null, nothing changed; else 1.
    long SetURL(const char* url);
    long SetHeader(const char* header);
    void SetHeader(std::string header) { m_header = std::move(header); }
    void SetWicket(bool on) { m_useWicket = on; }
    const std::string& GetURL() const { return m_url; }

protected:
    // Hands the link to the program that opens it.
    virtual void OpenLink();

private:
    // In the mouse area and, for a bitmap button that does not click
    // through, over a pixel of its normal bitmap that is not transparent.
    bool HitsLink(long x, long y) const;

    std::string m_url;
    std::string m_header;
    bool m_useWicket = false;
    zr::log::Log m_log{"gui.control.url"};
};
