#pragma once
// The client's player-history dialog: the library "roundbook", loaded on
// first use, with its three entry points.
#include "basekit/foundation/process/dynamiclibrary.h"
#include "basekit/foundation/process/globals.h"
#include "common/export.h"

class CCommNode;

extern "C" {
typedef long (*RoundbookInitFunc)(CCommNode* node, long playerId, const CGameLink* link);
typedef long (*RoundbookHandlerFunc)();
typedef long (*RoundbookExitFunc)();
}

class COMMON_API CPlayerHistoryDll : private CDynamicLibrary {
public:
    CPlayerHistoryDll() = default;
    ~CPlayerHistoryDll() override { Exit(); }

    // Loads the library when needed and runs its Init; 0 when the library
    // or its Init is missing.
    virtual long Init(CCommNode* node, long playerId, const CGameLink& link);
    // The library's Handler; 0 (the dialog is done) when it is missing.
    virtual long Handler();
    // Runs the library's Exit and closes the library; Exit's result, or 0.
    virtual long Exit();
    long LoadDll();

private:
    RoundbookInitFunc init_ = nullptr;
    RoundbookHandlerFunc handler_ = nullptr;
    RoundbookExitFunc exit_ = nullptr;
};
