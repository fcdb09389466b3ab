// The external web window's start: the command's fields, the forwarding
// page of addresses with a query (0600, removed once the program ended),
// the profile folder (0700) and the addresses and commands refused.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/browser/chromiumbackend.h"
#include "platform/browser/externalwindow.h"
#include "platform/browser/webbackend.h"
#include "platform/clock.h"
#include "platform/dynlib.h"
#include "platform/error.h"
#include "platform/percentencode.h"
#include "platform/process.h"
#include "tests/support/testenv.h"

namespace {

using namespace platform;
using namespace platform::web;

// A file that cannot be opened reads as "".
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives 0 when the path does not exist, which the tests below use to see that a page was removed.
uint32_t Mode(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Replaces the browser with a shell script that writes its arguments, one per line, to args.txt.
// The environment variable for the command points at that script, and the configuration folder is
// moved into the temporary one, so the profile is created there.
class ExternalWindowTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // The quoted "$@" keeps an argument with blanks whole, and each start overwrites args.txt.
        // The stream is a temporary closed at the end of the statement, so the script is complete
        // before it is run.
        std::ofstream(Dir() + "/fakeweb") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                                          << Dir() << "/args.txt\n";
        ASSERT_EQ(chmod((Dir() + "/fakeweb").c_str(), 0755), 0);
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
            // Copied, because the setenv below may invalidate the pointer from getenv; the flag
            // tells an unset variable from an empty one.
            savedConfig_ = old;
            hadConfig_ = true;
        }
        setenv("XDG_CONFIG_HOME", (Dir() + "/config").c_str(), 1);
        Use("{url} --window-position={x},{y} --window-size={w},{h} --user-data-dir={profile}");
    }
    void TearDown() override {
        unsetenv(kExternalWindowVariable);
        if (hadConfig_)
            setenv("XDG_CONFIG_HOME", savedConfig_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        TempDirTest::TearDown();
    }
    void Use(const std::string& arguments) {
        // The quotes keep the program's path in one piece if the folder's name has a blank.
        setenv(kExternalWindowVariable, ("\"" + Dir() + "/fakeweb\" " + arguments).c_str(), 1);
    }
    // Starts and waits for the end; the arguments it got, one per line.
    std::vector<std::string> Run(const std::string& url, const WindowPlace* place, ExternalWindowStart& start) {
        unsigned long handle = 0;
        EXPECT_TRUE(StartExternalWindow(url, place, start, handle)) << url << " " << GetLastError();
        siginfo_t info{};
        // Left for the process table to collect; a child that ended at once
        // may have been collected already when the page was handed over.
        const int waited = waitid(P_PID, static_cast<id_t>(handle), &info, WEXITED | WNOWAIT);
        EXPECT_TRUE(waited == 0 || errno == ECHILD) << errno;
        std::vector<std::string> lines;
        // Read after the wait, since the script has finished writing once it ended.
        std::istringstream args(Read(Dir() + "/args.txt"));
        for (std::string line; std::getline(args, line);) lines.push_back(line);
        lastHandle = handle;
        return lines;
    }
    unsigned long lastHandle = 0;

private:
    std::string savedConfig_;
    bool hadConfig_ = false;
};

TEST_F(ExternalWindowTest, FieldsAreFilledInPlaceAndArgumentsWithoutAPlaceAreLeftOut) {
    // The negative x shows that signs survive the filling: {x},{y} becomes -5,14.
    const WindowPlace place{-5, 14, 810, 578};
    ExternalWindowStart start;
    const std::string profile = Dir() + "/config/casino-webwindow";
    EXPECT_EQ(Run("https://portal.test/a", &place, start),
              (std::vector<std::string>{"https://portal.test/a", "--window-position=-5,14",
                                        "--window-size=810,578", "--user-data-dir=" + profile}));
    EXPECT_EQ(start.program, Dir() + "/fakeweb");
    // One more than the four the script printed, as "$@" leaves out the command's own name.
    EXPECT_EQ(start.arguments.size(), 5u);
    EXPECT_TRUE(start.forwardingPage.empty());
    EXPECT_EQ(Mode(profile), 0700u);

    // Values are not filled again; unknown fields stay.
    Use("{url} {other} --at={x},{y}");
    // With a null place {x} and {y} have no values, so --at={x},{y} goes as a whole, while the {x}
    // inside the address is left as it is.
    EXPECT_EQ(Run("https://portal.test/{x}", nullptr, start),
              (std::vector<std::string>{"https://portal.test/{x}", "{other}"}));
}

TEST_F(ExternalWindowTest, AnAddressWithAQueryGoesThroughAPrivatePageRemovedOnceTheWindowEnded) {
    // Time moves only by Advance here, so the minute can be checked to the millisecond. The clock
    // is in place before the window starts.
    ManualClock clock;
    ScopedClock scoped(clock);
    ExternalWindowStart start;
    // Holds a quote, an ampersand and angle brackets, characters that could break out of the
    // script string or the markup of the page.
    const std::string url = "https://portal.test/cashier?session=s3cr\"et&x=<1>#top";
    std::vector<std::string> args = Run(url, nullptr, start);
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args[0], "file://" + PercentEncode(start.forwardingPage, "-._~/"));
    // Other users can often see a process's arguments, so no part of the query may appear in them.
    for (const std::string& a : args) EXPECT_EQ(a.find("s3cr"), std::string::npos) << a;
    EXPECT_EQ(Mode(start.forwardingPage), 0600u);
    const std::string page = Read(start.forwardingPage);
    // The quote becomes %22 and <1> becomes %3C1%3E; the ampersand is written as \x26, which the
    // script reads back as an ampersand.
    EXPECT_NE(page.find("location.replace(\"https://portal.test/cashier?session=s3cr%22et\\x26x=%3C1%3E#top\")"),
              std::string::npos)
        << page;
    // The first < after the call has to be the one of the closing script tag.
    EXPECT_EQ(page.find('<', page.find("location.replace")), page.find("</script>")) << "no markup from the address";

    // A browser already running may take the page over from the program,
    // which then ends at once: the page stays a minute.
    bool alive = true;
    ASSERT_TRUE(IsProcessAlive(lastHandle, alive));
    EXPECT_FALSE(alive);
    EXPECT_EQ(Mode(start.forwardingPage), 0600u) << "kept for a while";
    // The ended process is asked about again after each step, and that call is what removes the
    // page: at 59999 ms it stays, at 60000 ms it goes.
    clock.Advance(59999);
    ASSERT_TRUE(IsProcessAlive(lastHandle, alive));
    EXPECT_EQ(Mode(start.forwardingPage), 0600u);
    clock.Advance(1);
    ASSERT_TRUE(IsProcessAlive(lastHandle, alive));
    EXPECT_EQ(Mode(start.forwardingPage), 0u) << "removed";

    // Files inside the program folder go as file:// addresses.
    // (The name is this process's own: test programs of one folder may run at once.)
    const std::string name = "externalwindow page " + std::to_string(getpid()) + ".html";
    const std::string own = ProgramFolder() + "/" + name;
    std::ofstream(own) << "x";
    // A bare path is accepted here because it lies in the program folder; /etc/passwd is refused
    // in the next test. The blanks in the name must arrive as %20.
    args = Run(own, nullptr, start);
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args[0].compare(0, 7, "file://"), 0) << args[0];
    EXPECT_NE(args[0].find(PercentEncode(name, "-._~")), std::string::npos) << args[0];
    // The program folder is not the temporary one, so the file has to be deleted by hand.
    std::remove(own.c_str());
}

TEST_F(ExternalWindowTest, RefusedAddressesAndCommands) {
    ExternalWindowStart start;
    unsigned long handle = 0;
    struct Case {
        const char* url;
        int error;
    };
    // The part before the filling has 20 characters, so the whole is 20 + kMaxExternalUrl - 19,
    // one more than the limit.
    const std::string longUrl = "https://portal.test/" + std::string(kMaxExternalUrl - 19, 'a');
    EXPECT_FALSE(StartExternalWindow(longUrl, nullptr, start, handle));
    EXPECT_EQ(GetLastError(), EACCES);
    // Other schemes, paths outside the program folder, blanks, line breaks and an empty address
    // all end in the same EACCES.
    for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "/etc/passwd", "mailto:a@b.test",
                            "https://portal.test/a b",
                            "https://portal.test/\n-x", "", "ftp://files.test/"}) {
        EXPECT_FALSE(StartExternalWindow(url, nullptr, start, handle)) << url;
        EXPECT_EQ(GetLastError(), EACCES) << url;
    }
    setenv(kExternalWindowVariable, (Dir() + "/nosuch {url}").c_str(), 1);
    EXPECT_FALSE(StartExternalWindow("https://portal.test/", nullptr, start, handle));
    EXPECT_EQ(GetLastError(), ENOENT);
    // The program is filled in even though the start failed, so a caller can name what was not
    // found.
    EXPECT_EQ(start.program, Dir() + "/nosuch");
    setenv(kExternalWindowVariable, "no-such-web-window-program {url}", 1);
    EXPECT_FALSE(StartExternalWindow("https://portal.test/", nullptr, start, handle));
    EXPECT_EQ(GetLastError(), ENOENT);
    // An empty program name is a malformed command, hence EINVAL instead of the ENOENT of a
    // missing program.
    setenv(kExternalWindowVariable, "\"\" {url}", 1);
    EXPECT_FALSE(StartExternalWindow("https://portal.test/", nullptr, start, handle));
    EXPECT_EQ(GetLastError(), EINVAL);
    unsetenv(kExternalWindowVariable);
    EXPECT_EQ(ExternalWindowCommand(),
              "chromium --app={url} --window-position={x},{y} --window-size={w},{h} --user-data-dir={profile}");
}

// Without the variable the built-in command runs its browser; on a machine
// without that browser the desktop's opener shows the page.
TEST_F(ExternalWindowTest, WithoutTheVariableTheBuiltInBrowserOrElseTheDesktopsOpenerShowsThePage) {
    unsetenv(kExternalWindowVariable);
    // The command's first word, up to the first blank.
    const std::string browser = ExternalWindowCommand().substr(0, ExternalWindowCommand().find(' '));
    // The programs on PATH are the test's own.
    struct PathScope {
        // Saves the old value before setting the new one; the destructor puts it back even when a
        // failed ASSERT leaves the test early.
        explicit PathScope(const std::string& path) : old(std::getenv("PATH") ? std::getenv("PATH") : "") {
            setenv("PATH", path.c_str(), 1);
        }
        ~PathScope() { setenv("PATH", old.c_str(), 1); }
        std::string old;
    } path(Dir() + "/bin");
    ASSERT_EQ(mkdir((Dir() + "/bin").c_str(), 0755), 0);
    ExternalWindowStart start;
    unsigned long handle = 0;
    // The folder on PATH is still empty, so neither the browser nor the opener is found, and the
    // browser is the one named as missing.
    EXPECT_FALSE(StartExternalWindow("https://portal.test/a", nullptr, start, handle));
    EXPECT_EQ(GetLastError(), ENOENT);
    EXPECT_EQ(start.program, browser);

    // A hard link gives the same script a second name; it still writes to the same args.txt.
    ASSERT_EQ(link((Dir() + "/fakeweb").c_str(), (Dir() + "/bin/xdg-open").c_str()), 0);
    const WindowPlace place{10, 20, 800, 600};
    // The opener gets the address alone, without the place; an address with a query still goes
    // through the forwarding page, as the next start shows.
    EXPECT_EQ(Run("https://portal.test/a", &place, start), std::vector<std::string>{"https://portal.test/a"});
    EXPECT_EQ(start.program, "xdg-open");
    const std::vector<std::string> args = Run("https://portal.test/cashier?session=s3cret", &place, start);
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0], "file://" + PercentEncode(start.forwardingPage, "-._~/"));

    // Now both programs exist and the browser is preferred.
    ASSERT_EQ(link((Dir() + "/fakeweb").c_str(), (Dir() + "/bin/" + browser).c_str()), 0);
    EXPECT_EQ(Run("https://portal.test/a", &place, start).at(0), "--app=https://portal.test/a");
    EXPECT_EQ(start.program, browser);
}

// A backend's function returns the name of the program it lacks, or "" if it can run. Without the
// variable, the first registered one that can run is taken.
TEST(WebBackendTest, TheBackendNamedOrTheFirstThatCanRunIsChosen) {
    unsetenv(kBackendVariable);
    UnregisterBackend(kChromiumKind);  // the built-in kind, which may run here
    BackendKind chosen;
    std::string missing;
    EXPECT_FALSE(ChooseBackend(chosen, missing));
    EXPECT_EQ(missing, "a web backend");

    RegisterBackend({"first", [] { return std::string("first-program"); }, nullptr});
    RegisterBackend({"second", [] { return std::string(); }, nullptr});
    RegisterBackend({"third", [] { return std::string(); }, nullptr});
    ASSERT_TRUE(ChooseBackend(chosen, missing));
    EXPECT_EQ(chosen.name, "second");
    // Registering a name again replaces its entry; "second" now lacks a program, so the choice
    // moves on to "third".
    RegisterBackend({"second", [] { return std::string("second-program"); }, nullptr});
    ASSERT_TRUE(ChooseBackend(chosen, missing));
    EXPECT_EQ(chosen.name, "third");

    setenv(kBackendVariable, "first", 1);
    // A backend asked for by name has no fallback: "third" could run, yet the choice fails and
    // reports what "first" lacks.
    EXPECT_FALSE(ChooseBackend(chosen, missing));
    EXPECT_EQ(missing, "first-program");
    setenv(kBackendVariable, "fourth", 1);
    EXPECT_FALSE(ChooseBackend(chosen, missing));
    // For an unknown name, the name itself is reported as missing.
    EXPECT_EQ(missing, "fourth");
    setenv(kBackendVariable, kStandInName, 1);
    EXPECT_FALSE(ChooseBackend(chosen, missing));
    // This name fails too, but with nothing reported as missing.
    EXPECT_EQ(missing, "");
    UnregisterBackend("third");
    unsetenv(kBackendVariable);
    EXPECT_FALSE(ChooseBackend(chosen, missing));
    // With none able to run, the report is about the first one registered, not the last one tried.
    EXPECT_EQ(missing, "first-program");
    for (const char* name : {"first", "second"}) UnregisterBackend(name);

    // The second argument lists extra characters to keep. The slash is not in it here and becomes
    // %2F, unlike in the page addresses above; the two UTF-8 bytes are encoded one by one.
    EXPECT_EQ(PercentEncode("a b/+=\xC3\xA9~", "~"), "a%20b%2F%2B%3D%C3%A9~");
}

} // namespace
