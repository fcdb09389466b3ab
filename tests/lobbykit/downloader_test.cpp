// The module downloader in temporary install trees: a server map with its
// modules and files, the real file check (on the downloader's CThread) and
// the real installer pipeline, whose engine "fetches" by copying from a
// "server" folder (fakeengine.h); one test runs the real download engine
// against nginx over https. Each test runs in a child process: the
// module status table and the check callbacks are process-wide.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "basekit/foundation/files/archive.h"
#include "basekit/foundation/messaging/msgcoord.h"
#include "basekit/foundation/process/globals.h"
#include "basekit/resources/languagehandler.h"
#include "basekit/resources/virtualfilemanager.h"
#include "common/update/fversioncallbacks.h"
#include "common/update/modstatus.h"
#include "lobbykit/business/downloads/binstaller.h"
#include "lobbykit/business/downloads/downloader.h"
#include "tests/lobbykit/configpeer.h"
#include "tests/lobbykit/fakeengine.h"
#include "tests/lobbykit/messagesniffer.h"
#include "tests/platform/peers.h"
#include "tests/support/modulelistfixture.h"
#include "tests/support/testenv.h"
#include "tests/support/tlspeers.h"
#include "tests/wirekit/testhttp.h"
#include "timer/timer.h"
#include "wirekit/sockets/socketticker.h"
#include "wirekit/sockets/sslsocket.h"

namespace common {

// Reaches the unit building of the downloader.
class DownloaderTestPeer {
public:
    // Builds the units straight from the given modules, so a test can look at selection and sort
    // order without a server map, a file check or a pipeline.
    static void Setup(Downloader& d, const std::vector<GamestxtCFVModule*>& modules) { d.SetupDownloadUnits(modules); }
    // Handed out by reference, so the tests read the live list that SetupDownloadUnits filled, in
    // its sorted order.
    static std::vector<Downloader::DownloadUnit>& Units(Downloader& d) { return d.m_units; }
    // Stands in for a request that also wants modules that are not there yet. Without it, and
    // without the forced download setting, an uninstalled module gets no unit.
    static void InstallMissing(Downloader& d) { d.m_installMissing = true; }
    // Brings the ModuleInfo of one module in line with its record in the module status table,
    // without any request running.
    static void Sync(Downloader& d, const std::string& name) { d.SyncModuleStatus(name); }
};

} // namespace common

namespace {

using common::Downloader;

using testenv::FileLine;
using testenv::ServerFile;

// Writes one module block of a server map. A file in files belongs to the module and carries its
// own file line, while a name in indFiles is only a reference to a file that another module
// describes, as shared.dll is for Alpha and Beta further down. The caller puts the blocks one
// after the other, so the closing brace and line end are part of the text.
std::string Module(const std::string& name, bool must, const std::vector<ServerFile>& files,
                   const std::vector<std::string>& indFiles = {}, const char* mode = "Normal") {
    std::string text = "{ = module, " + name + "\nDescription = d\nClassname = c\nPackedFile = TRUE, modules/" + name +
                       ".rpk, TRUE, 1, TRUE, 1\nMode = " + mode + "\nMustDownload = " + (must ? "TRUE" : "FALSE") + "\n";
    for (const ServerFile& f : files) text += FileLine(f);
    for (const std::string& f : indFiles) text += "IndFile = " + f + "\n";
    return text + "}\n";
}

// The downloader with the fake engine in its pipeline.
class TestDownloader : public Downloader {
public:
    // Borrowed from the pipeline, which owns the engine. Null until the first request makes the
    // pipeline, so frame callbacks must test it before use, and no longer to be followed once
    // Exit() has taken the pipeline down.
    FakeEngine* engine = nullptr;
    // Read when the pipeline is made, so a test must set it before its first request. Later on the
    // engine's own hold is the one to change.
    bool holdEngine = false;

protected:
    std::unique_ptr<BInstaller> MakeInstaller(CFVModuleHandler*) override {
        auto fake = std::make_unique<FakeEngine>();
        // The raw pointer is taken before the move below, as fake is empty afterwards.
        engine = fake.get();
        engine->hold = holdEngine;
        return std::make_unique<BInstaller>(std::move(fake), 0);
    }
};

// At file scope because the downloader takes a plain function pointer, which cannot capture a
// test's local value. A test may change it between frames to let the disk fill up.
unsigned long long g_free = 0;
bool FreeSpace(const char*, unsigned long long& bytes) {
    bytes = g_free;
    return true;
}

// The tests install "poker library v1" as the outdated copy. Both texts are 16 characters long, so
// the two versions differ in content and not in size. The 16 bytes also turn up in the space
// figures below.
const ServerFile kLib{"poker.dll", "poker library v2"};
const ServerFile kText{"readme.txt", "read me"};

// Lays out an install tree in the test's own folder: srvmap.lst, modstatus.lst and the installed
// files at the top, and the packed files to fetch under server/. The tree is written by the parent
// before InChild, and the child works on the same files, so the parent can also read the log a
// child leaves behind.
class DownloaderTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        // The fake engine copies from this folder, so it must exist before Serve() writes the .rpk
        // files into it.
        ASSERT_EQ(mkdir("server", 0700), 0);
    }
    void Serve(const std::string& modules, const std::vector<ServerFile>& files, const std::string& extra = "") {
        // The extra text lands between the modules and the mirror block, at the top level of the
        // map, which is where restartfile lines and a Delta block belong. The mirror address is
        // only there to make the map complete, as the fake engine contacts no host.
        testenv::WriteFile("srvmap.lst", modules + extra + "{ = FileFtps\nftp = https://mirror.example, u, p, d\n}\n");
        // The .rpk files hold the plain content without any packing, so what arrives on disk can
        // be compared directly with ServerFile::content.
        for (const ServerFile& f : files) testenv::WriteFile("server/" + f.name + ".rpk", f.content);
    }
    // The module "Poker" of one file (kLib), installed with the given content.
    void ServeInstalledPoker(const std::string& installed) {
        Serve(Module("Poker", true, {kLib}), {kLib});
        testenv::WriteFile(kLib.name, installed);
        // Record 1 stands for installed and 2 for out of date. With 1 the module counts as current
        // until the file check finds otherwise.
        testenv::WriteFile("modstatus.lst", "modstatus = Poker, 1\n");
    }
    bool Logged(const std::string& line) const {
        return testenv::ReadFile("logs/log.txt").find(line) != std::string::npos;
    }
    // Runs body in a child process; its checks count.
    void InChild(const std::function<void()>& body) {
        // A failed ASSERT leaves only body, not this lambda, so the failure state is read
        // afterwards and becomes the exit code. Without that code the parent would never learn of
        // a check that failed in the child.
        peers::Child child([&](peers::Child&) {
            body();
            return ::testing::Test::HasFailure() ? 1 : 0;
        });
        ASSERT_TRUE(child.Started());
        EXPECT_EQ(child.Wait(), 0) << "the child's checks failed (see above)";
    }
    // Hands out what is queued at this moment. An answer that a receiver sends while handling a
    // message may need a second call to arrive, which is why some tests call it twice in a row.
    static void Deliver() { msgcoord::Coordinator::Instance().ProcessQueue(); }
    // Frames (50 ms each) until the downloader is idle; false when a tick
    // fails or it never gets there.
    bool RunToIdle(Downloader& d, const std::function<void()>& frame = nullptr) {
        // The order within a frame matters: messages first, so the tick sees their effect, then
        // the tick, then the callback, which therefore sees the state the tick left. The clock
        // moves last. The bound keeps a downloader that hangs from blocking the test run; it ends
        // in false instead.
        for (int i = 0; i < 1000000; ++i) {
            Deliver();
            if (!d.Tick()) return false;
            if (frame) frame();
            clock.Advance(50);
            if (!d.IsActive()) {
                // The last tick may have queued the closing messages, such as ValidatingEnded, and
                // the tests look at the last line seen.
                Deliver();
                return true;
            }
            // The file check runs on a real thread while the clock here is simulated, so the loop
            // gives the processor away to let the worker get on.
            std::this_thread::yield();
        }
        return false;
    }
    // The downloader's messages, in order.
    static std::vector<std::string> Seen(const testmsg::Sniffer& sniffer) {
        std::vector<std::string> seen;
        for (const std::string& line : sniffer.seen) {
            // The prefix "Downloader." is 11 characters long. Messages of other senders, among
            // them the ones the tests send themselves, are left out.
            if (line.compare(0, 11, "Downloader.") == 0) seen.push_back(line);
        }
        return seen;
    }
    // Compares whole lines, arguments included: "Downloader.DownloadError" does not match
    // "Downloader.DownloadErrorInsufficientDiskSpace|..." or "Downloader.DownloadError|down".
    static bool Has(const std::vector<std::string>& seen, const std::string& line) {
        return std::find(seen.begin(), seen.end(), line) != seen.end();
    }
    // A downloader that has the server map.
    static void Ready(Downloader& d) {
        // Init() has to come first, since the downloader must be listening when the success
        // message is delivered. A failed ASSERT here returns only from Ready(), so the test itself
        // goes on, but the child still reports the failure.
        ASSERT_TRUE(d.Init());
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("FilemapClient.Success"));
        Deliver();
    }
};


// The installed file equals the one on the server, so the check finds nothing to fetch and the
// request ends after it, with no download messages in between.
TEST_F(DownloaderTest, NothingToFetchEndsTheRequestWithoutDownload) {
    ServeInstalledPoker(kLib.content);
    InChild([&] {
        testmsg::Sniffer sniffer;
        TestDownloader d;
        Ready(d);
        EXPECT_TRUE(d.InstallAndUpdateAllModules(false));
        EXPECT_TRUE(RunToIdle(d));
        std::vector<std::string> seen = Seen(sniffer);
        // How many progress and status lines appear depends on the timing of the worker and the
        // timer, so they are taken out before the exact sequence is compared.
        seen.erase(std::remove_if(seen.begin(), seen.end(),
                                  [](const std::string& line) {
                                      return line.find("ValidationProgress") != std::string::npos ||
                                             line.find("StatusChanged") != std::string::npos;
                                  }),
                   seen.end());
        EXPECT_EQ(seen, (std::vector<std::string>{"Downloader.ValidatingStart", "Downloader.ValidatingStarted",
                                                  "Downloader.ValidatingEnd", "Downloader.ValidatingCompleted|1",
                                                  "Downloader.ValidatingEnded|0"}));
        ASSERT_NE(d.GetModuleInfo("Poker"), nullptr);
        EXPECT_EQ(d.GetModuleInfo("Poker")->GetStatus(), Downloader::ModuleInfo::Installed);
        // One check is enough here. A second one follows only after a download, to verify what was
        // fetched.
        EXPECT_EQ(d.GetNumCompletedValidations(), 1);
    });
}

// Two files are served but only poker.dll is out of date, so the single batch must hold just that
// one. The engine is held to make the progress figures predictable.
TEST_F(DownloaderTest, DirtyFileIsUpdatedWithRisingProgress) {
    Serve(Module("Poker", true, {kLib, kText}), {kLib, kText});
    testenv::WriteFile(kLib.name, "poker library v1");
    testenv::WriteFile(kText.name, kText.content);
    testenv::WriteFile("modstatus.lst", "modstatus = Poker, 1\n");
    InChild([&] {
        testmsg::Sniffer sniffer;
        TestDownloader d;
        d.holdEngine = true;
        Ready(d);
        ASSERT_TRUE(d.InstallAndUpdateAllModules(false));
        int frames = 0;
        EXPECT_TRUE(RunToIdle(d, [&] {
            if (!d.engine || !d.engine->busy) return;
            // Half, then all of the bytes, then the engine lets go.
            d.engine->total = 100;
            // Busy frames 1 to 4 report 50 of 100 bytes, and from frame 5 on it is 100 of 100. The
            // hold is dropped in frame 9, which leaves several 50 ms frames at each figure for the
            // downloader to publish it.
            d.engine->done = ++frames < 5 ? 50 : 100;
            if (frames > 8) d.engine->hold = false;
        }));
        const std::vector<std::string> seen = Seen(sniffer);
        EXPECT_TRUE(Has(seen, "Downloader.DownloadStarted"));
        // Fetching takes up the first 0.8 of the scale: half the bytes give 0.5 * 0.8 = 0.4, and
        // all of them give 0.8. A finished transfer is therefore not shown as 1 yet.
        EXPECT_TRUE(Has(seen, "Downloader.DownloadProgress|Poker|0.4"));
        EXPECT_TRUE(Has(seen, "Downloader.DownloadProgress|Poker|0.8"));
        EXPECT_TRUE(Has(seen, "Downloader.DownloadFinished"));
        EXPECT_EQ(seen.back(), "Downloader.ValidatingEnded|0");
        EXPECT_EQ(testenv::ReadFile(kLib.name), kLib.content);
        ASSERT_NE(d.engine, nullptr);
        EXPECT_EQ(d.engine->batches, (std::vector<std::vector<std::string>>{{"poker.dll.rpk"}}));
        EXPECT_TRUE(Logged("AddDownloadFileIfDirty: Upgrading poker.dll with poker.dll.rpk"));
        EXPECT_EQ(d.GetModuleInfo("Poker")->GetStatus(), Downloader::ModuleInfo::Installed);
        EXPECT_FALSE(d.IsActive());
    });
}

// The restartfile line names db.dll_ as the pending name of db.dll. The new content must land
// there while db.dll keeps its old text, whether the units are fetched together or one by one.
TEST_F(DownloaderTest, FileInUseIsWrittenUnderItsPendingNameInBothModes) {
    const ServerFile db{"db.dll", "database library v2"};
    for (bool singleUnit : {false, true}) {
        SCOPED_TRACE(singleUnit ? "single unit" : "all units");
        Serve(Module("Main", true, {db}), {db}, "restartfile = db.dll, db.dll_, TRUE\n");
        testenv::WriteFile("db.dll", "database library v1");
        testenv::WriteFile("modstatus.lst", "modstatus = Main, 1\n");
        // The first round leaves its pending file behind. Left in place, it would make the second
        // round pass without a download.
        remove("db.dll_");
        InChild([&] {
            testmsg::Sniffer sniffer;
            TestDownloader d;
            Ready(d);
            ASSERT_TRUE(d.InstallAndUpdateModules({"Main"}, singleUnit));
            EXPECT_TRUE(RunToIdle(d));
            EXPECT_EQ(testenv::ReadFile("db.dll_"), db.content);
            EXPECT_EQ(testenv::ReadFile("db.dll"), "database library v1");
            EXPECT_TRUE(d.IsRestartNeeded());
            const std::vector<std::string> seen = Seen(sniffer);
            ASSERT_FALSE(seen.empty());
            // The argument is 1 because a file waits for a restart, in step with
            // IsRestartNeeded(). Runs that replace their files directly end with 0.
            EXPECT_EQ(seen.back(), "Downloader.ValidatingEnded|1");
        });
    }
}

TEST_F(DownloaderTest, TooLittleSpaceStopsBeforeTheDownload) {
    // The two files add up to 3000 bytes. On top of the download the downloader wants 10 MiB to
    // stay free, so it requires 10485760 + 3000 = 10488760 bytes, and the 5000000 on offer fall
    // short.
    const ServerFile a{"a.dll", std::string(1000, 'a')}, b{"b.dll", std::string(2000, 'b')};
    Serve(Module("Main", true, {a, b}), {a, b});
    testenv::WriteFile("a.dll", "old");
    testenv::WriteFile("b.dll", "old");
    testenv::WriteFile("modstatus.lst", "modstatus = Main, 1\n");
    InChild([&] {
        testmsg::Sniffer sniffer;
        g_free = 5000000;
        Downloader::SetFreeSpaceFunction(&FreeSpace);
        TestDownloader d;
        Ready(d);
        ASSERT_TRUE(d.InstallAndUpdateAllModules(false));
        EXPECT_TRUE(RunToIdle(d));
        const std::vector<std::string> seen = Seen(sniffer);
        // The arguments are the free space and then the required space. This has to be the last
        // message: the request ends here, before DownloadStarted and without a check afterwards.
        EXPECT_EQ(seen.back(), "Downloader.DownloadErrorInsufficientDiskSpace|5000000|10488760");
        EXPECT_FALSE(Has(seen, "Downloader.DownloadStarted"));
        EXPECT_TRUE(Logged("InitiateDownload(): Insufficient disk space. DiskSpace(5000000), Required(10488760)."));
        EXPECT_FALSE(d.IsActive());
        Downloader::SetFreeSpaceFunction(nullptr);
    });
}

// A download that fails once the disk is full is reported as a full disk,
// with the room it asked for; with room left it is a failed download.
TEST_F(DownloaderTest, ADownloadThatFailsOnAFullDiskSaysSo) {
    const struct {
        // The requirement is 10485760 + 16 = 10485776 bytes, for the 16 bytes of poker.dll.
        // 1048576 is below it, so the failure counts as a full disk; 50000000 is above it, so the
        // same engine error is an ordinary failed download.
        unsigned long long freeAfter;
        const char* last;
    } cases[] = {
        {1048576, "Downloader.DownloadErrorInsufficientDiskSpace|1048576|10485776"},
        {50000000, "Downloader.DownloadError"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.freeAfter);
        ServeInstalledPoker("poker library v1");
        InChild([&] {
            testmsg::Sniffer sniffer;
            // Plenty of room at first, so that the check before the download passes and the
            // failure comes from the engine. It is set again in each round because the frames
            // below lower it.
            g_free = 50000000;
            Downloader::SetFreeSpaceFunction(&FreeSpace);
            TestDownloader d;
            d.holdEngine = true;
            Ready(d);
            ASSERT_TRUE(d.InstallAndUpdateAllModules(false));
            EXPECT_TRUE(RunToIdle(d, [&] {
                if (!d.engine || !d.engine->busy) return;
                // The engine's write fails as the disk fills up.
                g_free = c.freeAfter;
                // The error is set while the engine is still held and the hold is dropped
                // afterwards, so the engine finishes with the failure already in place.
                d.engine->error = BDownLoad::kErrorUpdate;
                d.engine->hold = false;
            }));
            const std::vector<std::string> seen = Seen(sniffer);
            ASSERT_FALSE(seen.empty());
            EXPECT_TRUE(Has(seen, "Downloader.DownloadStarted"));
            EXPECT_EQ(seen.back(), c.last);
            // Exactly one of the two messages may appear. With 1048576 bytes left the plain error
            // must be absent, with 50000000 it must be there.
            EXPECT_EQ(Has(seen, "Downloader.DownloadError"), c.freeAfter > 10485760);
            EXPECT_FALSE(d.IsActive());
            Downloader::SetFreeSpaceFunction(nullptr);
        });
    }
    // Read by the parent from the log that the children wrote in the shared folder. The line comes
    // from the first case, and nothing removes the log between the rounds.
    EXPECT_TRUE(Logged("Downloading(): The disk is full. DiskSpace(1048576), Required(10485776)."));
}

// A failed server map is announced at once when the message arrives, but the waiting request ends
// only in the next tick. The failure is remembered, so a later request meets it without waiting.
TEST_F(DownloaderTest, FilemapFailureIsReportedAndMetAgainByTheNextRequest) {
    InChild([&] {
        testmsg::Sniffer sniffer;
        TestDownloader d;
        ASSERT_TRUE(d.Init());
        ASSERT_TRUE(d.InstallAndUpdateAllModules(false));
        EXPECT_TRUE(d.IsWaitingForFilemap());
        msgcoord::Message failed("FilemapClient.Failed");
        failed.AddArgument("down");
        msgcoord::Coordinator::Instance().SendAsync(failed);
        // The first call brings the failure to the downloader, which queues its answer; the second
        // brings that answer to the sniffer.
        Deliver();
        Deliver();  // what the downloader answered
        EXPECT_EQ(Seen(sniffer), std::vector<std::string>{"Downloader.ServerDownForUpgrade|down"});
        EXPECT_TRUE(d.Tick());
        Deliver();
        EXPECT_EQ(Seen(sniffer), (std::vector<std::string>{"Downloader.ServerDownForUpgrade|down",
                                                           "Downloader.DownloadError|down"}));
        EXPECT_FALSE(d.IsActive());
        sniffer.seen.clear();
        // The request is accepted, so the result is true, yet it is over before any tick: the
        // known failure is published again with its text and the downloader is idle straight away.
        ASSERT_TRUE(d.InstallAndUpdateAllModules(false));
        EXPECT_FALSE(d.IsActive());
        Deliver();
        EXPECT_EQ(Seen(sniffer), std::vector<std::string>{"Downloader.DownloadError|down"});
    });
}

// A failure without a text (no argument, or an empty one) is reported with
// an empty text.
TEST_F(DownloaderTest, FilemapFailureWithoutTextIsReportedToo) {
    InChild([&] {
        testmsg::Sniffer sniffer;
        TestDownloader d;
        ASSERT_TRUE(d.Init());
        // No request is running in this test, so each failure brings only the ServerDownForUpgrade
        // announcement and no DownloadError. The line ends in a bar because the empty text is
        // still passed as an argument.
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("FilemapClient.Failed"));
        msgcoord::Message empty("FilemapClient.Failed");
        empty.AddArgument("");
        msgcoord::Coordinator::Instance().SendAsync(empty);
        Deliver();
        Deliver();  // what the downloader answered
        EXPECT_EQ(Seen(sniffer),
                  (std::vector<std::string>{"Downloader.ServerDownForUpgrade|", "Downloader.ServerDownForUpgrade|"}));
    });
}

// A server map the downloader cannot use is a failed download like any
// other: the error is published (the host falls back to practice play, the
// installer shows its error box) and the ticks go on.
TEST_F(DownloaderTest, AServerMapThatCannotBeReadIsReportedAsADownloadError) {
    const std::string whole = Module("Poker", true, {kLib}) + "{ = FileFtps\nftp = https://mirror.example, u, p, d\n}\n";
    const struct {
        const char* name;
        std::string map;
        const char* logged;
    } table[] = {
        {"cut in half", whole.substr(0, whole.size() / 2), "WaitingForFilemap(): Could not read filemap modules"},
        {"unsafe name", Module("Poker", true, {{"../poker.dll", "x"}}), "WaitingForFilemap(): Could not read filemap modules"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        testenv::WriteFile("srvmap.lst", row.map);
        InChild([&] {
            testmsg::Sniffer sniffer;
            TestDownloader d;
            Ready(d);
            ASSERT_TRUE(d.InstallAndUpdateAllModules(false));
            EXPECT_TRUE(RunToIdle(d));
            // The error is the only message: the request stops while reading the map, before the
            // file check would announce itself with ValidatingStart.
            EXPECT_EQ(Seen(sniffer), std::vector<std::string>{"Downloader.DownloadError"});
            EXPECT_TRUE(Logged(row.logged));
            EXPECT_FALSE(d.IsActive());
        });
        // Both rows expect the same log line, so a log left over from the first would satisfy the
        // second.
        remove("logs/log.txt");
    }
}

// The record says out of date (2), but poker.dll is not on disk and the module is not a required
// one. The check corrects both the ModuleInfo and the status table to not installed, and since the
// request does not ask for missing modules, nothing is fetched.
TEST_F(DownloaderTest, DirtyModuleWithoutFilesOnDiskCountsAsNotInstalled) {
    Serve(Module("Keno", false, {kLib}), {kLib});
    testenv::WriteFile("modstatus.lst", "modstatus = Keno, 2\n");
    InChild([&] {
        TestDownloader d;
        Ready(d);
        ASSERT_TRUE(d.InstallAndUpdateAllModules(false));
        EXPECT_TRUE(RunToIdle(d));
        ASSERT_NE(d.GetModuleInfo("Keno"), nullptr);
        EXPECT_EQ(d.GetModuleInfo("Keno")->GetStatus(), Downloader::ModuleInfo::NotInstalled);
        EXPECT_EQ(CNDRXModStatus::Instance().GetFlagForThisModule("Keno"), GAME_UNINSTALLED);
    });
}

// No server map message is sent, so the first request stays in its waiting state for the whole
// test and the refusals can be checked one after the other.
TEST_F(DownloaderTest, RequestsWhileBusyAreRefusedAndChangeNothing) {
    InChild([&] {
        TestDownloader d;
        ASSERT_TRUE(d.Init());
        ASSERT_TRUE(d.InstallAndUpdateModules({"Poker"}, false));
        EXPECT_TRUE(d.IsWaitingForFilemap());
        EXPECT_FALSE(d.InstallAndUpdateAllModules(true));
        EXPECT_FALSE(d.InstallAndUpdateModules({"Keno"}, true));
        // Queued even though refused.
        EXPECT_FALSE(d.QueueModule("Keno"));
        ASSERT_NE(d.GetModuleInfo("Keno"), nullptr);
        EXPECT_EQ(d.GetModuleInfo("Keno")->GetStatus(), Downloader::ModuleInfo::Queued);
        EXPECT_TRUE(d.IsWaitingForFilemap());
        EXPECT_FALSE(d.IsDownloading());
        EXPECT_FALSE(d.IsValidatingFiles());
    });
}

// A check worker that cannot make its thread record ends at once: the
// check fails instead of being waited for without end.
TEST_F(DownloaderTest, CheckWorkerThatCannotStartFailsTheCheck) {
    ServeInstalledPoker(kLib.content);
    InChild([&] {
        testmsg::Sniffer sniffer;
        TestDownloader d;
        Ready(d);
        // Cleared only after Ready() and just before the request, so it hits the thread of the
        // check worker and not the setup. It is set back before the results are examined.
        glb->tlsKeyValid = 0;
        ASSERT_TRUE(d.InstallAndUpdateAllModules(false));
        EXPECT_TRUE(RunToIdle(d));
        glb->tlsKeyValid = 1;
        EXPECT_EQ(Seen(sniffer).back(), "Downloader.DownloadError");
        EXPECT_TRUE(Logged("WaitingForFileValidation(): Validation failed"));
    });
}

// Module names of the units, in order.
std::vector<std::string> UnitNames(Downloader& d) {
    std::vector<std::string> names;
    for (const auto& unit : common::DownloaderTestPeer::Units(d)) names.push_back(unit.GetModule()->GetModName());
    return names;
}

// Calls the unit building directly with hand-made modules. Status 4 gives an update, 0 and 3 an
// installation and 5 to 7 no action, and the order value decides within a group.
TEST_F(DownloaderTest, UnitsAreSortedUpdatesFirstThenByActionThenInGameOrder) {
    InChild([&] {
        TestDownloader d;
        common::DownloaderTestPeer::InstallMissing(d);
        // name, status, game order: two units of each action, mixed.
        const struct {
            const char* name;
            int status;
            long order;
        } table[] = {{"N1", 7, 1}, {"I1", 3, 2}, {"U1", 4, 3}, {"N2", 6, 0}, {"I2", 0, 1}, {"U2", 4, 0}, {"N3", 5, 0}};
        std::vector<std::unique_ptr<GamestxtCFVModule>> modules;
        std::vector<GamestxtCFVModule*> pointers;
        for (const auto& row : table) {
            modules.push_back(std::make_unique<GamestxtCFVModule>());
            modules.back()->SetModName(row.name);
            modules.back()->SetOrder(row.order);
            pointers.push_back(modules.back().get());
            CNDRXModStatus::Instance().SetFlagForThisModule(row.name, static_cast<GameStatus>(row.status));
        }
        common::DownloaderTestPeer::Setup(d, pointers);
        // Units of no action (0) before installations (1); equal keys keep
        // their order (N2 before N3).
        EXPECT_EQ(UnitNames(d), (std::vector<std::string>{"U2", "U1", "N2", "N3", "N1", "I2", "I1"}));
    });
}

// Alpha and Beta both refer to shared.dll, which the module Shared describes. Each unit starts
// with two files; once the first unit has brought shared.dll, it is taken out of the second, so
// the file is fetched once.
TEST_F(DownloaderTest, SingleUnitModeDropsFilesTheFirstModuleBrought) {
    const ServerFile a{"a.dll", "a v2"}, b{"b.dll", "b v2"}, shared{"shared.dll", "shared v2"};
    Serve(Module("Alpha", true, {a}, {"shared.dll"}) + Module("Beta", true, {b}, {"shared.dll"}) +
              Module("Shared", false, {shared}, {}, "Indirect"),
          {a, b, shared});
    testenv::WriteFile("a.dll", "a v1");
    testenv::WriteFile("b.dll", "b v1");
    testenv::WriteFile("modstatus.lst", "modstatus = Alpha, 2\nmodstatus = Beta, 2\n");
    InChild([&] {
        testmsg::Sniffer sniffer;
        TestDownloader d;
        Ready(d);
        ASSERT_TRUE(d.InstallAndUpdateModules({"Alpha", "Beta"}, true));
        EXPECT_TRUE(RunToIdle(d));
        ASSERT_NE(d.engine, nullptr);
        ASSERT_EQ(d.engine->batches.size(), 2u);
        // Which of the two modules goes first is left open, so the checks look at sizes and at
        // shared.dll: two files in the first batch and one in the second. Without the removal both
        // would hold two.
        std::vector<std::string> first = d.engine->batches[0], second = d.engine->batches[1];
        std::sort(first.begin(), first.end());
        EXPECT_EQ(first.size(), 2u);
        EXPECT_TRUE(std::find(first.begin(), first.end(), "shared.dll.rpk") != first.end());
        EXPECT_EQ(second.size(), 1u);
        EXPECT_TRUE(Logged("DownloadUnit::RemoveFile(): Removed duplicate download: module("));
        // The second unit had two files, so one is left. The module name in the line above is cut
        // off for the same reason as before: it may be either.
        EXPECT_TRUE(Logged("), file(shared.dll), num files left(1)."));
        EXPECT_EQ(testenv::ReadFile("a.dll"), a.content);
        EXPECT_EQ(testenv::ReadFile("b.dll"), b.content);
        EXPECT_EQ(testenv::ReadFile("shared.dll"), shared.content);
        EXPECT_EQ(Seen(sniffer).back(), "Downloader.ValidatingEnded|0");
    });
}

// With two units the first is being fetched and the other is next already, so raising its priority
// succeeds without moving anything or disturbing the running download.
TEST_F(DownloaderTest, PrioritizedModuleThatIsTheOnlyOtherUnitStaysNext) {
    const ServerFile a{"a.dll", "a v2"}, b{"b.dll", "b v2"};
    Serve(Module("Alpha", true, {a}) + Module("Beta", true, {b}), {a, b});
    testenv::WriteFile("a.dll", "a v1");
    testenv::WriteFile("b.dll", "b v1");
    testenv::WriteFile("modstatus.lst", "modstatus = Alpha, 2\nmodstatus = Beta, 2\n");
    InChild([&] {
        TestDownloader d;
        d.holdEngine = true;
        Ready(d);
        ASSERT_TRUE(d.InstallAndUpdateModules({"Alpha", "Beta"}, true));
        // Ticks by hand instead of RunToIdle(), which would not return while the engine is held.
        // The engine keeps the first unit in flight, so the order can be examined in a state that
        // does not change.
        for (int i = 0; i < 1000000 && !d.IsDownloading(); ++i) {
            ASSERT_TRUE(d.Tick());
            std::this_thread::yield();
        }
        ASSERT_TRUE(d.IsDownloading());
        const std::vector<std::string> before = UnitNames(d);
        ASSERT_EQ(before.size(), 2u);
        // A name without a unit is refused, in contrast to the two calls below, which report
        // success although they have nothing to move.
        EXPECT_FALSE(d.PrioritizeModuleDownload("Nothing", false));
        EXPECT_TRUE(d.PrioritizeModuleDownload(before[1], false));
        EXPECT_EQ(UnitNames(d), before);
        EXPECT_TRUE(d.IsDownloading());
        // The module being fetched is there already.
        EXPECT_TRUE(d.PrioritizeModuleDownload(before[0], false));
        EXPECT_EQ(UnitNames(d), before);
        d.engine->hold = false;
        EXPECT_TRUE(RunToIdle(d));
        EXPECT_EQ(testenv::ReadFile("a.dll"), a.content);
        EXPECT_EQ(testenv::ReadFile("b.dll"), b.content);
    });
}

TEST_F(DownloaderTest, FailedCheckAfterTheDownloadEndsItAndTheNextRequestIsTaken) {
    ServeInstalledPoker("poker library v1");
    // Kept in memory because the child deletes the file in the middle of the download and has to
    // put the same map back for the second request.
    const std::string serverMap = testenv::ReadFile("srvmap.lst");
    InChild([&] {
        testmsg::Sniffer sniffer;
        TestDownloader d;
        Ready(d);
        ASSERT_TRUE(d.InstallAndUpdateAllModules(false));
        // The server map goes away while the files are fetched: the check
        // after the download cannot read it.
        EXPECT_TRUE(RunToIdle(d, [&] {
            // The first check must still find the map, so it is removed only once the download
            // state is reached. Repeated calls in later frames do no harm.
            if (d.IsDownloading()) remove("srvmap.lst");
        }));
        const std::vector<std::string> seen = Seen(sniffer);
        EXPECT_TRUE(Has(seen, "Downloader.DownloadStarted"));
        EXPECT_EQ(seen.back(), "Downloader.DownloadError");
        EXPECT_TRUE(Logged("WaitingForFileValidation(): Validation failed"));
        EXPECT_FALSE(d.IsActive());
        EXPECT_FALSE(d.IsDownloading());
        testenv::WriteFile("srvmap.lst", serverMap);
        // The failed check must leave no state behind that would refuse this request. Ready() is
        // not needed again, as the downloader already knows that a server map has arrived.
        EXPECT_TRUE(d.InstallAndUpdateAllModules(false));
        EXPECT_TRUE(RunToIdle(d));
        EXPECT_EQ(Seen(sniffer).back(), "Downloader.ValidatingEnded|0");
    });
}

// The Patch line carries the checksum of the installed v1 text. Since it matches the file on disk,
// the patch is chosen in place of the whole poker.dll.rpk.
TEST_F(DownloaderTest, DeltaPatchOfTheInstalledVersionIsFetchedInsteadOfTheFile) {
    const std::string old = "poker library v1";
    Serve(Module("Poker", true, {kLib}), {kLib},
          "{ = Delta\nPatch = 1, poker.dll, " + std::to_string(testenv::Crc32(old)) +
              ", a6a0afbcfce8832c4fc402312f74a9b8, patches/poker.dll.v1.bsd, 1234, 99\n}\n");
    testenv::WriteFile(kLib.name, old);
    testenv::WriteFile("modstatus.lst", "modstatus = Poker, 1\n");
    InChild([&] {
        TestDownloader d;
        d.holdEngine = true;
        Ready(d);
        ASSERT_TRUE(d.InstallAndUpdateAllModules(false));
        for (int i = 0; i < 1000000 && d.IsActive() && !d.IsDownloading(); ++i) {
            ASSERT_TRUE(d.Tick());
            std::this_thread::yield();
        }
        ASSERT_TRUE(d.IsDownloading());
        ASSERT_EQ(d.GetDownloadUnits().size(), 1u);
        ASSERT_EQ(d.GetDownloadUnits()[0].GetDownloadFiles().size(), 1u);
        const SFVersionDownloadItem* item = d.GetDownloadUnits()[0].GetDownloadFiles()[0];
        EXPECT_STREQ(item->GetRemotePackedFileName(), "patches/poker.dll.v1.bsd");
        // The last figure of the Patch line. The size to fetch is that of the patch and not that
        // of the full file.
        EXPECT_EQ(item->packedSize, 99);
        EXPECT_TRUE(Logged("AddDownloadFileIfDirty: Upgrading poker.dll with delta patch patches/poker.dll.v1.bsd"));
        // Only the choice of the file is tested. Serve() put no patch into the server folder, so
        // the downloader is shut down while the engine is still held.
        d.Exit();
    });
}

TEST_F(DownloaderTest, CheckProgressCountsTheFilesOfTheCurrentModule) {
    InChild([&] {
        TestDownloader d;
        ASSERT_TRUE(d.Init());
        // Init() has put the downloader's functions into this process-wide table. Calling them
        // directly plays the part of the check worker with exact figures.
        const FVersionCallbackTable& check = FVersionCallbacks();
        EXPECT_EQ(check.checkStartModules(4), 1);
        EXPECT_FLOAT_EQ(Downloader::GetValidationProgress(), 0.0f);
        check.checkProgressModuleDone(1, 4);
        check.checkStartFiles(10);
        EXPECT_EQ(check.checkProgressFileDone(5, 10), 1);
        // One module of four is done, which is 0.25, and 5 of 10 files of the next one add half of
        // a module's share: 0.25 + 0.5 / 4 = 0.375.
        EXPECT_FLOAT_EQ(Downloader::GetValidationProgress(), 0.375f);
        // A module done clears the file counts; more than all is all.
        check.checkProgressModuleDone(2, 4);
        EXPECT_FLOAT_EQ(Downloader::GetValidationProgress(), 0.5f);
        check.checkProgressModuleDone(5, 4);
        EXPECT_FLOAT_EQ(Downloader::GetValidationProgress(), 1.0f);
        // A check of no modules must give 0 and not a division by zero.
        check.checkStartModules(0);
        EXPECT_FLOAT_EQ(Downloader::GetValidationProgress(), 0.0f);
    });
}

// No server map is delivered here. The record alone shows that Poker is installed, so the call
// returns false, starts nothing and only publishes the status taken over from the table.
TEST_F(DownloaderTest, InstallModuleOfAnInstalledModuleOnlyResynchronises) {
    testenv::WriteFile("modstatus.lst", "modstatus = Poker, 1\n");
    InChild([&] {
        testmsg::Sniffer sniffer;
        TestDownloader d;
        ASSERT_TRUE(d.Init());
        EXPECT_FALSE(d.InstallModule("Poker", false));
        EXPECT_FALSE(d.IsActive());
        ASSERT_NE(d.GetModuleInfo("Poker"), nullptr);
        EXPECT_EQ(d.GetModuleInfo("Poker")->GetStatus(), Downloader::ModuleInfo::Installed);
        Deliver();
        EXPECT_EQ(Seen(sniffer), std::vector<std::string>{"Downloader.StatusChanged|Poker"});
        // Keno has no record and is not installed, so the answer is true, but even then the call
        // itself starts no download.
        EXPECT_TRUE(d.InstallModule("Keno", false));
        EXPECT_FALSE(d.IsActive());
    });
}

// The setting FORCE_DOWNLOAD_GAMES: modules that are not installed are
// wanted without being asked for, and nothing is queued by name.
TEST_F(DownloaderTest, ForcedDownloadOfGamesInstallsWhatIsMissing) {
    ASSERT_EQ(mkdir("xrs", 0700), 0);
    for (bool forced : {false, true}) {
        SCOPED_TRACE(forced ? "forced" : "not forced");
        testenv::WriteFile("xrs/config_common_main.xrs",
                           std::string("{ = Config\nFORCE_DOWNLOAD_GAMES = ") + (forced ? "TRUE" : "FALSE") + "\n}\n");
        InChild([&] {
            // The configuration object is process-wide, so it is reset in the child to take up the
            // setting just written for this round.
            common::ConfigMainXrsTestPeer::Reset(common::ConfigMainXrs::Instance());
            TestDownloader d;
            ASSERT_TRUE(d.Init());
            // When forced, every missing module is wanted anyway, so the call returns false and
            // makes no ModuleInfo for Keno.
            EXPECT_EQ(d.QueueModule("Keno"), !forced);
            EXPECT_EQ(d.GetModuleInfo("Keno") != nullptr, !forced);
            d.StopDownload(false);
            // Not installed: queued when forced, else not installed.
            CNDRXModStatus::Instance().SetFlagForThisModule("Poker", GAME_UNINSTALLED);
            common::DownloaderTestPeer::Sync(d, "Poker");
            ASSERT_NE(d.GetModuleInfo("Poker"), nullptr);
            EXPECT_EQ(d.GetModuleInfo("Poker")->GetStatus(),
                      forced ? Downloader::ModuleInfo::Queued : Downloader::ModuleInfo::NotInstalled);
            // A request for all modules (missing ones not asked for): the
            // module is installed only when forced.
            ASSERT_TRUE(d.InstallAndUpdateAllModules(false));
            d.StopDownload(false);
            GamestxtCFVModule poker;
            poker.SetModName("Poker");
            common::DownloaderTestPeer::Setup(d, {&poker});
            const auto& units = common::DownloaderTestPeer::Units(d);
            // Poker is uninstalled in the status table, so it gets an installation unit only
            // through the forced setting. Otherwise there is no unit at all.
            ASSERT_EQ(units.size(), forced ? 1u : 0u);
            if (forced) {
                EXPECT_EQ(units[0].GetAction(), Downloader::DownloadUnit::ActionInstall);
            }
            EXPECT_EQ(d.GetModuleInfo("Poker")->GetStatus(),
                      forced ? Downloader::ModuleInfo::Queued : Downloader::ModuleInfo::NotInstalled);
        });
    }
}

// A game that loads slows the pipeline down while it runs; without a
// pipeline the messages change nothing.
TEST_F(DownloaderTest, RunningGameSwitchesThePipelineToSlowMode) {
    ServeInstalledPoker(kLib.content);
    InChild([&] {
        msgcoord::Coordinator& coordinator = msgcoord::Coordinator::Instance();
        // Sends one message, delivers it and returns the slow mode that results. The flag is
        // static and outlives the pipeline, so it can be read before there is one and after it is
        // gone.
        auto game = [&](const char* name) {
            coordinator.SendAsync(msgcoord::Message(name));
            Deliver();
            return BInstaller::IsSlowMode();
        };
        TestDownloader d;
        Ready(d);
        EXPECT_FALSE(game("GameExecuter.GameLoading"));
        // The first request makes the pipeline.
        ASSERT_TRUE(d.InstallAndUpdateAllModules(false));
        ASSERT_TRUE(RunToIdle(d));
        EXPECT_TRUE(game("GameExecuter.GameLoading"));
        EXPECT_FALSE(game("GameExecuter.GameLoadFailed"));
        EXPECT_TRUE(game("GameExecuter.GameLoading"));
        EXPECT_FALSE(game("GameExecuter.GameExited"));
        EXPECT_TRUE(game("GameExecuter.GameLoading"));
        // Leaves while slow mode is on, so the next line can show that GameExited no longer
        // switches it off.
        d.Exit();
        // No pipeline any more: the flag stays as it was.
        EXPECT_TRUE(game("GameExecuter.GameExited"));
        BInstaller::SetSlowMode(false);
    });
}

// The check worker is held inside its first file's progress report while
// the frames go on.
std::promise<void>* g_reached = nullptr;
std::shared_future<void> g_gate;
FVersionProgressCallback g_fileDone = nullptr;
long HeldFileDone(int done, int total) {
    // The real callback runs first, so the finished file is already counted while the worker is
    // held and the progress is above 0.
    const long result = g_fileDone(done, total);
    if (g_reached) {
        g_reached->set_value();
        // Cleared so that later files pass straight through. A promise can be fulfilled only once,
        // and a second set_value() would throw.
        g_reached = nullptr;
        g_gate.wait();
    }
    return result;
}

// Turns the figure into text with the default stream format, to compare it with the one in the
// message.
std::string Figure(float value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

TEST_F(DownloaderTest, CheckProgressIsPublishedEveryTenthOfASecondWhileTheCheckRuns) {
    const ServerFile other{"poker.dat", "data"};
    Serve(Module("Poker", true, {kLib, other, kText}), {kLib, other, kText});
    for (const ServerFile& f : {kLib, other, kText}) testenv::WriteFile(f.name, f.content);
    testenv::WriteFile("modstatus.lst", "modstatus = Poker, 1\n");
    InChild([&] {
        testmsg::Sniffer sniffer;
        TestDownloader d;
        Ready(d);
        std::promise<void> reached, gate;
        g_reached = &reached;
        g_gate = gate.get_future().share();
        // The worker is let go on every way out of the test.
        struct Opener {
            std::promise<void>& gate;
            bool open = false;
            void Open() {
                if (!open) gate.set_value();
                open = true;
            }
            ~Opener() { Open(); }
        } opener{gate};
        // The downloader's own callback is saved before the replacement, because HeldFileDone()
        // passes each report on to it.
        g_fileDone = FVersionCallbacks().checkProgressFileDone;
        FVersion_SetCallBack_CheckProgressFileDone(&HeldFileDone);
        // Drives only the clock, the timer and the message queue, not d.Tick(). Progress lines
        // that appear therefore come from the timer.
        auto frame = [&](uint64_t ms) {
            clock.Advance(ms);
            ::Tick now(true);
            now.Update();
            timer::Timer::Instance().Tick(now);
            Deliver();
        };
        auto progress = [&] {
            std::vector<std::string> lines;
            for (const std::string& line : Seen(sniffer)) {
                if (line.rfind("Downloader.ValidationProgress|", 0) == 0) lines.push_back(line);
            }
            return lines;
        };
        ASSERT_TRUE(d.InstallAndUpdateAllModules(false));
        // Waits in real time for the worker to report its first file. From here on the worker
        // stands still and the progress cannot change under the checks.
        ASSERT_EQ(reached.get_future().wait_for(std::chrono::minutes(1)), std::future_status::ready);
        frame(0);  // the timer starts
        frame(60);
        // 60 ms after its start the timer is not due yet. The next frame brings it to 120 ms, past
        // the 100 ms period, and the first line appears.
        EXPECT_TRUE(progress().empty());
        frame(60);
        const float held = Downloader::GetValidationProgress();
        // One of three files is counted, so the figure lies strictly between the two ends.
        EXPECT_GT(held, 0.0f);
        EXPECT_LT(held, 1.0f);
        EXPECT_EQ(progress(), std::vector<std::string>{"Downloader.ValidationProgress|" + Figure(held)});
        EXPECT_TRUE(d.Tick());  // still checking
        EXPECT_TRUE(d.IsValidatingFiles());
        frame(100);
        EXPECT_EQ(progress().size(), 2u);
        // Stopped: the timer stops with the check.
        opener.Open();
        EXPECT_TRUE(d.StopDownload(false));
        sniffer.seen.clear();
        frame(100);
        frame(100);
        EXPECT_TRUE(progress().empty());
        EXPECT_FALSE(d.IsActive());
        // The table is process-wide, so the downloader's own function goes back in place of the
        // one that uses this test's gate.
        FVersion_SetCallBack_CheckProgressFileDone(g_fileDone);
    });
}

// A "Lang..." module whose record changes opens its archive for the
// current language; other modules open none.
TEST_F(DownloaderTest, LanguageModuleOpensItsArchiveWhenItsStatusChanges) {
    ASSERT_EQ(system("mkdir -p language/_de/data"), 0);
    // Both modules get an archive with one entry named after them. The one for Poker exists as
    // well, so its entry staying out of reach shows that the name decides and not a missing file.
    for (const std::string& module : {std::string("LangDe"), std::string("Poker")}) {
        testenv::WriteFile("entry.bin", module);
        CArchive archive;
        ASSERT_EQ(archive.OpenNew(("language/_de/data/" + module + ".wpk").c_str()), 1);
        ASSERT_EQ(archive.AddFile("entry.bin", ("text/" + module + ".txt").c_str(), 1, 0), 1);
        archive.Close();
    }
    testenv::WriteFile("modstatus.lst", "modstatus = LangDe, 1\nmodstatus = Poker, 1\n");
    InChild([&] {
        // The archive path contains the language (_de), so the language must be set before the
        // status change that opens the archive.
        LanguageHandler::Instance().SetCurrentLanguage("de");
        testmsg::Sniffer sniffer;
        TestDownloader d;
        ASSERT_TRUE(d.Init());
        EXPECT_FALSE(d.InstallModule("Poker", false));
        EXPECT_FALSE(VirtualFileManager::Instance().FileExists("text/Poker.txt"));
        // The result is false because the module is installed already. The archive is opened by
        // the status synchronisation that the call does on the way, before any message is
        // delivered.
        EXPECT_FALSE(d.InstallModule("LangDe", false));
        EXPECT_TRUE(VirtualFileManager::Instance().FileExists("text/LangDe.txt"));
        Deliver();
        EXPECT_EQ(Seen(sniffer), (std::vector<std::string>{"Downloader.StatusChanged|Poker",
                                                           "Downloader.StatusChanged|LangDe"}));
        // Unchanged: not opened again (one close takes it away).
        EXPECT_FALSE(d.InstallModule("LangDe", false));
        VirtualFileManager::Instance().CloseArchive("language/_de/data/LangDe.wpk");
        EXPECT_FALSE(VirtualFileManager::Instance().FileExists("text/LangDe.txt"));
    });
}

// The whole road with the real download engine: nginx on 127.0.0.1 serves
// the mirror over https with a certificate of a test authority that the
// client trusts; one file is out of date, one is in use (written as its
// pending file), the rest is current.
TEST_F(DownloaderTest, UpdateIsFetchedOverHttpsFromTheMirror) {
    ASSERT_TRUE(testhttp::HaveNginx()) << "nginx is missing (scripts/install-deps installs nginx-light)";
    ASSERT_EQ(mkdir("tls", 0700), 0);
    ASSERT_EQ(chdir("tls"), 0);
    // The certificates are written into the current folder, hence the change of directory. The
    // result is kept and checked only after the way back, so the paths that follow start from the
    // test folder again.
    const bool certificates = testtls::WriteCertificates();
    ASSERT_EQ(chdir(".."), 0);
    ASSERT_TRUE(certificates) << "the openssl tool failed to make the certificates";
    const ServerFile lib{"poker.dll", testhttp::Pattern(400000, 21)}, db{"db.dll", testhttp::Pattern(300000, 22)},
        text{"readme.txt", "read me"};
    ASSERT_EQ(mkdir("mirror", 0755), 0);
    // The server runs in the parent and outlives the child. It presents good.pem, which the child
    // accepts because it trusts the authority in ca.pem.
    testhttp::Nginx mirror(Dir() + "/mirror", "", testhttp::Nginx::Tls{Dir() + "/tls/good.pem", Dir() + "/tls/server.key"});
    ASSERT_TRUE(mirror.Running()) << testenv::ReadFile("mirror/error.log");
    // Stored under the names the downloader asks for. The readme is on offer too, so its absence
    // from the access log shows that it was not needed, not that it could not be had.
    for (const ServerFile& f : {lib, db, text}) testenv::WriteFile("mirror/www/" + f.name + ".rpk", f.content);
    testenv::WriteFile("srvmap.lst", Module("Poker", true, {lib, db, text}) +
                                         "restartfile = db.dll, db.dll_, TRUE\n{ = FileFtps\nftp = " + mirror.Url() +
                                         ", , , /, 30, 30\n}\n");
    testenv::WriteFile(lib.name, "poker library v1");
    testenv::WriteFile(db.name, "database v1");
    testenv::WriteFile(text.name, text.content);
    testenv::WriteFile("modstatus.lst", "modstatus = Poker, 1\n");
    InChild([&] {
        SSLSocket::SetDefaultCAVerifyFile(Dir() + "/tls/ca.pem");
        testmsg::Sniffer sniffer;
        // The plain Downloader and not TestDownloader, so MakeInstaller() is not replaced and the
        // real engine does the fetching.
        Downloader d;
        Ready(d);
        ASSERT_TRUE(d.InstallAndUpdateAllModules(false));
        // The real engine works over sockets, which move only when they are serviced, so every
        // frame runs the socket ticker as well.
        EXPECT_TRUE(RunToIdle(d, [] { SocketTicker(5); }));
        const std::vector<std::string> seen = Seen(sniffer);
        EXPECT_TRUE(Has(seen, "Downloader.DownloadStarted"));
        // The sizes of the network reads are not predictable, so any progress line for Poker will
        // do, whatever its figure.
        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const std::string& line) {
            return line.rfind("Downloader.DownloadProgress|Poker|", 0) == 0;
        }));
        EXPECT_TRUE(Has(seen, "Downloader.DownloadFinished"));
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), "Downloader.ValidatingEnded|1");
        EXPECT_EQ(testenv::ReadFile(lib.name), lib.content);
        EXPECT_EQ(testenv::ReadFile("db.dll_"), db.content);
        EXPECT_EQ(testenv::ReadFile(db.name), "database v1");
        // Out of date until the updater puts the pending file in place.
        ASSERT_NE(d.GetModuleInfo("Poker"), nullptr);
        EXPECT_EQ(d.GetModuleInfo("Poker")->GetStatus(), Downloader::ModuleInfo::UpdateNeeded);
        // The file check sees the old db.dll, so the status table keeps the module out of date as
        // well, although everything it needs has been fetched.
        EXPECT_EQ(CNDRXModStatus::Instance().GetFlagForThisModule("Poker"), GAME_DIRTY);
        SSLSocket::SetDefaultCAVerifyFile("");
    });
    // The server is stopped before its log is read, so no request can still be added to it.
    mirror.Stop();
    const std::string log = mirror.AccessLog();
    // Two requests in all: one each for poker.dll and db.dll. The second check must not fetch
    // db.dll again although the installed copy is still the old one.
    EXPECT_EQ(testenv::Count(log, "GET "), 2u) << log;
    EXPECT_EQ(testenv::Count(log, "200 \"GET /poker.dll.rpk HTTP/1.1\""), 1u) << log;
    EXPECT_EQ(testenv::Count(log, "200 \"GET /db.dll.rpk HTTP/1.1\""), 1u) << log;
}

} // namespace
