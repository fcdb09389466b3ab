/*
 * Turns a history request into an answer packet on the node handed to Init. HandleCmd picks the
 * path by command name: a session list goes out empty, while one session's data is fetched from
 * the database, packed into a byte block, compressed, uuencoded and sent as text. Other commands
 * are at most checked for their parameters. Both answers build on the node's one outgoing message:
 * OpenAnswer starts it, then the sender adds its own chunk, closes both levels and sends. Init has
 * to come first, since both pointers start null.
 */
#include "common/history/playerhistoryserver.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "basekit/foundation/codecs/lzss.h"
#include "basekit/foundation/codecs/uucode.h"
#include "basekit/foundation/containers/memory.h"
#include "common/history/playerhistorylog.h"
#include "common/table/tableprotocol.h"
#include "db/dbconn.h"
#include "wirekit/comm/commnode.h"

namespace {

// Uuencoding turns 3 bytes into 4 characters, so a full line of 45 bytes carries 60.
constexpr unsigned long kUuLineBytes = 45;
constexpr unsigned long kUuLineChars = 62;  // count, 60 characters, line feed

// The command name, compared without regard to ASCII case.
bool Is(const char* value, const char* command) {
    if (!value) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (; *value && *command; ++value, ++command) {
        if (lower(*value) != lower(*command)) return false;
    }
    // Both strings must end together, or a prefix would match: "GetSession" runs out with the last
    // s of "GetSessions" left over and gives false.
    return *value == *command;
}

void PutLong(std::string& out, long value) {
    // Low byte first, and four bytes whatever the width of long: 258 becomes 02 01 00 00.
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

} // namespace

long CPlayerHistoryServer::Init(CDBConn* db, CCommNode* node) {
    db_ = db;
    node_ = node;
    return 1;
}

bool CPlayerHistoryServer::OpenAnswer(long custId) {
    // The chunk stays open, so a sender calls ExitChunk twice, for its own chunk and for this one.
    // The customer id is value 2, the place where PacketLog::Filter looks for the player of a
    // private item. Callers check node_ before coming here.
    return node_->SendInit() && node_->sendNDRX.NewChunk(KSTRING, protocol::kPrivatePlayerData, KSTRING,
                                                         "PlayerHistory", KLONG, custId, KLONG, 0L, KEND);
}

long CPlayerHistoryServer::HandleCmd(CNDRX* request, long custId) {
    if (!request) return 0;
    const char* command = request->GetString(0);
    // With -1 the customer is taken from value 1 of the request; otherwise the argument stands and
    // value 1 is not read.
    if (custId == -1 && !request->GetLong(1, &custId)) {
        return PlayerHistoryLog().Error("CPlayerHistoryServer::HandleCmd: Failed to get the customer id.");
    }
    if (Is(command, "GetSessions")) {
        long n = 0;
        if (!request->GetLong(3, &n)) {
            return PlayerHistoryLog().Error("CPlayerHistoryServer::HandleCmd: Failed to get GetSessions parameters.");
        }
        return SendSessions(custId);
    }
    if (Is(command, "GetPlrSessionData")) {
        unsigned long sessionId = 0;
        if (!request->GetULong(2, &sessionId)) {
            return PlayerHistoryLog().Error(
                "CPlayerHistoryServer::HandleCmd: Failed to get GetPlrSessionData parameters (PlayerSessionId).");
        }
        // Session id 0 selects the form that names an event instead. Its three values must be
        // present, but no answer is sent.
        if (sessionId == 0) {
            long eventLong = 0;
            unsigned long eventId = 0;
            if (!request->GetString(3) || !request->GetLong(4, &eventLong) || !request->GetULong(5, &eventId)) {
                return PlayerHistoryLog().Error(
                    "CPlayerHistoryServer::HandleCmd: Failed to get GetPlrSessionData parameters(eventId).");
            }
            return 1;
        }
        return FetchSendSessionData(custId, sessionId);
    }
    long n = 0;
    if (Is(command, "GetPlrSessionGames")) {
        if (!request->GetLong(2, &n)) {
            return PlayerHistoryLog().Error(
                "CPlayerHistoryServer::HandleCmd: Failed to get GetPlrSessionGames parameters.");
        }
        return 1;
    }
    if (Is(command, "GetGamingTransactionsTotal")) {
        if (!request->GetLong(2, &n)) {
            return PlayerHistoryLog().Error(
                "CPlayerHistoryServer::HandleCmd: Failed to get GetGamingTransactionsTotal parameters.");
        }
        return 1;
    }
    return 1;  // "GetInstantGameReplay" and anything else: nothing to answer
}

long CPlayerHistoryServer::SendSessions(long custId) {
    if (!node_) return PlayerHistoryLog().Error("CPlayerHistoryServer::SendResult: No commnode!");
    if (!OpenAnswer(custId) ||
        !node_->sendNDRX.NewChunk(KSTRING, "PhSessionList", KULONG, 0ul, KLONG, 0L, KEND) ||
        !node_->sendNDRX.ExitChunk() || !node_->sendNDRX.ExitChunk()) {
        return 0;
    }
    return node_->SendNDRXPacket(false) == 1 ? 1 : 0;
}

long CPlayerHistoryServer::FetchSendSessionData(long custId, unsigned long sessionId) {
    std::vector<TPlayerHistoryEntry*> entries;
    long result = 0;
    const long called = db_ ? db_->PlayerHistoryGetPlayerSessionData(sessionId, entries, result) : 0;
    // Declared after entries, so it is destroyed first and deletes the fetched entries on every
    // way out, error returns included.
    struct Owner {
        std::vector<TPlayerHistoryEntry*>& list;
        ~Owner() {
            for (TPlayerHistoryEntry* e : list) delete e;
        }
    } owner{entries};
    // Without a database called stays 0, so that case ends here too.
    if (!called || result < 0) {
        if (std::unique_ptr<c2dbError> error{db_ ? db_->GetLastDBError() : nullptr}) {
            return PlayerHistoryLog().Error("CPlayerHistoryServer::Fetch: Db error:%s", error->text.c_str());
        }
        return PlayerHistoryLog().Error("CPlayerHistoryServer::FetchSendSessionData: Db call returned false");
    }
    if (!node_) return PlayerHistoryLog().Error("CPlayerHistoryServer::SendResult: No commnode!");
    if (!OpenAnswer(custId)) return 0;
    CNDRX& out = node_->sendNDRX;
    if (entries.empty()) {
        if (!out.NewChunk(KSTRING, "PhSessionData", KULONG, 0ul, KLONG, 0L, KEND)) return 0;
    } else {
        std::string block;
        const TPlayerHistoryEntry* last = entries.back();
        block.append(last->text, strnlen(last->text, 50));
        block += '\0';
        for (const TPlayerHistoryEntry* e : entries) {
            // Nine numbers per entry, values[8] ahead of values[7], then time and detail, each
            // closed by a zero byte even when detail is null. An entry with a 5-character time and
            // no detail takes 36 + 6 + 1 = 43 bytes.
            for (int i = 0; i < 7; ++i) PutLong(block, e->values[i]);
            PutLong(block, e->values[8]);
            PutLong(block, e->values[7]);
            block.append(e->time, strnlen(e->time, sizeof e->time));
            block += '\0';
            if (e->detail) block += e->detail;
            block += '\0';
        }
        LZSS coder;
        unsigned long size = static_cast<unsigned long>(block.size());
        // After this call size is used as the packed length, no longer as that of block.
        unsigned char* packed = coder.CompressBuffer(reinterpret_cast<const unsigned char*>(block.data()), size);
        if (!packed) return PlayerHistoryLog().Error("CPlayerHistoryServer::SendResult: Out of memory allocating pBuffer!");
        // 62 characters for every started line of 45 bytes, and the terminator.
        const unsigned long lines = (size + kUuLineBytes - 1) / kUuLineBytes;
        // 100 packed bytes start 3 lines, which gives 3 * 62 + 1 = 187 characters.
        std::vector<char> text(lines * kUuLineChars + 1, '\0');
        const unsigned long length = UUEncode(reinterpret_cast<const char*>(packed), text.data(), size);
        xFreeMem(packed);
        text[length] = '\0';
        // The announced length counts the terminator. The empty answer above announces 0 and has
        // no "Data" item.
        if (!out.NewChunk(KSTRING, "PhSessionData", KULONG, length + 1, KLONG, result, KEND) ||
            !ndrx::NewItem(out, "Data", text.data())) {
            return 0;
        }
    }
    if (!out.ExitChunk() || !out.ExitChunk()) return 0;
    return node_->SendNDRXPacket(false) == 1 ? 1 : 0;
}
