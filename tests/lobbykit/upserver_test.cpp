// The practice user process as the player session meets it: requests sent
// on the client node "ClientInfoNode", the server ticked as the connection
// ticks it, every reply compared whole as its exported text.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/dbconn.h"
#include "db/password.h"
#include "db/records/c2dbuser.h"
#include "lobbykit/practice/upserver.h"
#include "tests/lobbykit/practiceclient.h"
#include "tests/support/testenv.h"

namespace {

using Replies = std::vector<std::string>;
using ItemWriter = std::function<long(CNDRX&)>;

c2dbUser Alice() {
    c2dbUser u;
    u.id = 4711;
    u.cash = xmoney(250);
    practice::SetText(u.userName, "alice");
    practice::SetText(u.password, "secret1");  // stored in the clear, as old files have it
    practice::SetText(u.firstName, "Alice");
    practice::SetText(u.lastName, "Smith");
    practice::SetText(u.address1, "Main St 1");
    practice::SetText(u.region, "Skane");
    practice::SetText(u.zip, "22100");
    practice::SetText(u.town, "Lund");
    practice::SetText(u.state, "SK");
    practice::SetText(u.country, "SE");
    practice::SetText(u.phone, "+46 1");
    practice::SetText(u.email, "a@example.org");
    practice::SetText(u.nickName, "Ali");
    practice::SetText(u.about, "hi \"all\"");
    practice::SetText(u.birthDate, "19900102");
    u.sex = 1;
    u.age = 33;
    u.picture = 3;
    u.sendInfoByEmail = 1;
    return u;
}

c2dbUser Bob() {
    c2dbUser u;
    u.id = 815;
    u.cash = xmoney(0);
    practice::SetText(u.userName, "bob");
    practice::SetText(u.password, "pw");
    practice::SetText(u.nickName, "Bobby");
    return u;
}

// The item that the player session sends for its request.
ItemWriter Item(const char* keyword) {
    return [keyword](CNDRX& out) { return ndrx::NewItem(out, keyword); };
}
template <typename... Values>
ItemWriter Item(const char* keyword, Values... values) {
    return [=](CNDRX& out) { return ndrx::NewItem(out, keyword, values...); };
}
ItemWriter Login(const char* name, const char* password) { return Item("Login", name, password, "", "", ""); }

// "SetUserInfo" as the practice-account creation sends it (30 values).
ItemWriter CreateAccount(const char* name, const char* password, const char* nick) {
    return [=](CNDRX& out) {
        return ndrx::NewItem(out, "SetUserInfo", name, password, "", "", "", "", "", "", "", "", "", "", "", "", "",
                             nick, "", "", "", 0L, 0L, 0L, 77UL, false, 1L, "", "", "", "en", "");
    };
}

// "SetUserInfo" as the session's profile update sends it (23 values).
ItemWriter UpdateInfo(const char* name, const char* password, const char* town, long picture) {
    return [=](CNDRX& out) {
        return ndrx::NewItem(out, "SetUserInfo", name, password, "Al", "", "Smith", "Road 2", "", "", "Skane", "22100",
                             town, "SK", "SE", "+46 2", "b@example.org", "Ali2", "about", "19900103", 0L, 34L, picture,
                             false, "");
    };
}

class UPServerTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        client = std::make_unique<practice::ClientNode>();
        ASSERT_TRUE(client->Ready());
    }
    void TearDown() override {
        server.reset();
        client.reset();
        FoundationTest::TearDown();
    }

    // A server on the user file as the test left it: 1000 for a first
    // log-in at or below 10.
    template <typename Server = common::UPServer>
    Server& Start() {
        auto made = std::make_unique<Server>();
        Server& s = *made;
        server = std::move(made);
        server->SetForFunCash(xmoney(1000));
        server->SetMinForFunCash(xmoney(10));
        EXPECT_EQ(server->StartUp(111111, 1111), 1);
        return s;
    }
    void StartWithUsers() {
        ASSERT_TRUE(practice::WriteUserFile({Alice(), Bob()}));
        Start();
    }
    // One packet of these items, one tick of the server: the replies.
    Replies Ask(const std::vector<ItemWriter>& items) {
        EXPECT_TRUE(client->Send([&](CNDRX& out) {
            for (const ItemWriter& add : items) {
                if (!add(out)) return 0L;
            }
            return 1L;
        }));
        EXPECT_EQ(server->Ticker(), 1);
        return client->Replies();
    }
    Replies Ask(const ItemWriter& item) { return Ask(std::vector<ItemWriter>{item}); }
    void LogIn() { ASSERT_EQ(Ask(Login("alice", "secret1")).size(), 1u); }

    static c2dbUser Stored(unsigned long id) {
        CDBConn db;
        db.Init();
        c2dbUser user;
        long found = 0;
        EXPECT_EQ(db.GetUserInfo(id, &user, found, nullptr), 1);
        return user;
    }
    // The balance as a table of the same process books it.
    static void SetCash(unsigned long id, const xmoney& cash) {
        CDBConn table;
        table.Init();
        long result = 0;
        ASSERT_EQ(table.SetUserCash(id, cash, result), 1);
    }
    static unsigned long IdOf(const char* name) {
        CDBConn db;
        db.Init();
        unsigned long id = 0;
        long found = 0;
        db.GetUserId(const_cast<char*>(name), id, found);
        return found ? id : 0;
    }
    static bool Logged(const std::string& text) {
        return testenv::ReadFile("logs/log.txt").find(text) != std::string::npos;
    }

    std::unique_ptr<practice::ClientNode> client;
    std::unique_ptr<common::UPServer> server;
};

constexpr char kAliceLoggedIn[] =
    "Login\nSuccess = 4711, 250, Ali, SE, 1, 3, 0, 0, \"PLAY FOR FUN ONLY\"\n"
    "PP = FALSE, FALSE, FALSE, FALSE, FALSE, 7\n";

TEST_F(UPServerTest, AnswersEveryRequestBeforeLogin) {
    StartWithUsers();
    struct Case {
        const char* what;
        ItemWriter request;
        Replies replies;
    } cases[] = {
        {"a free name", Item("UsernameCheck", "carol7"), {"UsernameCheck\nSuccess\n"}},
        {"a taken name",
         Item("UsernameCheck", "bob"),
         {"UsernameCheck\nMessage = \"This name allready exists! please, choose another one.\\n\"\n"}},
        {"a blank",
         Item("UsernameCheck", "ca rol"),
         {"UsernameCheck\nMessage = \"Username may only consist of alphanumeric charachters\\n\"\n"}},
        {"a dash",
         Item("UsernameCheck", "ca-rol"),
         {"UsernameCheck\nMessage = \"Username may only consist of alphanumeric charachters\\n\"\n"}},
        {"a wrong password", Login("alice", "nope"), {"Login\nMessage = \"Wrong username or password.\\n\"\n"}},
        {"an unknown user", Login("nobody", "x"), {"Login\nMessage = \"Wrong username or password.\\n\"\n"}},
        {"a log-in without values", Item("Login"), {"Login\nMessage = \"Wrong username or password.\\n\"\n"}},
        {"the machine", Item("MachineIP", "10.1.2.3"), {}},
        {"the product", Item("ProductId", 42UL), {}},
        {"a product that is no number", Item("ProductId", "x"), {}},
        {"a new account", CreateAccount("carol7", "pw7", "Caro"), {"SetUserInfo\nSuccess\n"}},
        {"a taken account",
         CreateAccount("bob", "pw8", "B2"),
         {"SetUserInfo\nMessage = \"DatabaseError, please contact the administrator.\\n\"\n"}},
        {"requests of a logged-in player", Item("GetUserInfo"), {}},
        {"the right password", Login("alice", "secret1"), {kAliceLoggedIn}},
    };
    for (const Case& c : cases) EXPECT_EQ(Ask(c.request), c.replies) << c.what;

    EXPECT_TRUE(Logged("NodeProcessingPreLogin: Node-->Recv UsernameCheck Msg:ca rol"));
    EXPECT_TRUE(Logged("NodeProcessingPreLogin: Node-->Recv MachineIP Msg:10.1.2.3"));
    EXPECT_TRUE(Logged("NodeProcessingPreLogin: UserProcess-->Unable to receive product id!"));
    // The account is there, its password hashed; no password reached the log.
    const c2dbUser carol = Stored(IdOf("carol7"));
    EXPECT_STREQ(carol.nickName, "Caro");
    EXPECT_TRUE(db::password::Matches(carol.password, "pw7"));
    const std::string log = testenv::ReadFile("logs/log.txt");
    for (const char* secret : {"secret1", "pw7", "pw8", "nope"}) EXPECT_EQ(log.find(secret), std::string::npos);
}

TEST_F(UPServerTest, AnswersEveryRequestAfterLogin) {
    StartWithUsers();
    LogIn();
    struct Case {
        const char* what;
        ItemWriter request;
        Replies replies;
    } cases[] = {
        {"the user information",
         Item("GetUserInfo"),
         {"UserInfo = Alice, \"\", Smith, \"Main St 1\", \"\", \"\", Skane, 22100, Lund, SK, SE, \"+46 1\", "
          "a@example.org, Ali, \"hi \\\"all\\\"\", 19900102, 4711, \"\", 1, 33, 3, TRUE\n"}},
        {"a taken name, no character check",
         Item("UsernameCheck", "bob"),
         {"UsernameCheck\nMessage = \"This name allready exists! please, choose another one.\\n\"\n"}},
        {"a free name with a blank", Item("UsernameCheck", "new name"), {"UsernameCheck\nSuccess\n"}},
        {"no name", Item("UsernameCheck"), {"UsernameCheck\nMessage = \"Unable to parse login information!\\n\"\n"}},
        {"a profile update", UpdateInfo("alice", "secret2", "Malmo", 9L), {"SetUserInfo\nSuccess\n"}},
        {"a profile under a taken name",
         UpdateInfo("bob", "secret2", "Malmo", 9L),
         {"SetUserInfo\nMessage = \"Unable to update user information.\\n\"\n"}},
        {"a name and password change", Item("NamePassChange", "alice2", "secret3"), {"NamePassChange\nSuccess\n"}},
        {"a change to a taken name",
         Item("NamePassChange", "bob", "secret4"),
         {"NamePassChange\nMessage = \"Unable to set new name / pass\"\n"}},
        {"a table to join", Item("JoinTable", 5L), {"RequestAnswer\nAnswer = 1\n"}},
        {"a table to create", Item("CreateTable", 5L), {"ProcessCreated\nAnswer = 1\n"}},
        {"quitting", Item("UserQuit"), {}},
        {"requests before log-in", Login("alice2", "secret3"), {}},
        {"the log-out", Item("Logout"), {"Logout\nSuccess\n"}},
        // Still logged in: the name check takes its post-login form.
        {"after the log-out", Item("UsernameCheck", "x y"), {"UsernameCheck\nSuccess\n"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Ask(c.request), c.replies) << c.what;

    const c2dbUser alice = Stored(4711);
    EXPECT_STREQ(alice.userName, "alice2");
    EXPECT_TRUE(db::password::Matches(alice.password, "secret3"));
    EXPECT_STREQ(alice.town, "Malmo");
    EXPECT_STREQ(alice.nickName, "Ali2");
    EXPECT_STREQ(alice.birthDate, "19900103");
    EXPECT_EQ(alice.picture, 9);
    EXPECT_EQ(alice.sendInfoByEmail, 0);
    EXPECT_EQ(alice.cash, xmoney(250));
    EXPECT_STREQ(Stored(815).userName, "bob");
    EXPECT_TRUE(Logged("NodeProcessingPostLogin: Node-->Recv UsernameCheck Msg:new name"));
    const std::string log = testenv::ReadFile("logs/log.txt");
    for (const char* secret : {"secret1", "secret2", "secret3", "secret4"}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    }
}

// The player session reads the practice "UserInfo" by position: the PIN
// text at 17, sex, age and picture at 18 to 20, the flag at 21.
TEST_F(UPServerTest, UserInfoReadsAsThePlayerSessionReadsIt) {
    StartWithUsers();
    LogIn();
    ASSERT_TRUE(client->Send(Item("GetUserInfo")));
    server->Ticker();
    ASSERT_TRUE(client->Take());
    CNDRX& reply = client->Reply();
    ASSERT_TRUE(reply.FindItem("UserInfo"));
    EXPECT_STREQ(reply.GetString(13), "Ali");
    EXPECT_STREQ(reply.GetString(15), "19900102");
    long pin = 0, sex = 0, age = 0, picture = 0;
    int mail = 0;
    EXPECT_TRUE(reply.GetLong(16, &pin));
    EXPECT_EQ(pin, 4711);
    EXPECT_STREQ(reply.GetString(17), "");
    EXPECT_TRUE(reply.GetLong(18, &sex));
    EXPECT_TRUE(reply.GetLong(19, &age));
    EXPECT_TRUE(reply.GetLong(20, &picture));
    EXPECT_TRUE(reply.GetBool(21, &mail));
    EXPECT_EQ(sex * 10000 + age * 100 + picture, 13303);
    EXPECT_EQ(mail, 1);
    EXPECT_EQ(reply.GetString(22), nullptr);
    client->Release();
}

// Requests are found wherever they stand in the packet and answered in the
// server's order, each in a packet of its own; one packet per tick.
TEST_F(UPServerTest, OnePacketPerTickAndOneReplyPerRequest) {
    StartWithUsers();
    EXPECT_EQ(Ask({Login("alice", "secret1"), Item("UsernameCheck", "bob")}),
              (Replies{"UsernameCheck\nMessage = \"This name allready exists! please, choose another one.\\n\"\n",
                       kAliceLoggedIn}));

    ASSERT_TRUE(client->Send(Item("JoinTable")));
    ASSERT_TRUE(client->Send(Item("CreateTable")));
    server->Ticker();
    EXPECT_EQ(client->Replies(), Replies{"RequestAnswer\nAnswer = 1\n"});
    server->Ticker();
    EXPECT_EQ(client->Replies(), Replies{"ProcessCreated\nAnswer = 1\n"});
    server->Ticker();
    EXPECT_EQ(client->Replies(), Replies{});
}

// The first log-in of a new account brings the practice money to a player
// at or below the minimum, also in a later run when the run that made the
// account ended before its log-in (the user file was there at the start).
// Once stored, the start money never comes again: a player who lost it all
// keeps his 0.
TEST_F(UPServerTest, TheStartMoneyComesOnceToANewAccountInWhateverRunItLogsIn) {
    Start();
    ASSERT_EQ(Ask(CreateAccount("carol7", "pw7", "Caro")), Replies{"SetUserInfo\nSuccess\n"});
    const unsigned long id = IdOf("carol7");
    EXPECT_TRUE(userrecord::StartCashOwed(Stored(id)));
    SetCash(id, xmoney(10));  // at the minimum
    const std::string idText = std::to_string(id);
    Start();
    EXPECT_EQ(Ask(Login("carol7", "pw7")), Replies{"Login\nSuccess = " + idText +
                                                   ", 1010, Caro, \"\", 0, 0, 0, 0, \"PLAY FOR FUN ONLY\"\n"
                                                   "PP = FALSE, FALSE, FALSE, FALSE, FALSE, 7\n"});
    EXPECT_EQ(Stored(id).cash, xmoney(1010));
    EXPECT_FALSE(userrecord::StartCashOwed(Stored(id)));

    SetCash(id, xmoney(0));  // lost at a table
    Start();
    const Replies later = Ask(Login("carol7", "pw7"));
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].rfind("Login\nSuccess = " + idText + ", 0, ", 0), 0u) << later[0];
    EXPECT_EQ(Stored(id).cash, xmoney(0));
}

// Above the minimum, the first log-in gives nothing, and settles it: a
// later log-in at 0 gives nothing either.
TEST_F(UPServerTest, NoTopUpAboveTheMinimum) {
    Start();
    ASSERT_EQ(Ask(CreateAccount("carol7", "pw7", "Caro")), Replies{"SetUserInfo\nSuccess\n"});
    const unsigned long id = IdOf("carol7");
    SetCash(id, xmoney("10.01"));
    const Replies replies = Ask(Login("carol7", "pw7"));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_NE(replies[0].find(", 10.01, Caro, "), std::string::npos) << replies[0];
    EXPECT_FALSE(userrecord::StartCashOwed(Stored(id)));
    SetCash(id, xmoney(0));
    Start();
    const Replies later = Ask(Login("carol7", "pw7"));
    ASSERT_EQ(later.size(), 1u);
    EXPECT_NE(later[0].find(", 0, Caro, "), std::string::npos) << later[0];
}

// A registration takes its values up to the first missing one; too long a
// text is cut to its field.
TEST_F(UPServerTest, RegistrationWithMissingValues) {
    Start();
    const std::string longName(100, 'n');
    const std::string longState = "ABCDEFG";
    EXPECT_EQ(Ask(Item("SetUserInfo", longName.c_str(), "pw", "First", "Middle", "Last")),
              Replies{"SetUserInfo\nSuccess\n"});
    const c2dbUser user = Stored(IdOf(std::string(80, 'n').c_str()));
    EXPECT_STREQ(user.firstName, "First");
    EXPECT_STREQ(user.lastName, "Last");
    EXPECT_STREQ(user.address1, "");
    EXPECT_STREQ(user.nickName, "");
    EXPECT_EQ(user.sex, 0);
    EXPECT_TRUE(db::password::Matches(user.password, "pw"));
    EXPECT_TRUE(Logged("SetUserInfo: The user name of 100 characters is cut to the 80 its field holds."));

    // The state field holds two characters; value 17 is read and not kept;
    // a sex that is no number ends the values there.
    EXPECT_EQ(Ask([&](CNDRX& out) {
                  return ndrx::NewItem(out, "SetUserInfo", "dave", "pw", "", "", "", "", "", "", "", "", "",
                                       longState.c_str(), "", "", "", "Dave", "", "ignored", "19800101", "male", 40L);
              }),
              Replies{"SetUserInfo\nSuccess\n"});
    const c2dbUser dave = Stored(IdOf("dave"));
    EXPECT_STREQ(dave.state, "AB");
    EXPECT_STREQ(dave.nickName, "Dave");
    EXPECT_STREQ(dave.birthDate, "19800101");
    EXPECT_EQ(dave.age, 0);
}

// The session's user stays the one that logged in: a name check after
// log-in finds another user without becoming him, and a profile update
// after the balance moved at a table keeps the new balance.
TEST_F(UPServerTest, TheSessionKeepsItsUserAndItsBalance) {
    StartWithUsers();
    LogIn();
    ASSERT_EQ(Ask(Item("UsernameCheck", "bob")).size(), 1u);
    SetCash(4711, xmoney(300));
    EXPECT_EQ(Ask(UpdateInfo("alice", "secret1", "Malmo", 4L)), Replies{"SetUserInfo\nSuccess\n"});
    const c2dbUser alice = Stored(4711);
    EXPECT_EQ(alice.cash, xmoney(300));
    EXPECT_STREQ(alice.town, "Malmo");
    EXPECT_STREQ(Stored(815).town, "");
}

// A database that fails where the test says, with its queued errors.
class FailingDb : public CDBConn {
public:
    long GetUserId(char* name, unsigned long& id, long& result) override {
        return Fail("GetUserId") ? 0 : CDBConn::GetUserId(name, id, result);
    }
    long GetUserInfo(unsigned long id, c2dbUser* out, long& result, std::string* text) override {
        return Fail("GetUserInfo") ? 0 : CDBConn::GetUserInfo(id, out, result, text);
    }
    long UpdateUserInfo(unsigned long id, c2dbUser* record, char* a, char* b, const char* c, bool d,
                        long& result) override {
        return Fail("UpdateUserInfo") ? 0 : CDBConn::UpdateUserInfo(id, record, a, b, c, d, result);
    }
    c2dbError* GetLastDBError() override {
        if (errors.empty()) return nullptr;
        auto* error = new c2dbError;
        error->text = errors.front();
        errors.pop_front();
        return error;
    }
    bool Fail(const std::string& operation) {
        if (failing.find(operation) == std::string::npos) return false;
        errors.push_back(operation + " refused");
        errors.push_back(operation + " refused again");
        return true;
    }
    std::string failing;
    std::deque<std::string> errors;
};

class FailingServer : public common::UPServer {
public:
    std::unique_ptr<CDBConn> CreateDatabase() override {
        auto made = std::make_unique<FailingDb>();
        db = made.get();
        return made;
    }
    FailingDb* db = nullptr;
};

class RefusingDb : public CDBConn {
public:
    long Connect(const char*, const char*, const char*, const char*) override { return 0; }
};

class RefusingServer : public common::UPServer {
public:
    std::unique_ptr<CDBConn> CreateDatabase() override { return std::make_unique<RefusingDb>(); }
};

// Database failures reach the player as "Message" texts: the first queued
// error, or the server's own text; every queued error is logged.
TEST_F(UPServerTest, DatabaseFailuresAreAnsweredAsMessages) {
    ASSERT_TRUE(practice::WriteUserFile({Alice(), Bob()}));
    FailingDb& db = *Start<FailingServer>().db;
    const std::string dbError = "Message = \"DataBase error, please contact the administrator...\\n\"\n";

    db.failing = "GetUserId";
    EXPECT_EQ(Ask(Item("UsernameCheck", "carol")), Replies{"UsernameCheck\n" + dbError});
    db.errors.clear();
    db.failing = "GetUserInfo";
    EXPECT_EQ(Ask(Login("alice", "secret1")), Replies{"Login\nMessage = \"GetUserInfo refused\"\n"});
    EXPECT_TRUE(Logged("SendDbError: NodeProcessingPreLogin: Unable to make db call:GetUserInfo refused"));
    EXPECT_TRUE(Logged("SendDbError: NodeProcessingPreLogin: Unable to make db call:GetUserInfo refused again"));
    EXPECT_TRUE(db.errors.empty());

    db.failing.clear();
    LogIn();
    db.failing = "GetUserInfo GetUserId";
    EXPECT_EQ(Ask(Item("GetUserInfo")), Replies{"Message = \"GetUserInfo refused\"\n"});
    EXPECT_EQ(Ask(Item("NamePassChange", "alice", "x")),
              Replies{"NamePassChange\nMessage = \"Unable to get old name / pass\"\n"});
    EXPECT_EQ(Ask(Item("UsernameCheck", "carol")), Replies{"UsernameCheck\n" + dbError});
    EXPECT_EQ(Ask(UpdateInfo("alice", "x", "Malmo", 1L)), Replies{"SetUserInfo\n" + dbError});
    EXPECT_TRUE(Logged("NodeProcessingPostLogin: Node-->UsernameCheck Database error"));
    db.failing = "UpdateUserInfo";
    EXPECT_EQ(Ask(Item("NamePassChange", "alice", "x")),
              Replies{"NamePassChange\nMessage = \"Unable to update database with new name / pass\"\n"});
    EXPECT_EQ(Ask(UpdateInfo("alice", "x", "Malmo", 1L)), Replies{"SetUserInfo\n" + dbError});
    EXPECT_STREQ(Stored(4711).town, "Lund");
}

TEST_F(UPServerTest, StartUpFailsWithoutTheDatabase) {
    RefusingServer refusing;
    EXPECT_EQ(refusing.StartUp(111111, 1111), 0);
    EXPECT_EQ(refusing.Ticker(), 1);
    common::UPServer idle;
    EXPECT_EQ(idle.Ticker(), 1);  // never started: nothing to serve
    EXPECT_EQ(idle.ShutDown(), 1);
}

// A payload that is no container is logged and dropped; the server reads on.
TEST_F(UPServerTest, AnUnreadablePacketIsDropped) {
    StartWithUsers();
    const char broken[] = "{ = x\n\xff\xfe";
    ASSERT_TRUE(client->SendRaw(broken, sizeof broken - 1));
    server->Ticker();
    EXPECT_EQ(client->Replies(), Replies{});
    EXPECT_TRUE(
        Logged("NodeProcessingPreLogin: UserProcess-->Unable to receive NDRX packet, This is an unstable state!"));
    EXPECT_EQ(Ask(Item("UsernameCheck", "carol7")), Replies{"UsernameCheck\nSuccess\n"});
}

} // namespace
