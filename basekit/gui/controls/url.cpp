/*
 * Turns a completed click or key press on a button into opening its link. The base button handles
 * each message first, and the change of m_state across that call tells whether a press was
 * released over the link. OpenLink then lets ChooseLinkTarget pick the mail program, the browser
 * or the companion window.
 */
#include "basekit/gui/controls/url.h"

#include "basekit/foundation/process/sysservices.h"
#include "basekit/gui/controls/urllink.h"
#include "basekit/render/bitmap.h"

long CURL::Create(long id, const char* text, const char* url, long x, long y, long width, long height,
                  SpecialKey hotkey, long flags) {
    if (!url) {
        m_log.Error("CURL::Create: Missing URL.");
        return 0;
    }
    m_url = url;
    return CButton::Create(id, text, x, y, width, height, hotkey, flags);
}

long CURL::SetURL(const char* url) {
    if (!url) return 0;
    m_url = url;
    return 1;
}

long CURL::SetHeader(const char* header) {
    if (!header) return 0;
    m_header = header;
    return 1;
}

bool CURL::HitsLink(long x, long y) const {
    if (!m_mouseArea.IsPntInRect(x, y)) return false;
    if (!(m_flags & CNTRL_HASBITMAP) || (m_flags & CNTRL_BTNTRANSCLICK)) return true;
    const BitmapClip* normal = m_stateBitmap[STATE_RELEASED_INDEX];
    if (!normal) return false;
    // The bitmap may be offset within the button, so the point is converted to bitmap pixels and
    // checked against the bitmap's size before the pixel is read.
    const long px = x - m_x - m_bitmapX;
    const long py = y - m_y - m_bitmapY;
    if (px < 0 || py < 0 || px >= normal->GetWidth() || py >= normal->GetHeight()) return false;
    Rgba colour(0, 0, 0, 0);
    return normal->GetPixel(static_cast<int>(px), static_cast<int>(py), colour) && colour.alpha != 0;
}

MSG_HANDLER_RESPONSE CURL::GuiMsgHandler(long msg, long a, long b, long c, void* data) {
    // The hit and the old state are taken first, because the base handler may change the state
    // they are compared with.
    const bool hit = msg == GUIMSG_MOUSE && HitsLink(a, b);
    const long before = m_state;
    const MSG_HANDLER_RESPONSE result = CButton::GuiMsgHandler(msg, a, b, c, data);
    if (result != MSG_HANDLED || before != XGUI_PRESSED) return result;
    // A key release ends in XGUI_RELEASED, but a mouse release over the button ends in
    // XGUI_HIGHLIGHT, as the pointer is still there.
    const bool keyRelease = msg == GUIMSG_KEY && m_state == XGUI_RELEASED;
    const bool mouseRelease = msg == GUIMSG_MOUSE && hit && m_state == XGUI_HIGHLIGHT;
    if (keyRelease || mouseRelease) OpenLink();
    return result;
}

void CURL::OpenLink() {
    const LinkTarget link = ChooseLinkTarget(m_url, m_useWicket);
    switch (link.opener) {
    case LinkOpener::Mail: {
        unsigned long process = 0;
        xExecuteFile(link.target.c_str(), nullptr, process);
        break;
    }
    case LinkOpener::Browser:
        xShowURL(link.target);
        break;
    case LinkOpener::Wicket: {
        unsigned long process = 0;
        xStartWicket(link.target, false, "browser.ini", m_header, process, "", "", 0xFFFFFFFFul, "", "", "", "", "");
        break;
    }
    }
}
