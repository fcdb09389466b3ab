#pragma once
// CDragbutton: a button that stays pressed while the left button is held,
// even off its area, so that it can be dragged (the thumb of the sliders).
// Its pressable area follows the opaque pixels of its released bitmap. It
// sends 1 on every mouse message while held inside and 2 for a release
// inside; a release outside is no click.
#include "basekit/gui/controls/button.h"
#include "basekit/export.h"

class BASEKIT_API CDragbutton : public CButton {
public:
    CDragbutton();
    ~CDragbutton() override;

    MSG_HANDLER_RESPONSE GuiMsgHandler(long msg, long a, long b, long c, void* data) override;
    // A thumb is worked by its slider, never by the keys.
    bool AcceptsFocus() override { return false; }

    using CButton::Create;
    long Create(long id, const char* text, long x, long y, long width, long height, SpecialKey hotKey,
                long flags) override;

private:
    bool Hits(long a, long b) const;
};
