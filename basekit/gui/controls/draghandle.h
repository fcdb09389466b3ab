#pragma once
// DragHandle: an invisible control marking an area of a window from which
// the user drags the whole window. It answers hit tests with the drag-handle
// result, takes no message and draws nothing.
#include "basekit/gui/windows/controlbase.h"
#include "basekit/export.h"

class BASEKIT_API DragHandle : public CControlBase {
public:
    DragHandle();
    ~DragHandle() override;

    MSG_HANDLER_RESPONSE GuiMsgHandler(long msg, long a, long b, long c, void* data) override;
    void Draw(long x, long y) override;
    HitTestResponse HitTest(long x, long y) override;

    using CControlBase::Create;
    long Create(long x, long y, long width, long height);
};
