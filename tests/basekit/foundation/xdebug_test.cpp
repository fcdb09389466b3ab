// Debug options file and error reports.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "basekit/foundation/process/globals.h"
#include "basekit/foundation/process/languagetool.h"
#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/logging/xdebug.h"
#include "tests/support/testenv.h"

namespace {

// The callback takes just a name and a value, with no context to pass along, so the pairs are
// gathered here, in file order. SetUp empties the list, otherwise one test would see the pairs of
// another.
std::vector<std::pair<std::string, std::string>> g_other;

// Building the pair copies both texts, so it does not depend on the buffers behind the pointers.
void CollectOther(char* name, char* value) { g_other.emplace_back(name, value); }

class DebugOptionsTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        g_other.clear();
    }
};

TEST_F(DebugOptionsTest, ReadsKnownNamesIntoTheGlobalsAndHandsOthersOn) {
    // Starts at 1 so that "debugflag=off" has something to change.
    glb->debugFlag = 1;
    glb->validate = 0;
    const std::string longValue(100, 'v');
    // The file mixes both line endings, and its last line has none but still counts. Blanks and
    // quotes around names and values are trimmed, and case does not matter for known names. The
    // five lines from "a=on" to "x y" lack a usable name or value and reach neither the globals
    // nor the callback.
    testenv::WriteFile("debug.txt",
                       "validate   =   on\r\n"
                       "DebugScreen=\"ON\"\r\n"
                       "debugflag=off\n"
                       "ActiveServer = false\n"
                       "loglaggtime= 250 ms\n"
                       "logforcecrash=YES\n"
                       "logdebughere=somewhere-very-far-away\n"
                       "a=on\n"                // one character before '='
                       "=debugflag\n"
                       "nameonly\n"
                       "ab=\n"                 // nothing after '='
                       "x y =  ''  \n"         // value empty once trimmed
                       "key=a=b\n"             // cut at the last '='
                       "  'spaced name' = ' v '\n"
                       "unknown=value" +
                           std::string("\nlongname=") + longValue + "\n" +
                           "tail=last");
    xGetDebugOptions("debug.txt", CollectOther);

    EXPECT_EQ(glb->validate, 0);
    EXPECT_EQ(glb->debugScreen, 1);
    EXPECT_EQ(glb->debugFlag, 0);
    EXPECT_EQ(glb->activeServer, 0);
    // The number is read up to the first other character, so " ms" is ignored.
    EXPECT_EQ(glb->logLagTime, 250);
    EXPECT_EQ(glb->logForceCrash, 1);
    // 15 characters are left of the 23 or more in the file.
    EXPECT_STREQ(glb->debugHere, "somewhere-very-");  // cut to the field
    // A line is read 98 characters at a time: the rest of the long line has
    // no '=' and is dropped.
    EXPECT_EQ(g_other, (std::vector<std::pair<std::string, std::string>>{
                           {"key=a", "b"},  // the name keeps the first '='
                           {"spaced name", "v"},
                           {"unknown", "value"},
                           {"longname", longValue.substr(0, 98 - 9)},
                           {"tail", "last"},
                       }));
}

// The process's translator tool, made with the globals, takes its option
// before the caller sees it.
TEST_F(DebugOptionsTest, TheTranslatorToolTakesItsOption) {
    // Stops here if there is no tool, as it is dereferenced below.
    ASSERT_NE(glb->languageTool, nullptr);
    testenv::WriteFile("debug.txt", "ShowTextFrames = yes\nother=1\n");
    xGetDebugOptions("debug.txt", CollectOther);
    EXPECT_TRUE(glb->languageTool->IsDialogShow());
    EXPECT_EQ(g_other, (std::vector<std::pair<std::string, std::string>>{{"other", "1"}}));
}

TEST_F(DebugOptionsTest, ValuesOtherThanTheSwitchWords) {
    struct Case {
        const char* line;
        // A pointer to member lets a row of the table name the global it is about.
        int32_t SGlobals::*field;
        // Differs from the expected value, so that a line without effect shows up; the exception
        // is "activeserver=true", where keeping the 5 is the point.
        int32_t before;
        int32_t after;
    } cases[] = {
        {"debugscreen=yes", &SGlobals::debugScreen, 1, 0},
        {"debugflag=ON", &SGlobals::debugFlag, 0, 1},
        {"activeserver=true", &SGlobals::activeServer, 5, 5},
        {"activeserver=FALSE", &SGlobals::activeServer, 5, 0},
        {"loglaggtime=12abc", &SGlobals::logLagTime, 0, 12},
        {"loglaggtime=99999999999", &SGlobals::logLagTime, 0, INT32_MAX},
        {"loglaggtime=none", &SGlobals::logLagTime, 7, 0},
        {"logforcecrash=on", &SGlobals::logForceCrash, 1, 0},
    };
    for (const Case& c : cases) {
        // The words differ by option: "on" sets debugFlag but turns logForceCrash off, and "yes"
        // turns debugScreen off. The lag time takes leading digits, gives 0 without them and stops
        // at INT32_MAX.
        glb->*c.field = c.before;
        testenv::WriteFile("debug.txt", c.line);
        // No callback is needed while the file holds known names only.
        xGetDebugOptions("debug.txt", nullptr);
        EXPECT_EQ(glb->*c.field, c.after) << c.line;
    }
    // This option runs the other way round: "on" in either spelling gives 0 and the other words
    // here give 1.
    const struct {
        const char* value;
        uint8_t validate;
    } validate[] = {{"on", 0}, {"On", 0}, {"off", 1}, {"yes", 1}, {"true", 1}};
    for (const auto& v : validate) {
        // 7 is neither outcome, so both 0 and 1 prove that the line was applied.
        glb->validate = 7;
        testenv::WriteFile("debug.txt", std::string("validate=") + v.value);
        xGetDebugOptions("debug.txt", nullptr);
        EXPECT_EQ(glb->validate, v.validate) << v.value;
    }
}

TEST_F(DebugOptionsTest, MissingFileChangesNothing) {
    glb->debugFlag = 3;
    xGetDebugOptions("no-such-file.txt", CollectOther);
    // A null path is treated like a missing file.
    xGetDebugOptions(nullptr, CollectOther);
    EXPECT_EQ(glb->debugFlag, 3);
    EXPECT_TRUE(g_other.empty());
}

// Each file sets a different global, so the two lookups are proved separately: one for the case of
// a file name, one for a folder in other case behind a backslash.
TEST_F(DebugOptionsTest, PathWithBackslashesAndOtherCase) {
    testenv::WriteFile("Options.txt", "debugflag=on\n");
    ASSERT_EQ(::mkdir("cfg", 0700), 0);
    testenv::WriteFile("cfg/Debug.TXT", "debugscreen=on\n");
    xGetDebugOptions("options.txt", nullptr);
    xGetDebugOptions("CFG\\debug.txt", nullptr);
    EXPECT_EQ(glb->debugFlag, 1);
    EXPECT_EQ(glb->debugScreen, 1);
}

// ---- Error reports ----

class ErrorRecorder : public msgcoord::Subscriber {
public:
    void HandleMessage(const msgcoord::Message& message) override {
        // A failed ASSERT returns from this function, so the argument below is read only when
        // there is exactly one.
        ASSERT_EQ(message.ArgumentCount(), 1);
        received.push_back(message.Arguments()[0]);
    }
    std::vector<std::string> received;
};

class ErrorReportTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        coordinator.Enable(true);
        // The coordinator is shared by the whole process. Delivering what is still queued before
        // subscribing keeps messages of earlier tests out of the recorder.
        coordinator.ProcessQueue();
        recorder.AddSubscription("ERROR");
    }
    std::string Log() { return testenv::ReadFile("logs/log.txt"); }
    msgcoord::Coordinator& coordinator = msgcoord::Coordinator::Instance();
    ErrorRecorder recorder;
};

TEST_F(ErrorReportTest, ReportsGoToTheLogAndToSubscribersOnTheNextDelivery) {
    testenv::EnableLogging();
    // The line number is 2^32 + 100; cut to 32 bits it would be logged as 100.
    EXPECT_EQ(xErrorTxt2Debug("disk full", "writer.cpp", 4294967396ul), 0);
    EXPECT_FALSE(ErrorfDebug("lost %d of %s", 3, "five"));
    EXPECT_EQ(xErrorfDebug("%s", "third"), 0);
    EXPECT_TRUE(recorder.received.empty());  // delivery is asynchronous
    coordinator.ProcessQueue();

    const std::string log = Log();
    const std::string first = "OLD - ERROR disk full (file: writer.cpp, line: 4294967396)\n";
    EXPECT_NE(log.find(first), std::string::npos) << log;
    EXPECT_NE(log.find("OLD - ERROR lost 3 of five\n"), std::string::npos) << log;
    EXPECT_NE(log.find("OLD - ERROR third\n"), std::string::npos) << log;
    // Every error line of the log is broadcast as well, before the report's
    // own message with its bare text.
    ASSERT_EQ(recorder.received.size(), 6u);
    // Three reports make six messages: the even places hold log lines, the odd ones the bare
    // texts. The log line is searched for, not compared, as it may carry more than the report.
    EXPECT_NE(recorder.received[0].find(first), std::string::npos);
    EXPECT_EQ(recorder.received[1], "disk full");
    EXPECT_EQ(recorder.received[3], "lost 3 of five");
    EXPECT_EQ(recorder.received[5], "third");
}

TEST_F(ErrorReportTest, SubscribersHearReportsWithoutLoggingAndTextsAreCut) {
    const std::string longText(6000, 'x');
    EXPECT_FALSE(ErrorfDebug("%s", longText.c_str()));
    xErrorTxt2Debug(nullptr, nullptr, 1);
    coordinator.ProcessQueue();
    // With logging off there is one message for each report, not two. The formatted text keeps
    // 4999 of its 6000 characters, and a null text arrives as an empty string.
    EXPECT_EQ(recorder.received, (std::vector<std::string>{longText.substr(0, 4999), ""}));
}

// dprintf2 takes a va_list, so a variadic function has to stand in front of it. The attribute has
// the compiler check the arguments against the format.
__attribute__((format(printf, 1, 2))) void CallDprintf2(const char* format, ...) {
    va_list args;
    va_start(args, format);
    dprintf2(format, args);
    va_end(args);
}

TEST_F(ErrorReportTest, Dprintf2LogsAtDebugLevelOnly) {
    testenv::EnableLogging();
    CallDprintf2("value %d", 42);
    coordinator.ProcessQueue();
    EXPECT_NE(Log().find("OLD - DEBUG value 42\n"), std::string::npos);
    // Unlike an error line, a debug line is not broadcast to the "ERROR" subscriber.
    EXPECT_TRUE(recorder.received.empty());
}

} // namespace
