/*
 * Hides a showing tooltip and invalidates it; a hidden one stays untouched.
 */
#include "basekit/gui/tooltip.h"

void CTooltip::Stop(bool) {
    if (!m_visible) return;
    m_visible = false;
    Invalidate();
}
