// A standalone table's direct connections: "games.cfg", listening and
// accepting, the packet hooks with the identification and join requests of
// the raw protocol, the watchdog with its keep-alive, and the closing.
#include <cctype>
#include <cstring>
#include <new>

#include "basekit/foundation/formats/ndrx.h"
#include "common/server/servertablebase.h"
#include "common/server/servertablelog.h"
#include "common/server/tabletoken.h"
#include "common/table/tableprotocol.h"
#include "platform/clock.h"
#include "wirekit/comm/maskpasswords.h"

namespace {

// Floor for the silence limit in TickComms: a client that names 20000 ms is still given 50000, one
// that names 120000 gets 120000.
constexpr uint32_t kMinSilenceMs = 50000;
// A connection that has not proved who it is by then is closed, whatever it
// sends, and only so many may wait for that at once: strangers cannot keep
// a table's connections.
constexpr uint32_t kIdentifyMs = 30000;
constexpr size_t kMaxUnidentified = 16;
constexpr uint32_t kPingIntervalMs = 10000;
constexpr uint32_t kFlushMs = 5000;
// Sent with its closing zero, five bytes in all, but recognised by the first four, so a ping
// counts with or without the zero.
constexpr char kPing[] = "Ping";
constexpr char kClientId[] = "ClientID";
constexpr char kRequestInvite[] = "RequestInvite";

// The text of a payload: it ends at its first zero byte.
std::string PayloadText(const char* data, unsigned long size) { return std::string(data, strnlen(data, size)); }

TableClientConnection* Client(void* context) { return static_cast<TableClientConnection*>(context); }

} // namespace

// ---- configuration and listening ----

int CServerTableBase::ReadGlobalServerGameConfig() {
    TableTokenConfig config;
    std::string error;
    if (!ReadTableTokenConfig(config, error)) return ServerTableLog().Error("ReadGlobalServerGameConfig: %s", error.c_str());
    // The fields are set only after a successful read, so a failure leaves them as they were.
    // StartListening uses the address and Identify the key, so this has to run before the table
    // listens.
    tableTokenKey = config.key;
    listenAddress = config.listenAddress;
    return 1;
}

long CServerTableBase::StartListening() {
    remoteServer.reset(new (std::nothrow) CCommRemoteServer);
    if (!remoteServer) return ServerTableLog().Error("Init: Unable to allocate memory");
    // Port 0 lets the system choose a free port; GetListenPort reports the number once StartListen
    // has succeeded.
    remoteServer->SetPort(0);
    remoteServer->SetCallbackFunction(&CServerTableBase::ServerCallback, this, 0);
    remoteServer->SetClientLocationFromProxy(false);
    remoteServer->SetBindAddress(listenAddress);
    if (!remoteServer->StartListen()) {
        remoteServer.reset();
        return ServerTableLog().Error("StartListen failed");
    }
    return 1;
}

long CServerTableBase::GetListenPort() const { return remoteServer ? remoteServer->GetPort() : 0; }

bool CServerTableBase::ServerCallback(CCommRemoteServerBase* server, void* context, long) {
    auto* table = static_cast<CServerTableBase*>(context);
    // Connections that are closed but not yet erased by TickComms do not count. With 15 waiting a
    // new one is accepted and becomes the sixteenth; with 16 it is refused.
    size_t unidentified = 0;
    for (const auto& client : table->clients) {
        if (!client->userId && client->connection.IsConnected()) ++unidentified;
    }
    if (unidentified >= kMaxUnidentified) {
        // Refused: the listening server closes the new connection.
        return ServerTableLog().Error(
            "ServerCallback: %zu connections have not identified themselves yet, closing the new one", unidentified);
    }
    // The unique_ptr owns the client until the connection stands, so each early return below
    // destroys it. Moving the pointer into clients does not move the object, and the address given
    // to the packet hooks stays good for as long as the entry exists.
    std::unique_ptr<TableClientConnection> client(new (std::nothrow) TableClientConnection(table));
    if (!client) return ServerTableLog().Error("ServerCallback: out of memory");
    CCommRemoteClient& connection = client->connection;
    connection.SetLog(false);
    connection.SetNeverRouteNode_From_Server(true);
    connection.SetNeverRouteNode_To_Client(true);
    connection.SetAcceptNodeRoutingFromOtherComm(false);
    connection.SetPacketTypes(true, true);
    // Both hooks are set before Startup and SetConnectFromServer, so that packets cannot get past
    // them while the connection starts. The cast picks the overload whose callback takes a
    // context.
    connection.SetPacketCallbackSend(static_cast<CommPacketCallbackWithContext>(&CServerTableBase::SendPacketCallback),
                                     client.get());
    connection.SetPacketCallbackRecv(&CServerTableBase::RecvPacketCallback, client.get());
    connection.SetObjName("GameToUserProcess");
    if (!connection.Startup())
        return ServerTableLog().Error("ServerCallback: CCommRemoteClient->Startup returned FALSE");
    if (!connection.SetConnectFromServer(server)) return false;
    table->clients.push_back(std::move(client));
    ServerTableLog().Info("ServerCallback: new client connected");
    return true;
}

// ---- the packet hooks ----

bool CServerTableBase::RecvPacketCallback(SXPacket* packet, SXPacketCNode* nodePacket, bool& deliver, void* context) {
    TableClientConnection& client = *Client(context);
    CServerTableBase& table = *client.table;
    // Each packet counts as a sign of life, even one that is dropped below. This does not help a
    // client that has yet to identify itself, since its time runs from acceptedAt.
    client.lastActivity = Tick(true);
    unsigned char type = 0;
    if (!packet->GetPacketType(type)) {
        deliver = false;
        return true;
    }
    if (type == PACKET_TYPE_RAW) {
        // The raw protocol is the table's own; no node sees it.
        deliver = false;
        unsigned long size = 0;
        void* data = nullptr;
        if (packet->GetPacketSize(size) && packet->GetDataPtr(data))
            table.HandleRawPayload(client, static_cast<const char*>(data), size - SXPacket::kHeaderSize);
        return true;
    }
    // Node registrations are the comm layer's own and pass as they are.
    if (type != PACKET_TYPE_CNODE) return true;
    // Until Identify has set userId no node packet is delivered. The size test keeps size - header
    // from wrapping round when the header is the larger; the text then stays empty and the refusal
    // is logged all the same.
    if (!client.userId) {
        void* data = nullptr;
        unsigned long size = 0, header = 0;
        std::string text;
        if (nodePacket->GetPacketSize(size) && nodePacket->GetFullNodeHeaderSize(header) && size >= header &&
            nodePacket->GetNodeDataPtr(data))
            text = PayloadText(static_cast<const char*>(data), size - header);
        ServerTableLog().Error("RecvPacketCallback: client sending packet before identifying itself:\n%s",
                               MaskPasswords(text).c_str());
        deliver = false;
        return true;
    }
    if (!table.FilterPacket(nodePacket, client.userId) || !table.ChecksClaimedIds(client, nodePacket)) {
        deliver = false;
        return true;
    }
    // Only packets that will be delivered get this far, so refused ones do not appear in logQueue.
    // A failed log write is reported but does not hold the packet back.
    char prefix[100];
    std::snprintf(prefix, sizeof prefix, "TableId << %lu", static_cast<unsigned long>(table.GetTableId()));
    if (!LogNodePacket(table.logQueue, prefix, nodePacket))
        ServerTableLog().Error("CTableBase::RecvPacketCallback() failed to log node packet!");
    return true;
}

bool CServerTableBase::SendPacketCallback(SXPacket* packet, SXPacketCNode* nodePacket, bool& send, void* context) {
    TableClientConnection& client = *Client(context);
    CServerTableBase& table = *client.table;
    unsigned char type = 0;
    // Raw packets pass untouched, so the keep-alive also reaches a client that has not identified
    // itself. Node packets are held back until it has, and then go through the same filter as on
    // the way in.
    if (!packet->GetPacketType(type) || type != PACKET_TYPE_CNODE) return true;
    if (!client.userId || !table.FilterPacket(nodePacket, client.userId)) {
        send = false;
        return true;
    }
    char prefix[100];
    std::snprintf(prefix, sizeof prefix, "TableId >> %lu", static_cast<unsigned long>(table.GetTableId()));
    if (!LogNodePacket(table.logQueue, prefix, nodePacket))
        return ServerTableLog().Error("SendPacketCallback() failed to log node packet!");
    return true;
}

void CServerTableBase::HandleRawPayload(TableClientConnection& client, const char* payload, unsigned long size) {
    // The length is tested first so that memcmp stays inside a shorter payload. RecvPacketCallback
    // has already noted the arrival, which is all a ping is for.
    if (size >= 4 && std::memcmp(payload, kPing, 4) == 0) return;
    const std::string text = PayloadText(payload, size);
    CNDRX message;
    message.RestartMode(0);
    if (!message.Import(text.c_str())) return;
    message.MainChunk();
    // Takes only the test reads; Identify and RequestToJoin read the fields again. "ClientID" must
    // hold a number, a string and three more numbers. The token in the sixth field is not asked
    // for here, so a message without one still reaches Identify and is judged there.
    unsigned long number = 0;
    if (message.FirstItem() && message.FindItem(kClientId) && message.GetULong(0, &number) && message.GetString(1) &&
        message.GetULong(2, &number) && message.GetULong(3, &number) && message.GetULong(4, &number)) {
        Identify(client, message);
        return;
    }
    if (message.FirstItem() && message.FindItem(kRequestInvite) && message.GetULong(0, &number) &&
        message.GetString(1) && message.GetString(2)) {
        RequestToJoin(client, message);
        return;
    }
    ServerTableLog().Error("RecvPacketCallback: bad client identification: %s",
                           MaskTableTokens(MaskPasswords(text)).c_str());
}

// The message's cursor stands on a complete "ClientID" item.
void CServerTableBase::Identify(TableClientConnection& client, CNDRX& message) {
    if (client.userId) {
        ServerTableLog().Error("RecvPacketCallback: client has already identified itself");
        return;
    }
    unsigned long user = 0, number1 = 0, number2 = 0, idleLimit = 0;
    message.GetULong(0, &user);
    const std::string name = message.GetString(1);
    message.GetULong(2, &number1);
    message.GetULong(3, &number2);
    message.GetULong(4, &idleLimit);
    // Only a token of this table's key proves who the connection is.
    const TableTokenCheck check =
        user == 0 ? TableTokenCheck::kMalformed
                  : CheckTableToken(tableTokenKey, user, static_cast<unsigned long>(GetTableId()),
                                    message.GetNumStrings() > 5 ? message.GetString(5) : nullptr, platform::UnixTime());
    if (check != TableTokenCheck::kValid) {
        ServerTableLog().Error("RecvPacketCallback: the token of a client claiming to be %lu (%s) is %s, disconnecting",
                               user, name.c_str(), TableTokenCheckText(check));
        // The entry stays in clients until TickComms erases it. As userId is still 0, it is
        // handled there as a stranger's connection, and no seat of the claimed user is touched.
        client.connection.Disconnect();
        return;
    }
    // Closes the user's earlier connections. This must come before userId is set: DisconnectUser
    // goes by the id and would otherwise close the new connection as well.
    DisconnectUser(user);
    client.userId = user;
    client.userName = name;
    client.number1 = number1;
    client.number2 = number2;
    client.idleLimit = idleLimit;
    ServerTableLog().Info("RecvPacketCallback: client identified itself as %lu (%s)", user, name.c_str());
}

// The message's cursor stands on a complete "RequestInvite" item. A player
// asks only for himself, so the flood list counts his own requests.
void CServerTableBase::RequestToJoin(TableClientConnection& client, CNDRX& message) {
    unsigned long user = 0;
    message.GetULong(0, &user);
    if (!client.userId) {
        ServerTableLog().Error("RecvPacketCallback: join request for user %lu before the client identified itself",
                               user);
        return;
    }
    if (user != client.userId) {
        ServerTableLog().Error("RecvPacketCallback: user %lu sent a join request for user %lu", client.userId, user);
        return;
    }
    const std::string name = message.GetString(1);
    const std::string reason = message.GetString(2);
    // Only requests that passed both tests above are counted. One that counts as flooding is
    // answered with 3 at once and goes no further.
    if (CheckForRequestFlooding(user))
        SendRequestAnswer(static_cast<long>(user), 3);
    else
        SendRequestToClient(user, name, reason);
}

// False makes RecvPacketCallback drop the packet. A cheap keyword search comes first, and only a
// packet with a hit is imported and compared with the user the connection has proved to be. Sizes
// that do not fit give false, as there is no text to judge.
bool CServerTableBase::ChecksClaimedIds(const TableClientConnection& client, SXPacketCNode* packet) {
    using namespace protocol;
    void* data = nullptr;
    unsigned long size = 0, header = 0;
    if (!packet->GetPacketSize(size) || !packet->GetFullNodeHeaderSize(header) || size < header ||
        !packet->GetNodeDataPtr(data))
        return false;
    const std::string text = PayloadText(static_cast<const char*>(data), size - header);
    // Keywords are read without regard to case: so are they looked for.
    std::string lower(text);
    // The cast is needed because tolower is undefined for negative values other than EOF, and a
    // plain char can be negative for bytes above 127.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // These words decide whether the tests below run at all. A new claim needs its keyword here
    // too, in lower case, or a packet with only that request would pass at the early return.
    static const char* const kNaming[] = {"requesttimediff", "requestreconnect", "presentationdone", "requestanswer"};
    bool names = false;
    for (const char* keyword : kNaming) names = names || lower.find(keyword) != std::string::npos;
    if (!names) return true;
    CNDRX message;
    message.RestartMode(0);
    if (!message.Import(text.c_str())) return true;  // the node's reader reports it
    message.MainChunk();
    const unsigned long user = client.userId;
    if (HasItem(message, kRequestAnswer) && static_cast<long>(user) != tableOwner) {
        return ServerTableLog().Error("RecvPacketCallback: user %lu answered a join request but does not own the table",
                                      user);
    }
    struct Claim {
        const char* request;
        const char* idItem;
    };
    for (const Claim& claim : {Claim{kRequestTimeDiff, kId}, Claim{kRequestReconnect, kId},
                               Claim{kPresentationDone, kUserID}}) {
        // User 42 sending kRequestTimeDiff with the id 43 is dropped. So is a request without a
        // readable id, because a failed ReadULong counts as naming someone else.
        if (!HasItem(message, claim.request)) continue;
        unsigned long named = 0;
        if (!ReadULong(message, claim.idItem, named) || named != user)
            return ServerTableLog().Error("RecvPacketCallback: user %lu sent %s for another user, dropped", user,
                                          claim.request);
    }
    return true;
}

bool CServerTableBase::SendRaw(TableClientConnection& client, const char* payload, unsigned long size) {
    return client.connection.SendRawData(payload, size, true, true);
}

// ---- the watchdog ----

long CServerTableBase::TickComms() {
    // Without a remoteServer the existing connections are still looked after. If its Handler
    // fails, the call ends before they are checked.
    if (remoteServer && !remoteServer->Handler()) {
        return ServerTableLog().Error("TickComms: remote server not running");
    }
    const Tick now(true);
    const bool ping = Tick::Diff(pingTick, now) > kPingIntervalMs;
    if (ping) pingTick = now;
    // Only players count: a stranger's connection that comes and goes does
    // not end a table that waits for its players.
    const bool hadPlayers = HasIdentifiedClient(false);
    for (auto it = clients.begin(); it != clients.end();) {
        TableClientConnection& client = **it;
        const uint32_t silence = Tick::Diff(client.lastActivity, now);
        const uint32_t limit = client.idleLimit > kMinSilenceMs ? static_cast<uint32_t>(client.idleLimit) : kMinSilenceMs;
        // The two limits run from different moments: this one from acceptedAt, which traffic does
        // not move, the next from lastActivity. At 30000 ms it is also below the smallest silence
        // limit, so a silent stranger meets this test first.
        if (!client.userId && Tick::Diff(client.acceptedAt, now) > kIdentifyMs) {
            ServerTableLog().Error("TickComms: connection did not identify itself within %lu ms, disconnecting",
                                   static_cast<unsigned long>(kIdentifyMs));
            client.connection.Disconnect();
        } else if (silence > limit) {
            ServerTableLog().Error("TickComms: no comm for %lu ms from user %lu, disconnecting",
                                   static_cast<unsigned long>(silence), client.userId);
            client.connection.Disconnect();
        }
        if (!client.connection.IsConnected()) {
            // Copied because client refers to the object that erase destroys, while the id is
            // needed after that.
            const unsigned long user = client.userId;
            if (!user)
                ServerTableLog().Info("TickComms: unidentified user disconnected");
            else
                ServerTableLog().Info("TickComms: user %lu disconnected", user);
            it = clients.erase(it);
            // The results are saved before CrashUser runs. Both calls are made while the iterator
            // is in use, so they must not add or remove entries in clients; closing a connection,
            // as DisconnectUser does, is allowed.
            if (user && IsPlayerSeated(static_cast<long>(user))) {
                DoSaveTournamentPlayerResults(static_cast<long>(user));
                CrashUser(user);
            }
            continue;
        }
        if (ping) SendRaw(client, kPing, sizeof kPing);
        ++it;
    }
    // Gives 0 only if an identified client was listed before the loop and none is left. With two
    // players, losing one still gives 1 and losing the second gives 0; a table that waits for its
    // first player gives 1.
    return !(hadPlayers && !HasIdentifiedClient(false));
}

// With connectedOnly false, closed entries that are not yet erased count too. TickComms relies on
// this: a player whose connection broke between two calls must still show in hadPlayers, or his
// leaving would not end the table.
bool CServerTableBase::HasIdentifiedClient(bool connectedOnly) const {
    for (const auto& client : clients) {
        if (client->userId && (!connectedOnly || client->connection.IsConnected())) return true;
    }
    return false;
}

// Closes without erasing, so the list keeps its shape for a caller that is walking it. The user
// must not be 0, the id of all unidentified connections; Identify has refused that value before it
// calls.
void CServerTableBase::DisconnectUser(unsigned long user) {
    for (const auto& client : clients) {
        if (client->userId == user) client->connection.Disconnect();
    }
}

// Gives unsent data up to kFlushMs to go out. Each round runs the handler of the connections that
// are not flushed and tests them again, with a pause of 1 ms between rounds. If nothing is waiting
// the first round ends the loop; after 5000 ms the rest is given up.
void CServerTableBase::DeleteAllComms() {
    const Tick start(true);
    for (;;) {
        bool flushed = true;
        for (const auto& client : clients) {
            if (client->connection.IsFlushed()) continue;
            client->connection.Handler();
            flushed = flushed && client->connection.IsFlushed();
        }
        if (flushed || Tick::Diff(start, Tick(true)) >= kFlushMs) break;
        platform::Sleep(1);
    }
    clients.clear();
    remoteServer.reset();
}
