/*
 * Loads a library on first use and forwards three calls to the functions found in it.
 */
#include "common/history/playerhistorydll.h"

#include "common/history/playerhistorylog.h"

long CPlayerHistoryDll::LoadDll() {
    if (Loaded() && init_) return 1;
    if (Load("roundbook", kInheritGlobals)) {
        init_ = reinterpret_cast<RoundbookInitFunc>(GetSymbol("Init"));
        handler_ = reinterpret_cast<RoundbookHandlerFunc>(GetSymbol("Handler"));
        exit_ = reinterpret_cast<RoundbookExitFunc>(GetSymbol("Exit"));
        // All three functions must be found; otherwise the pointers are cleared and the library is
        // closed, so a later Init tries again.
        if (init_ && handler_ && exit_) return 1;
    }
    init_ = nullptr;
    handler_ = nullptr;
    exit_ = nullptr;
    Close();
    PlayerHistoryLog().Info("CPlayerHistoryDll::LoadDll: Failed to load playerhistory dll!");
    return 0;
}

long CPlayerHistoryDll::Init(CCommNode* node, long playerId, const CGameLink& link) {
    if (!LoadDll() || !init_) return 0;
    return init_(node, playerId, &link);
}

long CPlayerHistoryDll::Handler() { return handler_ ? handler_() : 0; }

long CPlayerHistoryDll::Exit() {
    const long result = exit_ ? exit_() : 0;
    // Cleared before Close, since the pointers lead into the library; Handler then returns 0.
    init_ = nullptr;
    handler_ = nullptr;
    exit_ = nullptr;
    Close();
    return result;
}
