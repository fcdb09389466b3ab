#pragma once
// CKeyStealer: a control that takes every keyboard event of its window
// while it is neither disabled nor hidden; it draws nothing and is never hit.
#include "basekit/gui/windows/controlbase.h"
#include "basekit/export.h"

class BASEKIT_API CKeyStealer : public CControlBase {
public:
    CKeyStealer() = default;
    ~CKeyStealer() override;
    MSG_HANDLER_RESPONSE GuiMsgHandler(long msg, long a, long b, long c, void* data) override;
};
