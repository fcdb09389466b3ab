// Player-data sub-chunks of the table's messages: opening, finding and
// leaving them, and the two private chunks the base offers the games.
#include "common/table/tablebase.h"
#include "common/table/tablelog.h"
#include "common/table/tableprotocol.h"

namespace {

long SendEnter(CCommNode* node, const char* kind, long extra, long player, const char* label) {
    if (!node || !label) return 0;
    // The order is a contract with RecvEnter: counting kind as 0, label is 1, player is 2 and
    // extra is 3. KEND closes the argument list.
    return node->sendNDRX.NewChunk(KSTRING, kind, KSTRING, label, KLONG, player, KLONG, extra, KEND);
}

long RecvEnter(CCommNode* node, const char* kind, long& extra, long& player, const char* label,
               const char* corrupt) {
    // Set before the first return, so that -1 marks a chunk that was absent or unreadable. An
    // absent chunk returns 1 like a found one, which makes extra the caller's way to tell them
    // apart.
    extra = -1;
    if (!node || !label) return 1;
    CNDRX& in = node->recvNDRX;
    if (!in.FindSubChunk(kind, label)) return 1;
    // Both numbers are read into locals first, so a chunk with only one readable number leaves
    // player unchanged and extra at -1.
    long p = 0, e = 0;
    if (!in.GetLong(2, &p) || !in.GetLong(3, &e)) return TableLog().Error("%s", corrupt);
    player = p;
    extra = e;
    // From here on the caller reads inside the chunk, until the matching RecvExit call.
    return in.EnterChunk();
}

} // namespace

long CTableBase::SendEnterPlayerData(CCommNode* node, long extra, long player, const char* label) {
    return SendEnter(node, protocol::kPlayerData, extra, player, label);
}

long CTableBase::SendEnterPrivatePlayerData(CCommNode* node, long extra, long player, const char* label) {
    return SendEnter(node, protocol::kPrivatePlayerData, extra, player, label);
}

// A null node gives 0, the same failure value SendEnter returns for it.
long CTableBase::SendExitPlayerData(CCommNode* node) { return node ? node->sendNDRX.ExitChunk() : 0; }

long CTableBase::RecvEnterPlayerData(CCommNode* node, long& extra, long& player, const char* label) {
    return RecvEnter(node, protocol::kPlayerData, extra, player, label,
                     "CTableBase::RecvEnterPlayerData: NDRX data was corrupt");
}

long CTableBase::RecvEnterPrivatePlayerData(CCommNode* node, long& extra, long& player, const char* label) {
    return RecvEnter(node, protocol::kPrivatePlayerData, extra, player, label,
                     "CTableBase::RecvEnterPrivatePlayerData: NDRX data was corrupt");
}

long CTableBase::RecvExitPlayerData(CCommNode* node) { return node ? node->recvNDRX.ExitChunk() : 0; }

long CTableBase::Server_SendEnableButton(long extra, long player, long value) {
    // The steps must run in this order, and each runs only if the one before succeeded. With a
    // null tableNode the first step yields 0, so the dereference in the second is not reached.
    return SendEnterPrivatePlayerData(tableNode, extra, player, protocol::kEnableButton) &&
                   ndrx::NewItem(tableNode->sendNDRX, protocol::kEnableButton, value) &&
                   SendExitPrivatePlayerData(tableNode)
               ? 1
               : 0;
}

long CTableBase::Server_SendAccountSum(long extra, long player, const xmoney& sum) {
    // Same sequence as in Server_SendEnableButton, with a money item whose name equals the chunk's
    // label; the client looks it up under that name.
    return SendEnterPrivatePlayerData(tableNode, extra, player, protocol::kAccountSum) &&
                   ndrx::NewItem(tableNode->sendNDRX, protocol::kAccountSum, sum) &&
                   SendExitPrivatePlayerData(tableNode)
               ? 1
               : 0;
}

// Corrupt chunk values: 1 without a value; a missing item: 0.
long CTableBase::Client_RecvEnableButton(long& extra, long& player, long& value) {
    // This 0 does not last: RecvEnter overwrites it with -1 or with the received number.
    extra = 0;
    // A corrupt chunk ends here, with value and player untouched and extra at -1.
    if (!RecvEnterPrivatePlayerData(tableNode, extra, player, protocol::kEnableButton)) return 1;
    if (!tableNode->recvNDRX.FindItem(protocol::kEnableButton) || !tableNode->recvNDRX.GetLong(0, &value)) return 0;
    RecvExitPrivatePlayerData(tableNode);
    return 1;
}

long CTableBase::Client_RecvAccountSum(long& extra, long& player, xmoney& sum) {
    extra = 0;
    if (!RecvEnterPrivatePlayerData(tableNode, extra, player, protocol::kAccountSum)) return 1;
    // The item is searched by name and its field 0 is the sum. Failure returns 0, unlike the
    // corrupt chunk above.
    if (!tableNode->recvNDRX.FindItem(protocol::kAccountSum) || !tableNode->recvNDRX.GetMoney(0, &sum)) return 0;
    RecvExitPrivatePlayerData(tableNode);
    return 1;
}
