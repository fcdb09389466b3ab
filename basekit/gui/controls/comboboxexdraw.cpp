// CComboboxEx: drawing the head with the selected entry, the open list in
// its frame with the slider, and the drop button.
#include <algorithm>

#include "basekit/foundation/process/globals.h"
#include "basekit/gui/controls/comboboxex.h"
#include "basekit/gui/windows/controllook.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/render/render.h"

namespace {

// The window manager's look wherever the combo box's own gives none: a
// white list in a grey frame with the row under the pointer light blue,
// black text in the default font, a dark arrow on the drop button. An open
// list is thus always seen, whatever the look defines.
const Rgba kListBackground(255, 255, 255, 255);
const Rgba kListFrame(96, 96, 96, 255);
const Rgba kListHover(204, 224, 255, 255);
const Rgba kArrow(64, 64, 64, 255);
const TRGBA kListText(0, 0, 0, 255);

// An entry without a font or a visible text colour takes the defaults.
void GiveDefaultText(CControlBase& entry) {
    if (!entry.GetFont() && glb && glb->winCtrl && glb->winCtrl->GetDefaultFont()) {
        entry.SetFont(glb->winCtrl->GetDefaultFont(), nullptr);
    }
    if (entry.GetTextColor().alpha == 0) entry.SetTextColor(kListText);
}

} // namespace

void CComboboxEx::Draw(long x, long y) {
    CControlBase::Draw(x, y);
    if (m_state == XGUI_HIDDEN) return;
    if (m_flags & CNTRL_HASBITMAP) {
        // Every state without a bitmap of its own shows the released one.
        const int index = std::max(StateBitmapIndex(m_state), 0);
        DrawBitmap(m_stateBitmap[index], x, y);
    }
    DrawHead(x, y);
    if (m_listOpen) DrawList(x, y);
    if (m_dropButton && m_dropButton->GetState() != XGUI_HIDDEN) {
        m_dropButton->Draw(x, y);
        if (!(m_dropButton->GetFlags() & CNTRL_HASBITMAP)) {
            DrawPlainArrow(static_cast<int>(m_dropButton->GetX() + x), static_cast<int>(m_dropButton->GetY() + y),
                           static_cast<int>(m_dropButton->GetWidth()), static_cast<int>(m_dropButton->GetHeight()),
                           ArrowDirection::Down, kArrow);
        }
    }
}

// The selected entry shows only its text, in the head's text area; it stays
// at the head's place.
void CComboboxEx::DrawHead(long x, long y) {
    CControlBase* entry = m_selectedControl;
    if (!entry) return;
    GiveDefaultText(*entry);
    long area[4] = {};
    entry->GetTextArea(area[0], area[1], area[2], area[3]);
    entry->SetTextArea(m_selItemArea.x, m_selItemArea.y, m_selItemArea.w, m_selItemArea.h);
    entry->SetPos(GetX() + x, GetY() + y);
    const bool hasBitmap = (entry->GetFlags() & CNTRL_HASBITMAP) != 0;
    if (hasBitmap) entry->RemoveFlag(CNTRL_HASBITMAP);
    entry->Draw(0, 0);
    if (hasBitmap) entry->SetFlag(CNTRL_HASBITMAP);
    entry->SetTextArea(area[0], area[1], area[2], area[3]);
}

void CComboboxEx::DrawList(long x, long y) {
    const long itemHeight = GetHeight();
    const long bottom = GetY() + GetHeight();
    if (m_frameBitmap) {
        Render::Instance().Blit(m_frameBitmap, static_cast<int>(GetX() + x), static_cast<int>(bottom + y), 0, 0,
                                static_cast<int>(GetWidth()), static_cast<int>(m_listHeight + 2 * m_frameHeight), 255);
    }
    const long count = GetItemCount();
    const long rows = VisibleRows();
    long first = m_firstVisible;
    // With a slider the last page is always full.
    if (m_needsSlider && count - first < rows) first = count - rows;
    if (first < 0) first = 0;
    const bool slider = m_needsSlider && m_slider;
    const long width = GetWidth() - m_frameHeight - (slider ? m_sliderWidth : m_frameHeight);
    // Fewer entries than rows (type-ahead may start the list near its end)
    // end the list at the last entry.
    const long shown = std::max(0L, std::min(rows, count - first));
    const int listX = static_cast<int>(GetX() + x);
    const int listY = static_cast<int>(bottom + y);
    const int listW = static_cast<int>(GetWidth());
    const int listH = static_cast<int>(shown * itemHeight + 2 * m_frameHeight);
    // Rows without bitmaps of their own lie on the default background.
    const bool ownRows = m_listBitmaps[0] && (m_dropListFlags & CNTRL_HASBITMAP);
    // A look that sets no text area for the rows gets the head's.
    const TextArea rowText =
        m_listItemArea.w > 0 && m_listItemArea.h > 0 ? m_listItemArea : ResolveTextArea(0, 0, -1, -1);
    Render& render = Render::Instance();
    if (!m_frameBitmap && !ownRows && shown > 0) render.FillRect(listX, listY, listW, listH, kListBackground);
    for (long row = 0; row < shown; ++row) {
        const long index = first + row;
        CControlBase* entry = m_entries[static_cast<size_t>(index)].get();
        GiveDefaultText(*entry);
        if (!ownRows && index == m_hoverIndex) {
            render.FillRect(static_cast<int>(GetX() + m_frameHeight + x),
                            static_cast<int>(bottom + m_frameHeight + row * itemHeight + y), static_cast<int>(width),
                            static_cast<int>(itemHeight), kListHover);
        }
        long px = 0;
        long py = 0;
        long area[4] = {};
        entry->GetPos(px, py);
        entry->GetTextArea(area[0], area[1], area[2], area[3]);
        entry->SetPos(0, 0);
        entry->SetSize(width, itemHeight);
        entry->SetState(index == m_hoverIndex ? XGUI_HIGHLIGHT : XGUI_RELEASED);
        entry->SetTextArea(rowText.x, rowText.y, rowText.w, rowText.h);
        entry->Draw(GetX() + m_frameHeight + x, bottom + m_frameHeight + row * itemHeight + y);
        entry->SetTextArea(area[0], area[1], area[2], area[3]);
        entry->SetPos(px, py);
    }
    if (slider) m_slider->Draw(x, y);
    if (!m_frameBitmap && shown > 0) render.FrameRect(listX, listY, listW, listH, kListFrame, 1);
}
