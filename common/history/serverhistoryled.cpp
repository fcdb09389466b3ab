/*
 * Copies a table's result history, puts it into an outgoing message and moves it to and from the
 * table's stored values. The base class holds the places and the symbol count; the methods here
 * reach them through its accessors. Storing writes bare symbols without a length, so restoring
 * needs a history already created with the right size.
 */
#include "common/history/serverhistoryled.h"

#include <algorithm>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/logging/log.h"
#include "common/server/servertablebase.h"
#include "wirekit/comm/commnode.h"

namespace {

ZR_MODULE_LOG(Logger, "game.general.serverhistoryled")

}  // namespace

CServerHistoryLed::CServerHistoryLed(const CServerHistoryLed& other) : CHistoryLed() { CopyFrom(other); }

CServerHistoryLed& CServerHistoryLed::operator=(const CServerHistoryLed& other) {
    // CopyFrom destroys this object's history before it reads the other, so copying onto itself
    // would lose everything.
    if (this != &other) CopyFrom(other);
    return *this;
}

void CServerHistoryLed::CopyFrom(const CServerHistoryLed& other) {
    Destroy();
    // A source without a history leaves this object without one as well, and so does a failed
    // Create.
    if (!other.GetHistory()) return;
    if (!Create(other.GetLength(), other.GetNumSymbols())) {
        Logger().Error("CServerHistoryLed: no memory for a copy of %lu places", other.GetLength());
        return;
    }
    std::copy(other.GetHistory(), other.GetHistory() + other.GetLength(), MutableHistory());
}

int CServerHistoryLed::AddSymbolToHistory(unsigned long symbol, CCommNode* node) {
    if (!UpdateWinHistory(symbol)) return 1;
    return SendHistory(node);
}

int CServerHistoryLed::SendHistory(CCommNode* node) {
    // Gives the array item a valid address to point at when no history exists.
    static const unsigned long kNone = 0;
    const unsigned long* history = GetHistory() ? GetHistory() : &kNone;
    if (!node ||
        !node->sendNDRX.NewItem("WinHistoryArray", KULONGARRAY, static_cast<long>(GetLength()), history, KEND)) {
        return Logger().Error("CServerHistoryLed::SendHistory: Can't add symbols to packet");
    }
    return 1;
}

int CServerHistoryLed::StoreHistory(CServerTableBase* table) {
    if (!table) return Logger().Error("CServerHistoryLed::StoreHistory: No table.");
    for (unsigned long i = 0; i < GetLength(); ++i) table->SSAddLong(GetHistory()[i]);
    return 1;
}

int CServerHistoryLed::RestoreHistory(CServerTableBase* table) {
    if (!table) return Logger().Error("CServerHistoryLed::RestoreHistory: No table.");
    unsigned long* history = MutableHistory();
    for (unsigned long i = 0; i < GetLength(); ++i) {
        history[i] = table->SSGetLong();
        // The places are unsigned, so a negative number read back becomes huge and is caught here
        // too. With 8 symbols, 12 becomes 7.
        if (history[i] >= GetNumSymbols()) {
            Logger().Error("CServerHistoryLed::RestoreHistory: symbol %lu at place %lu out of range, taking %lu",
                           history[i], i, GetNumSymbols() - 1);
            history[i] = GetNumSymbols() - 1;
        }
    }
    return 1;
}
