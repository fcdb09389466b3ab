#pragma once
// A small game table of the tests: seats, game name "G", and counters of
// what the base asked of it.
#include <cstring>
#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "common/table/tablebase.h"
#include "db/dbconn.h"
#include "db/records/c2dbuser.h"
#include "tests/support/testenv.h"

class TestTable : public CTableBase {
public:
    TestTable(long seats, CNODETYPES type, const char* subType = "Server")
        : CTableBase(APPMODE_SERVER, false), seats_(seats), type_(type), subType_(subType) {}
    ~TestTable() override { if (tableNode) ExitTable(); }

    long Init(long) override { return initResult; }
    long Exit() override { return 1; }
    long GetNumSlots() override { return seats_; }
    const char* GetGameName() override { return "G"; }
    const char* GetTableSubType() override { return subType_; }
    long CreatePlayer(long slot, long player) override {
        created.push_back(slot * 1000 + player);
        seenAdditional = playerConnections[slot]->additionalSeat;
        return createResult;
    }
    void DeletePlayer(long slot) override { deleted.push_back(slot); }
    long CreateGamePlayer(long, long) override { return 1; }
    void DeleteGamePlayer(long) override {}
    CNODETYPES GetNodeType() override { return type_; }
    void OnNewRound() override {}

    long initResult = 1;
    long createResult = 1;
    long seenAdditional = -1;
    std::vector<long> created, deleted;

private:
    long seats_;
    CNODETYPES type_;
    const char* subType_;
};

// A test in its own folder with the process globals, logging on.
class CommonTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
    }
    bool Logged(const std::string& line) const {
        return testenv::ReadFile("logs/log.txt").find(line) != std::string::npos;
    }
};

// The exported text of a container.
inline std::string Text(CNDRX& c) {
    long size = 0;
    EXPECT_TRUE(c.ExportSize(&size));
    std::string text(static_cast<size_t>(size) + 1, '\0');
    long written = 0;
    EXPECT_TRUE(c.Export(&text[0], size + 1, &written, false));
    text.resize(static_cast<size_t>(written));
    return text;
}

// Sends a message whose one item "Msg" holds value.
inline bool SendMsg(CCommNode& node, const char* value) {
    return node.SendInit() && ndrx::NewItem(node.sendNDRX, "Msg", value) && node.SendNDRXPacket(false) == 1;
}

// The "Msg" value of the next message, or "<none>".
inline std::string TakeMsg(CCommNode& node) {
    if (!node.IsDataAvailable(false) || !node.RecvNDRXPacket()) return "<none>";
    std::string value = node.recvNDRX.FindItem("Msg") ? node.recvNDRX.GetString(0) : "<no item>";
    node.RecvNDRXFree();
    return value;
}

// Adds the user to the file database; his id, or 0 when that failed.
inline unsigned long AddUser(CDBConn& db, const char* name, const char* nick = "", int picture = 0) {
    c2dbUser user;
    std::strncpy(user.userName, name, sizeof user.userName - 1);
    std::strncpy(user.nickName, nick, sizeof user.nickName - 1);
    std::strcpy(user.password, "pw");
    user.picture = picture;
    unsigned long unused = 0;
    long result = 0;
    const long ok = db.CreateUser(&user, unused, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, result);
    return ok == 1 ? user.id : 0;
}
