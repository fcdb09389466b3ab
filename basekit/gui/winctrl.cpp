/*
 * Fills the fields that the getters of the default look read back. Only the pointers are kept:
 * nothing is copied, checked or freed here, so the font and clips must live as long as they are
 * used. A later call replaces the earlier value, also with null.
 */
#include "basekit/gui/winctrl.h"

namespace {

// Taking the target as a reference to an array of four makes a target of another length fail to
// compile.
long Store(const BitmapClip* (&target)[4], const BitmapClip* a, const BitmapClip* b, const BitmapClip* c,
           const BitmapClip* d) {
    target[0] = a;
    target[1] = b;
    target[2] = c;
    target[3] = d;
    return 1;
}

} // namespace

long CWinCtrl::SetDefaultFont(CFont* font) {
    m_defaultFont = font;
    return 1;
}

long CWinCtrl::SetDefaultCaret(const BitmapClip* caret) {
    m_defaultCaret = caret;
    return 1;
}

long CWinCtrl::SetDefaultCheck(const BitmapClip* check) {
    m_defaultCheck = check;
    return 1;
}

long CWinCtrl::SetDefaultClose(const BitmapClip* a, const BitmapClip* b, const BitmapClip* c, const BitmapClip* d) {
    return Store(m_defaultClose, a, b, c, d);
}

long CWinCtrl::SetDefaultDrop(const BitmapClip* a, const BitmapClip* b, const BitmapClip* c, const BitmapClip* d) {
    return Store(m_defaultDrop, a, b, c, d);
}

long CWinCtrl::SetDefaultArrowUp(const BitmapClip* a, const BitmapClip* b, const BitmapClip* c,
                                 const BitmapClip* d) {
    return Store(m_defaultArrowUp, a, b, c, d);
}

long CWinCtrl::SetDefaultArrowDown(const BitmapClip* a, const BitmapClip* b, const BitmapClip* c,
                                   const BitmapClip* d) {
    return Store(m_defaultArrowDown, a, b, c, d);
}
