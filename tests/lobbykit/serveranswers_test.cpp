// What the connection reads from the casino's servers: host lists, the
// log-in test's answer and the main server's user-process answer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lobbykit/connection/serveranswers.h"
#include "tests/support/testenv.h"
#include "wirekit/appserver/appservercommdata.h"

namespace {

using namespace common::connection;

// An empty text, or one of blanks and pluses alone, gives an empty list and not a list with one
// empty host. The lists are compared whole, so the hosts must also come in the text's order.
TEST(ServerAnswersTest, HostListsSplitAtRunsOfBlanksAndPluses) {
    struct Case {
        const char* text;
        std::vector<std::string> hosts;
    } cases[] = {
        {"a.example b.example+c.example", {"a.example", "b.example", "c.example"}},
        {"  +a ++ b+  ", {"a", "b"}},
        {"single", {"single"}},
        {"", {}},
        {" + + ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitHostList(c.text), c.hosts) << c.text;
}

// The host lies between the last '=' and the last ':', the port after that colon. In
// "UserProcess=a=b:12" the last '=' stands before "b", so the host is "b" and not "a=b".
TEST(ServerAnswersTest, UserProcessAddresses) {
    struct Case {
        std::string text;
        bool valid;
        // The host and port below are compared in valid cases alone; a rejected text carries ""
        // and 0 as fillers.
        const char* host;
        long port;
    } cases[] = {
        {"UserProcess=10.0.0.5:4000", true, "10.0.0.5", 4000},
        {"UserProcess=up.example:65535", true, "up.example", 65535},
        {"UserProcessX=a:12", true, "a", 12},    // only the start is checked
        {"UserProcess=h:12abc", true, "h", 12},  // the port reads as "%ld" reads it
        {"UserProcess=h: 80", true, "h", 80},
        {"UserProcess=a=b:12", true, "b", 12},  // the last '=' counts
        {"UserProcess=h:1", false, "", 0},      // a one-digit port: too short
        {"UserProcess=:12", false, "", 0},      // no host
        {"UserProcess=h:00", false, "", 0},     // ports lie in 1 ... 65535
        {"UserProcess=h:65536", false, "", 0},
        {"UserProcess=h:-80", false, "", 0},
        {"UserProcess=h:99999999999999999999", false, "", 0},
        {"UserProcess=h:xx", false, "", 0},
        {"UserProcess:12=host", false, "", 0},  // the last ':' lies before the last '='
        {"UserProcess=h o:12", false, "", 0},   // blanks and control characters are no host
        {"UserProcess=h\to:12", false, "", 0},
        {std::string("UserProcess=h\x7fo:12"), false, "", 0},
        {"UserProcess=10.0.0.5", false, "", 0},  // no ':'
        {"UserProcess:10", false, "", 0},        // no '='
        {"UserProcess=ab", false, "", 0},
        {"userprocess=h:12", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        // Both outputs start with values that no case expects, so a rejected text can be seen to
        // leave the caller's host and port untouched.
        std::string host = "before";
        long port = 7;
        const bool valid = ReceiveProcessInfo(c.text, host, port);
        EXPECT_EQ(valid, c.valid) << c.text;
        if (valid) {
            EXPECT_EQ(host, c.host) << c.text;
            EXPECT_EQ(port, c.port) << c.text;
        } else {
            EXPECT_EQ(host, "before") << c.text;
            EXPECT_EQ(port, 7) << c.text;
        }
    }
}

TEST(ServerAnswersTest, MainServerPacketsAreReadUpToTheirFirstZero) {
    std::string host;
    long port = 0;
    // The length is given because the text holds a zero: 18 characters of answer, the zero and 8
    // of "trailing" make 27. Without it the string would end at the zero and the rest would not be
    // tested.
    const std::string withZero("UserProcess=h:4000\0trailing", 27);
    EXPECT_EQ(ReadMainServerAnswer(withZero.data(), withZero.size(), host, port), MainServerAnswer::UserProcess);
    EXPECT_EQ(host, "h");
    EXPECT_EQ(port, 4000);
    // The packet's bytes end the text: nothing is read beyond them.
    const char cut[] = {'U', 's', 'e', 'r', 'P', 'r', 'o', 'c', 'e', 's', 's', '=', 'h', ':', '4', '0', '0', '0'};
    // Cleared so that the 4000 read above cannot be mistaken for this packet's answer.
    port = 0;
    // The array has 18 bytes and no closing zero, but its size is given as 17. The last '0' is
    // therefore outside the packet and the port is 400; a reader that went on would find 4000.
    EXPECT_EQ(ReadMainServerAnswer(cut, 17, host, port), MainServerAnswer::UserProcess);
    EXPECT_EQ(port, 400);
    const std::string full("YouMayNotGetProcess\0", 20);
    EXPECT_EQ(ReadMainServerAnswer(full.data(), full.size(), host, port), MainServerAnswer::Refused);
    // The refusal is recognised by its start, so further characters do not matter. The next check
    // is one character short of the full word and is no refusal.
    EXPECT_EQ(ReadMainServerAnswer("YouMayNotGetProcessNow", 22, host, port), MainServerAnswer::Refused);
    EXPECT_EQ(ReadMainServerAnswer("YouMayNotGetProces", 18, host, port), MainServerAnswer::Nothing);
    // The start is right but the one-digit port is not accepted, so the whole packet counts as no
    // answer.
    EXPECT_EQ(ReadMainServerAnswer("UserProcess=h:5", 15, host, port), MainServerAnswer::Nothing);
    EXPECT_EQ(ReadMainServerAnswer("", 0, host, port), MainServerAnswer::Nothing);
    // A null pointer gives no answer even when the size beside it is not zero.
    EXPECT_EQ(ReadMainServerAnswer(nullptr, 5, host, port), MainServerAnswer::Nothing);
}

class AllowLoginTest : public FoundationTest {};

// A result other than 0 allows the log-in, even -4, and digits are read up to the first other
// character, so "7abc" is 7. The server type 4294967298 is 2^32 + 2: cutting it to 32 bits would
// give 2, but the expected value is the largest int32_t, 2147483647.
TEST_F(AllowLoginTest, AnswersOfTheLogInTest) {
    struct Case {
        const char* xml;
        AllowLoginAnswer answer;
        // In cases that are not Allowed this is the -1 the loop starts with, because the type is
        // written for an allowed log-in alone.
        int32_t serverType;
    } cases[] = {
        {"<APPMODUser.AllowLogin><Result>1</Result><ServerType>2</ServerType></APPMODUser.AllowLogin>",
         AllowLoginAnswer::Allowed, 2},
        {"<APPMODUser.AllowLogin><Result>-4</Result><ServerType>1</ServerType></APPMODUser.AllowLogin>",
         AllowLoginAnswer::Allowed, 1},
        // The document is read in its order (the reader's cursor moves on
        // past "Result"), as the servers write it.
        {"<APPMODUser.AllowLogin><ServerType>1</ServerType><Result>1</Result></APPMODUser.AllowLogin>",
         AllowLoginAnswer::Incomplete, -1},
        {"<APPMODUser.AllowLogin><Result>7abc</Result><ServerType>1x</ServerType></APPMODUser.AllowLogin>",
         AllowLoginAnswer::Allowed, 1},
        // Not numbers: 0. A refusal, and an allowed log-in of server type 0.
        {"<APPMODUser.AllowLogin><Result>yes</Result><ServerType>1</ServerType></APPMODUser.AllowLogin>",
         AllowLoginAnswer::Refused, -1},
        {"<APPMODUser.AllowLogin><Result>1</Result><ServerType>main</ServerType></APPMODUser.AllowLogin>",
         AllowLoginAnswer::Allowed, 0},
        {"<APPMODUser.AllowLogin><Result>0</Result><ServerType>1</ServerType></APPMODUser.AllowLogin>",
         AllowLoginAnswer::Refused, -1},
        // 32 bits, as the servers send them.
        {"<APPMODUser.AllowLogin><Result>1</Result><ServerType>4294967298</ServerType></APPMODUser.AllowLogin>",
         AllowLoginAnswer::Allowed, 2147483647},
        {"<APPMODUser.AllowLogin><Result>1</Result></APPMODUser.AllowLogin>", AllowLoginAnswer::Incomplete, -1},
        {"<APPMODUser.AllowLogin><ServerType>1</ServerType></APPMODUser.AllowLogin>", AllowLoginAnswer::Incomplete, -1},
        {"<APPMODUser.Other><Result>1</Result><ServerType>1</ServerType></APPMODUser.Other>",
         AllowLoginAnswer::Incomplete, -1},
        {"<APPMODUser.AllowLogin><Result>1</Result><ServerType>1", AllowLoginAnswer::Incomplete, -1},
    };
    for (const Case& c : cases) {
        // A new object for each document, since reading moves its cursor and would affect the next
        // case.
        AppServerCommData data;
        data.SetXML(c.xml, std::strlen(c.xml), false);
        int32_t type = -1;
        EXPECT_EQ(EvaluateAllowLogin(data, type), c.answer) << c.xml;
        EXPECT_EQ(type, c.serverType) << c.xml;
    }
    // An object that was never given a document answers NoXml, which is kept apart from
    // Incomplete, the answer for a document that lacks what is needed.
    AppServerCommData none;
    int32_t type = -1;
    EXPECT_EQ(EvaluateAllowLogin(none, type), AllowLoginAnswer::NoXml);
}

}  // namespace
