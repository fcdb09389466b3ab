#pragma once
// The GUI window controller, owned by the process globals. Only what the
// foundation needs of it is declared so far.
class CWinCtrl {
public:
    CWinCtrl() = default;
    virtual ~CWinCtrl() = default;
    CWinCtrl(const CWinCtrl&) = delete;
    CWinCtrl& operator=(const CWinCtrl&) = delete;

    // Once per frame: processes the queued GUI messages. The frame ignores
    // the result.
    virtual long GuiMsgHandler() { return 0; }
};
