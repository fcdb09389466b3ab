// FontDrawingCache: the caption bitmap of a control, its validity and its
// layout.
#include "basekit/gui/windows/fontdrawingcache.h"

#include <vector>

#include "basekit/fontsystem/font.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/languagetool.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/gui/windows/ellipsis.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"

namespace {

// Keeps a caption as a finished bitmap. Draw asks IsValid whether the bitmap still matches, lets
// Layout rebuild it if not, and then blits it. m_cached holds the text as handed in and
// m_displayed the text after shortening; comparing against the former lets a shortened caption
// stay valid. Font, overflow rule, ellipsis part and text flags are not compared, so a change in
// those alone does not cause a new layout. Each object owns its bitmap and gives it back through
// BitmapManager.
ZR_MODULE_LOG(Logger, "gui.control.controlbase")

long LengthOf(const int* text) {
    long n = 0;
    while (text[n]) ++n;
    return n;
}

bool TranslatorShowsDialog() {
    return glb && glb->languageTool && glb->languageTool->IsDialogShow();
}

// Stores text (zero-terminated) into buffer.
void Store(SmartBuffer<int, 256>& buffer, const int* text, long n) {
    int* to = buffer.GetBuffer(n + 1);
    for (long i = 0; i < n; ++i) to[i] = text[i];
    to[n] = 0;
}

} // namespace

FontDrawingCache::FontDrawingCache() = default;

// m_bitmap keeps its null initial value, so two caches never own the same bitmap.
FontDrawingCache::FontDrawingCache(const FontDrawingCache& other) { CopyText(other); }

FontDrawingCache& FontDrawingCache::operator=(const FontDrawingCache& other) {
    // Assigning a cache to itself would otherwise throw away a bitmap that still matches.
    if (this != &other) {
        CopyText(other);
        BitmapManager::Instance().Destroy(m_bitmap);
    }
    return *this;
}

FontDrawingCache::~FontDrawingCache() {
    if (m_bitmap) BitmapManager::Instance().Destroy(m_bitmap);
}

void FontDrawingCache::CopyText(const FontDrawingCache& other) {
    m_displayed = other.m_displayed;
    m_cached = other.m_cached;
    m_colour = other.m_colour;
}

bool FontDrawingCache::IsValid(const Style& style, const int* text, long width, long height) {
    const int* cached = m_cached.GetBuffer(1);
    long i = 0;
    for (; text[i] && text[i] == cached[i]; ++i) {
    }
    // The loop stops at the first difference or at the end of text, so this also catches a text
    // that is only a beginning of the cached one: "ab" against "abc" stops at index 2 and compares
    // 0 with 'c'.
    if (text[i] != cached[i]) return false;
    if (style.colour != m_colour) return false;
    // Without a bitmap (none made yet, or making it failed) the text is laid
    // out again.
    if (!m_bitmap || m_bitmap->GetWidth() != width || m_bitmap->GetHeight() != height) return false;
    // While the translator's dialog is showing, no bitmap counts as valid and each draw lays the
    // text out again.
    return !TranslatorShowsDialog();
}

bool FontDrawingCache::Layout(const Style& style, const int* text, long width, long height, long flags) {
    const long n = LengthOf(text);
    // Stored before any shortening, since IsValid compares it with the caller's full text.
    Store(m_cached, text, n);
    m_colour = style.colour;
    std::vector<int> shown(text, text + n);
    if (!style.font) {
        // Controls take the default font at creation; without one there is
        // nothing to lay the text out with.
        if (!m_missingFontLogged) Logger().Error("FontDrawingCache::Draw: The control has no font!");
        m_missingFontLogged = true;
        // Without a font the full text still becomes the displayed text, but the false result
        // keeps Draw from blitting.
        Store(m_displayed, shown.data(), static_cast<long>(shown.size()));
        BitmapManager::Instance().Destroy(m_bitmap);
        return false;
    }
    if (style.overflow == 1) ShortenWithEllipsis(*style.font, shown, width, style.ellipsisStart, style.ellipsisLength);
    // Shortening may have emptied the text; Store then writes just the terminator.
    Store(m_displayed, shown.data(), static_cast<long>(shown.size()));
    BitmapManager::Instance().Destroy(m_bitmap);
    m_bitmap = BitmapManager::Instance().Create(static_cast<int>(width), static_cast<int>(height));
    if (!m_bitmap) {
        Logger().Error("FontDrawingCache::Draw: Failed to create bitmap!");
        return false;
    }
    m_bitmap->Clear();
    // Text takes the colour through a pointer, so it gets a local copy instead of the const style.
    TRGBA colour = style.colour;
    style.font->Text(m_bitmap, m_displayed.GetBuffer(1), 0, 0, static_cast<short>(m_bitmap->GetWidth()),
                     static_cast<short>(m_bitmap->GetHeight()), &colour, nullptr, flags);
    return true;
}

void FontDrawingCache::Draw(const Style& style, const int* text, long x, long y, long width, long height,
                            long flags) {
    static const int kEmpty[1] = {0};
    if (!text) text = kEmpty;
    // An empty caption draws nothing, and needs no bitmap.
    if (!text[0]) return;
    if (!IsValid(style, text, width, height) && !Layout(style, text, width, height, flags)) return;
    // Reached on every draw of a non-empty caption that has a bitmap, also when the layout is
    // reused, so the language tool is given the current position each time.
    if (glb && glb->languageTool) glb->languageTool->CheckTextFieldIntersect(x, y, width, height);
    // Blitted at a fixed 255; Style carries no opacity of the control.
    Render::Instance().Blit(m_bitmap, static_cast<int>(x), static_cast<int>(y), 255);
}
