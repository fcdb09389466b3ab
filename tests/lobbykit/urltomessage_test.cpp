// Pages' "message://" addresses turned into internal messages, and the
// allow-list that decides which names may be sent from outside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basekit/foundation/messaging/msgcoord.h"
#include "lobbykit/browser/messageallowlist.h"
#include "lobbykit/browser/urltomessageconverter.h"
#include "tests/lobbykit/messagesniffer.h"
#include "tests/support/testenv.h"

namespace {

using common::MessageAllowList;
using common::URLToMessageConverter;

using testmsg::Sniffer;

// Both the allow-list and the message queue are process-wide singletons, so every test begins with
// exactly "X.Y" and "Name" allowed. TearDown first drains the queue and then clears the list, so
// that neither reaches the next test.
class UrlToMessageTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        MessageAllowList::Instance().Clear();
        MessageAllowList::Instance().Allow("X.Y");
        MessageAllowList::Instance().Allow("Name");
    }
    void TearDown() override {
        msgcoord::Coordinator::Instance().ProcessQueue();
        MessageAllowList::Instance().Clear();
        FoundationTest::TearDown();
    }
    // The messages a URL sent ("" when it answered false).
    std::string Sent(const std::string& url) {
        // The sniffer has to exist before the queue is processed, because a dispatched message is
        // only queued and is seen when ProcessQueue delivers it.
        Sniffer sniffer;
        const bool sent = URLToMessageConverter::ConvertAndDispatch(url);
        msgcoord::Coordinator::Instance().ProcessQueue();
        // The answer must agree with the delivery: true exactly when at least one message was
        // seen. The texts are then joined without a separator, so a second, unwanted message would
        // spoil the comparison.
        EXPECT_EQ(sent, !sniffer.seen.empty()) << url;
        std::string all;
        for (const std::string& s : sniffer.seen) all += s;
        return all;
    }
    static std::string Log() { return testenv::ReadFile("logs/log.txt"); }
};

TEST_F(UrlToMessageTest, AddressesBecomeNamedMessagesWithTheirArguments) {
    struct Case {
        const char* url;
        const char* sent;
    };
    // The escapes are decoded before the address is split: "%26" separates arguments like a plain
    // "&", and "%3F" ends the name like "?". An empty argument counts in the middle ("a&&b") or
    // alone ("&"), but "a&" gives just "a".
    for (const Case& k : {
             // After "%" two characters are read as a hex number in a lenient way: "4z" gives 4,
             // "-1" gives 0xFF and " 7" gives 7. With no digit at all, or fewer than two
             // characters left, the whole address is refused.
             Case{"message://X.Y?p&7", "X.Y|p|7"},
             Case{"message://X.Y/", "X.Y"},
             Case{"message://X.Y", "X.Y"},
             Case{"message://Name?a&&b", "Name|a||b"},
             Case{"message://Name?a&", "Name|a"},
             Case{"message://Name?", "Name"},
             Case{"message://Name?&", "Name|"},
             Case{"message://Name?x%26y", "Name|x|y"},
             Case{"message://Name%3Fq", "Name|q"},
             Case{"message://Name?%41", "Name|A"},
             Case{"message://Name?%4z", "Name|\x04"},
             Case{"message://Name?%-1", "Name|\xFF"},
             Case{"message://Name?% 7", "Name|\x07"},
             Case{"message://Name?a+b", "Name|a+b"},
             Case{"message://Name?a?b=c", "Name|a?b=c"},
             Case{"message://?x", ""},
             Case{"MESSAGE://Name", ""},
             Case{"message:/Name", ""},
             Case{"message://Name?%4", ""},
             Case{"message://Name?%zz", ""},
             Case{"message://Name?%", ""},
             Case{"message:///", ""},
             Case{"", ""},
         })
        EXPECT_EQ(Sent(k.url), k.sent) << k.url;

    // At most 8,192 characters.
    const std::string head = "message://Name?";
    // The limit counts the whole address: the head has 15 characters, so 8,177 letters still pass
    // and 8,178 do not.
    EXPECT_EQ(Sent(head + std::string(8192 - head.size(), 'a')), "Name|" + std::string(8192 - head.size(), 'a'));
    EXPECT_EQ(Sent(head + std::string(8193 - head.size(), 'a')), "");
}

TEST_F(UrlToMessageTest, OnlyAllowedNamesAreSentAndRefusalsAreLoggedOnce) {
    MessageAllowList& list = MessageAllowList::Instance();
    EXPECT_TRUE(list.AllowPrefix("QTS.Open"));
    EXPECT_FALSE(list.AllowPrefix(""));
    EXPECT_FALSE(list.Allow(""));
    EXPECT_FALSE(list.Allow("Mouse.Click"));
    // The prefix is accepted although it covers "Mouse.Click"; the refusal of that one name is
    // checked again at sending, while "Mousetrap" passes.
    EXPECT_TRUE(list.AllowPrefix("Mou"));

    EXPECT_EQ(Sent("message://QTS.OpenPortalPage?cashier"), "QTS.OpenPortalPage|cashier");
    EXPECT_EQ(Sent("message://QTS.Open"), "QTS.Open");
    // Shares only "QTS." with the allowed prefix. It is sent twice, with different arguments, to
    // show below that the log line depends on the name alone.
    EXPECT_EQ(Sent("message://QTS.URL?x"), "");
    EXPECT_EQ(Sent("message://QTS.URL?y"), "");
    EXPECT_EQ(Sent("message://Mouse.Click?1&2"), "") << "never the mouse";
    EXPECT_EQ(Sent("message://Mousetrap"), "Mousetrap");
    EXPECT_EQ(Sent("message://X.Y.Z"), "") << "names are exact";
    EXPECT_TRUE(list.IsAllowed("X.Y"));
    EXPECT_FALSE(list.IsAllowed("x.y")) << "case counts";

    const std::string log = Log();
    const std::string refused = "MessageAllowList: message 'QTS.URL' from a page refused: it is not allowed.";
    EXPECT_NE(log.find(refused), std::string::npos);
    // The first and the last occurrence are the same one, so the line stands there once.
    EXPECT_EQ(log.find(refused), log.rfind(refused)) << "once per name";
    EXPECT_NE(log.find("MessageAllowList: message 'Mouse.Click' from a page refused"), std::string::npos);
    EXPECT_NE(log.find("MessageAllowList: 'Mouse.Click' cannot be allowed."), std::string::npos);

    // Another sender, the same list.
    EXPECT_TRUE(list.Admit("X.Y", "an outside process"));
    EXPECT_FALSE(list.Admit("Other", "an outside process"));
    EXPECT_NE(Log().find("message 'Other' from an outside process refused"), std::string::npos);
    // "%0A" decodes to a line break, which the log shows as "?", so the text after it cannot begin
    // a log line.
    EXPECT_EQ(Sent("message://Fake%0A[Error] forged?x"), "");
    EXPECT_NE(Log().find("message 'Fake?[Error] forged' from a page refused"), std::string::npos)
        << "no line of the page's own";
    list.Clear();
    EXPECT_EQ(Sent("message://X.Y"), "");
}

} // namespace
