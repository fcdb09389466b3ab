#pragma once
// CStatic: a caption, with CNTRL_HASBITMAP over its state bitmap, that can
// carry a tooltip shown while the pointer rests on it. Without a tooltip it
// takes no mouse message and sends no notice.
#include <memory>
#include <string>

#include "basekit/gui/windows/controlbase.h"
#include "basekit/gui/windows/fontdrawingcache.h"
#include "basekit/export.h"

class BASEKIT_API CStatic : public CControlBase {
public:
    // Every static text has this id.
    static constexpr long kId = 1004;

    CStatic();
    // Copies take every field but the tooltip.
    CStatic(const CStatic& other);
    CStatic& operator=(const CStatic&) = delete;
    ~CStatic() override;

    CControlBase* Clone() override;
    CTooltip* GetTooltip() override;
    long SetDefault() override;
    MSG_HANDLER_RESPONSE GuiMsgHandler(long msg, long a, long b, long c, void* data) override;
    void Draw(long x, long y) override;
    // The width of what GetText returns, in the control's font.
    long GetTextWidth() override;

    using CControlBase::Create;
    long Create(const char* text, long x, long y, long width, long height, unsigned long flags);

    // The tooltip, made on first use; x, y is its offset from the text.
    long SetTooltip(long id, const char* text, long x, long y, long w, long h, long flags);
    void SetTooltipText(const char* text);
    void SetTooltipPosition(long x, long y);
    void ShowTooltip(std::string text, long timeout);
    void HideTooltip();
    void EnableToolTip(bool on);

private:
    std::unique_ptr<CTooltip> m_tooltip;
    FontDrawingCache m_cache;
};
