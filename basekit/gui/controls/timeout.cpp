// CTimeout: creation, values and drawing of the time-out graphic.
#include "basekit/gui/controls/timeout.h"

#include <algorithm>
#include <climits>
#include <new>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/gui/windows/winctrl.h"
#include "basekit/render/bitmapmanager.h"
#include "basekit/render/render.h"

namespace {

ZR_MODULE_LOG(Logger, "gui.control.timeout")

// The error numbers logged when the picture cannot be made.
constexpr long kErrorNotEnoughMemory = 8;
constexpr long kErrorInvalidParameter = 87;

constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Adds a full 4 even to a multiple of 4: 41 gives 41 - 1 + 4 = 44, and so does 40.
long RoundUpToFour(long n) { return n - n % 4 + 4; }

// The second lowest byte of the pixel: 0xFF for the white ground, 0 for the black of the pie. This
// one channel is enough to tell the two apart.
uint8_t Green(uint32_t pixel) { return static_cast<uint8_t>(pixel >> 8); }

} // namespace

CTimeout::CTimeout() = default;

CTimeout::~CTimeout() { Destroy(); }

long CTimeout::Create(long id, long x, long y, long width, long height, long centreX, long centreY, long radius,
                      long flags) {
    // Rounded before the base class sees the size, so the control, its mouse area, the pie picture
    // and the result all agree.
    width = RoundUpToFour(width);
    height = RoundUpToFour(height);
    if (!CControlBase::Create(id, x, y, width, height, flags)) return 0;
    m_pie = TimeoutPie{centreX, centreY, radius};
    SetBitmapCoords(0, 0);
    m_mouseArea = CRect(x, y, x + width, y + height);
    m_pressState = 0;
    m_font = glb && glb->winCtrl ? glb->winCtrl->GetDefaultFont() : nullptr;

    // Drops the pictures of an earlier Create before new ones are made.
    Destroy();
    m_bitsPerPixel = 32;
    // Keeps width * height * 4 within an int. The test for height below 1 comes first, so the
    // division can't be by zero.
    if (width < 1 || height < 1 || width > INT_MAX / 4 / height) {
        return Logger().Error("Couldn't create dib section: %ld!", kErrorInvalidParameter);
    }
    try {
        m_dib.assign(static_cast<size_t>(width) * static_cast<size_t>(height), kWhite);
    } catch (const std::bad_alloc&) {
        return Logger().Error("Couldn't create dib section: %ld!", kErrorNotEnoughMemory);
    }
    m_dibWidth = width;
    m_dibHeight = height;
    m_result = BitmapManager::Instance().Create(static_cast<int>(width), static_cast<int>(height));
    if (!m_result) {
        // Empties the pie picture too, so that SetValue takes its path without pictures and only
        // stores the value.
        Destroy();
        return Logger().Error("Couldn't create dib section: %ld!", kErrorNotEnoughMemory);
    }
    return 1;
}

long CTimeout::Destroy() {
    if (m_result) BitmapManager::Instance().Destroy(m_result);
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<uint32_t>().swap(m_dib);
    m_dibWidth = m_dibHeight = 0;
    m_backgroundCopied = false;
    return 1;
}

// Neither redraws nor limits the current value; the new limits take effect at the next SetValue.
long CTimeout::SetRange(long minimum, long maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
    return 1;
}

long CTimeout::GetRange(long& minimum, long& maximum) {
    minimum = m_minimum;
    maximum = m_maximum;
    return 1;
}

// A value within the same whole percentage is dropped, not stored, so small steps add up against
// the last accepted value. With a maximum of 1000 and a value of 509, setting 505 changes nothing
// (both 50 percent) and GetValue still gives 509; setting 499 (49 percent) is stored and drawn.
long CTimeout::SetValue(long value) {
    value = std::max(std::min(value, m_maximum), m_minimum);
    if (value == m_value) return 1;
    // Only a change of the whole percentage of the maximum redraws.
    if (m_maximum != 0 && m_value * 100 / m_maximum == value * 100 / m_maximum) return 1;
    if (!m_result || m_dib.empty()) {
        m_value = value;
        return 1;
    }
    // The pie only grows while the value falls; otherwise start again from
    // the background.
    if (m_value == 0 || value > m_value || !m_backgroundCopied) {
        if (const BitmapClip* background = m_stateBitmap[STATE_RELEASED_INDEX]) {
            // Copies only the area both pictures have, as the background may be smaller or larger
            // than the control.
            Render::Instance().Copy(background, m_result, 0, 0, 0, 0,
                                    std::min(background->GetWidth(), static_cast<int>(m_dibWidth)),
                                    std::min(background->GetHeight(), static_cast<int>(m_dibHeight)));
        } else {
            m_result->Clear();  // no background: the pie alone
        }
        // The pie picture is reset together with the result, so no black from a larger pie
        // survives.
        std::fill(m_dib.begin(), m_dib.end(), kWhite);
        m_backgroundCopied = true;
    }
    m_value = value;
    // An empty range is skipped, because the pie's angle is divided by maximum - minimum.
    if (m_maximum != m_minimum) DrawTimeoutPie(m_dib, m_dibWidth, m_dibHeight, m_pie, m_value, m_minimum, m_maximum);

    // The top left pixel stands for the ground outside the pie. Pixels that differ from it in
    // green are set to black in the result; the others are left alone, so the background shows
    // through there. Both pictures have the same width and height, so one index serves both.
    const uint8_t outside = Green(m_dib[0]);
    Rgba* pixels = m_result->GetImage();
    const Rgba black(0, 0, 0, 255);
    for (size_t i = 0; i < m_dib.size(); ++i) {
        if (Green(m_dib[i]) != outside) pixels[i] = black;
    }
    Invalidate();
    return 1;
}

// The graphic takes no input; it changes only through SetValue.
MSG_HANDLER_RESPONSE CTimeout::GuiMsgHandler(long, long, long, long, void*) { return MSG_NOT_HANDLED; }

void CTimeout::Draw(long x, long y) {
    CControlBase::Draw(x, y);
    if (m_state != XGUI_HIDDEN) DrawBitmap(m_result, x, y);
}
