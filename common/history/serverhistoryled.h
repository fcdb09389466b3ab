#pragma once
// The server side of a table's history board: adds each result, sends the
// whole history to the clients as one "WinHistoryArray" item (newest
// first) and keeps it with the table's reconnect data.
#include "common/export.h"
#include "common/history/historyled.h"

class CCommNode;
class CServerTableBase;

class COMMON_API CServerHistoryLed : public CHistoryLed {
public:
    CServerHistoryLed() = default;
    // Copies have a history of their own.
    CServerHistoryLed(const CServerHistoryLed& other);
    CServerHistoryLed& operator=(const CServerHistoryLed& other);
    ~CServerHistoryLed() override = default;

    // Puts the symbol first and adds the history to the node's message,
    // which the caller starts and sends. A symbol out of range changes and
    // sends nothing and gives 1.
    int AddSymbolToHistory(unsigned long symbol, CCommNode* node);
    // Adds "WinHistoryArray" (every place, newest first) to the node's message.
    int SendHistory(CCommNode* node);
    // Appends every place, newest first, to the table's var store.
    int StoreHistory(CServerTableBase* table);
    // Reads the places back in the same order into the history, which has
    // the length it had when it was stored; a symbol out of range becomes
    // the last symbol.
    int RestoreHistory(CServerTableBase* table);

private:
    void CopyFrom(const CServerHistoryLed& other);
};
