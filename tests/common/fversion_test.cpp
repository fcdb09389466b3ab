// The validation driver in temporary install trees, with fake callbacks
// that record what they are asked and "download" by copying files from a
// "server" folder. Every run happens in a child process: the status table
// and the callback table are process-wide.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "basekit/foundation/containers/llist.h"
#include "basekit/foundation/files/fileutil.h"
#include "common/update/fversion.h"
#include "common/update/fversioncallbacks.h"
#include "common/update/modstatus.h"
#include "common/update/modulehandler.h"
#include "common/update/unpackfile.h"
#include "tests/common/inchild.h"
#include "tests/common/testtable.h"
#include "tests/support/forgecrc.h"
#include "tests/support/modulelistfixture.h"
#include "tests/wirekit/testtls.h"
#include "wirekit/http/downloadmanager.h"
#include "wirekit/sockets/socketticker.h"

namespace {

using testenv::FileLine;
using testenv::ServerFile;

// Builds one module chunk. files are the module's own entries, while indFiles only names files
// whose entries stand in a module of mode Indirect, as Poker names cards.dll from Shared.
std::string ModuleText(const std::string& name, bool indirect, bool must, const std::vector<ServerFile>& files,
                       const std::vector<std::string>& indFiles = {}) {
    std::string text = "{ = module, " + name +
                       "\nDescription = d\nClassname = c\nMode = " + (indirect ? "Indirect" : "Normal") +
                       "\nMustDownload = " + (must ? "TRUE" : "FALSE") + "\n";
    for (const ServerFile& f : files) text += FileLine(f);
    for (const std::string& f : indFiles) text += "IndFile = " + f + "\n";
    return text + "}\n";
}

// What the fake callbacks saw, and how they answer.
struct Record {
    // These counters change in the child's memory only, so tests have to check them inside the
    // InChild body. In return each child starts from the untouched defaults.
    int checkStartModules = 0, checkEnd = 0, unpackStart = 0, unpackEnd = 0, missingCritical = 0;
    int downloadCalls = 0, downloadComplete = 0, cacheCopies = 0;
    // -1 stands for "Restart was not called", since the callback stores whatever value it
    // receives.
    long restart = -1;
    std::vector<std::string> messages, sites, downloaded;
    // The defaults describe a run where everything works. downloadResult 0 with downloadError 0 is
    // a failure worth retrying; a nonzero downloadError ends the attempts.
    long downloadResult = 1, downloadError = 0, checkStartResult = 1;
    // When false, Download still reports downloadResult but leaves no packed file behind, which
    // imitates a download that claims success without a result.
    bool copyFiles = true;
};
Record g;

long CountOk(int) { return 1; }
// The comma operator counts the call first and then returns the configured answer; 0 makes the
// pass fail at its start.
long CheckStart(int) { return ++g.checkStartModules, g.checkStartResult; }
long ProgressOk(int, int) { return 1; }
long CheckEnd() { return ++g.checkEnd, 1; }
long StepOk() { return 1; }
long UnpackStart(long) { return ++g.unpackStart, 1; }
long UnpackProgress(char*) { return 1; }
long UnpackEnd() { return ++g.unpackEnd, 1; }
// Answering 0 for each item sends it to the download path instead of the cache.
long NotInCache(SFVersionDownloadItem*) { return 0; }
long CopyCache(SFVersionDownloadItem*) { return ++g.cacheCopies, 1; }
void Restart(long full) { g.restart = full; }
void DownloadComplete() { ++g.downloadComplete; }
void MissingCritical() { ++g.missingCritical; }
void MessageBox(char* first, char* second) { g.messages.push_back(std::string(first) + "|" + second); }
// Records the offered sites and wanted items, then copies server/<remote packed name> to the
// item's destination. The records add up over several calls, so a retry appends its sites and
// files again.
long Download(CLList* items, CLList* sites, long& error) {
    ++g.downloadCalls;
    for (short more = sites->First(); more; more = sites->Next()) {
        g.sites.push_back(static_cast<SFVersionFtpSite*>(sites->Get())->site);
    }
    // The result is ignored because the folder may already exist from an earlier attempt.
    mkdir("download", 0700);
    for (short more = items->First(); more; more = items->Next()) {
        auto* item = static_cast<SFVersionDownloadItem*>(items->Get());
        g.downloaded.push_back(item->GetNormalFileName());
        if (!g.copyFiles) continue;
        std::string target = item->GetDestinationPackedFileName();
        // The driver's paths use backslashes, which have to become slashes before the file system
        // here can follow them: download\poker.dll.rpk turns into download/poker.dll.rpk.
        std::replace(target.begin(), target.end(), '\\', '/');
        // xCopyFile takes the target first. Its result is not looked at, so a file absent from
        // "server" is simply not delivered.
        xCopyFile(target.c_str(), (std::string("server/") + item->GetRemotePackedFileName()).c_str());
    }
    error = g.downloadError;
    return g.downloadResult;
}

// Fills the process-wide table inside the child, with the real unpacker and fakes for the rest.
// Tests that need a missing or different callback set it after this call, or it would be
// overwritten.
void SetCallbacks() {
    FVersion_SetCallBack_UnpackFile(Callback_UnpackFile);
    FVersion_SetCallBack_Download(Download);
    FVersion_SetCallBack_CheckStartModules(CheckStart);
    FVersion_SetCallBack_CheckStartFiles(CountOk);
    FVersion_SetCallBack_CheckProgressModuleDone(ProgressOk);
    FVersion_SetCallBack_CheckProgressFileDone(ProgressOk);
    FVersion_SetCallBack_CheckEnd(CheckEnd);
    FVersion_SetCallBack_LoadStart(StepOk);
    FVersion_SetCallBack_LoadEnd(StepOk);
    FVersion_SetCallBack_SaveStart(StepOk);
    FVersion_SetCallBack_SaveEnd(StepOk);
    FVersion_SetCallBack_UnpackStart(UnpackStart);
    FVersion_SetCallBack_UnpackProgress(UnpackProgress);
    FVersion_SetCallBack_UnpackEnd(UnpackEnd);
    FVersion_SetCallBack_IsInCache(NotInCache);
    FVersion_SetCallBack_CopyCache(CopyCache);
    FVersion_SetCallBack_Restart(Restart);
    FVersion_SetCallBack_DownloadComplete(DownloadComplete);
    FVersion_SetCallBack_MissingCriticalFiles(MissingCritical);
    FVersion_SetCallback_MessageBox(MessageBox);
}

GameStatus Status(const char* name) { return CNDRXModStatus::Instance().GetFlagForThisModule(name); }

class FVersionTest : public CommonTest {
protected:
    void SetUp() override {
        CommonTest::SetUp();
        ASSERT_EQ(mkdir("server", 0700), 0);
    }
    // The server map (with one https mirror unless extra lists others), and
    // each file's packed form in "server".
    void Serve(const std::string& modules, const std::vector<ServerFile>& files, const std::string& extra = "") {
        // An extra text with its own FileFtps chunk replaces the default mirror; other extra
        // lines, such as a restartfile line, keep it.
        const std::string sites = extra.find("FileFtps") == std::string::npos
                                      ? "{ = FileFtps\nftp = https://mirror.example, u, p, d\n}\n"
                                      : "";
        testenv::WriteFile("srvmap.lst", modules + extra + sites);
        // The packed form is the plain content under the name plus ".rpk", so a test can compare
        // the unpacked file with ServerFile::content directly.
        for (const ServerFile& f : files) testenv::WriteFile("server/" + f.name + ".rpk", f.content);
    }
    static long Validate(long online, BList<GamestxtCFVModule>* games = nullptr, int listedOnly = 0,
                         int downloadAll = 0) {
        // The driver takes non-const char pointers, so the names are held in local strings that
        // live until the call returns. A second call in the same folder finds the filemap.lst that
        // the first one saved.
        std::string server = "srvmap.lst", local = "filemap.lst";
        return FVersion_ValidateFiles(&server[0], &local[0], online, listedOnly, downloadAll, games, 1);
    }
    // The local filemap as saved: the normal CRC of a file, or -1.
    static long LocalCrc(const char* name) {
        // Parses the saved file with a handler of its own, so the result is what reached the disk
        // and not what the driver holds in memory. FindFile also selects the file whose CRC is
        // then read, so it must come first.
        CNDRX c;
        CFVModuleHandler local;
        if (!c.Load("filemap.lst") || !local.ReadModuleList(c, 1, 1) || !local.FindFile(name)) return -1;
        return static_cast<long>(local.NormalFile_GetNormalCRC());
    }
};

// The caller passes the module on to a BList with release(). indirect names the shared files this
// game uses, which decides what is checked in an Indirect module.
std::unique_ptr<GamestxtCFVModule> GameModule(const char* name, long must, std::vector<const char*> indirect = {}) {
    auto game = std::make_unique<GamestxtCFVModule>();
    game->SetModName(name);
    game->SetModForceDownload(must);
    for (const char* file : indirect) {
        auto item = new SFVersionDownloadItem;
        item->SetNormalFileName(file);
        game->indirectItems.InsertLast(item);
    }
    return game;
}

// The two kinds of file are treated differently: a text file whose saved entry matches the server
// map is not read again, while a program is still looked at on disk.
const ServerFile kLib{"poker.dll", "poker library v2"};
const ServerFile kText{"readme.txt", "read me"};

// No filemap.lst exists at the start, so the CRCs in the saved one can only come from reading the
// two files. Being offline, the run makes one pass and asks for no download.
TEST_F(FVersionTest, OfflineRunEntersTheFilesOnDiskInAnEmptyFilemap) {
    Serve(ModuleText("Poker", false, true, {kLib, kText}), {kLib, kText});
    testenv::WriteFile(kLib.name, kLib.content);
    testenv::WriteFile(kText.name, kText.content);
    InChild([&] {
        SetCallbacks();
        EXPECT_EQ(Validate(0), 1);
        EXPECT_EQ(LocalCrc("poker.dll"), static_cast<long>(testenv::Crc32(kLib.content)));
        EXPECT_EQ(LocalCrc("readme.txt"), static_cast<long>(testenv::Crc32(kText.content)));
        EXPECT_EQ(Status("Poker"), GAME_INSTALLED);
        EXPECT_EQ(g.missingCritical, 0);
        EXPECT_EQ(g.checkStartModules, 1);
        EXPECT_EQ(g.downloadCalls, 0);
        EXPECT_TRUE(Logged("Validate files: Running offline, running a single pass."));
    });
}

TEST_F(FVersionTest, ListNamesFindFilesInOtherLetterCasesAndFolders) {
    // The list name differs from the disk in letter case and separator, res/cards.xrs being the
    // real file. The saved entry keeps the spelling of the list, which is why LocalCrc asks for
    // that name.
    const ServerFile cards{"Res\\Cards.XRS", "card faces"};
    Serve(ModuleText("Poker", false, true, {cards}), {});
    ASSERT_EQ(mkdir("res", 0700), 0);
    testenv::WriteFile("res/cards.xrs", cards.content);
    InChild([&] {
        SetCallbacks();
        EXPECT_EQ(Validate(0), 1);
        EXPECT_EQ(LocalCrc("Res\\Cards.XRS"), static_cast<long>(testenv::Crc32(cards.content)));
        EXPECT_EQ(Status("Poker"), GAME_INSTALLED);
        EXPECT_EQ(g.missingCritical, 0);
    });
}

TEST_F(FVersionTest, MissingMandatoryFileMarksTheModuleAndReportsIt) {
    const ServerFile keno{"keno.dll", "keno"};
    Serve(ModuleText("Poker", false, true, {kLib}) + ModuleText("Keno", false, true, {keno}) +
              ModuleText("Slots", false, false, {{"slots.dll", "s"}}),
          {kLib, keno});
    // Both modules lack their file but end differently because they start differently: Poker goes
    // from 1 to GAME_DIRTY, while Keno, at 3, ends as GAME_UNINSTALLED.
    testenv::WriteFile("modstatus.lst", "modstatus = Poker, 1\nmodstatus = Keno, 3\n");
    InChild([&] {
        SetCallbacks();
        BList<GamestxtCFVModule> games(true);
        games.InsertLast(GameModule("Poker", 1).release());
        games.InsertLast(GameModule("Keno", 1).release());
        EXPECT_EQ(Validate(0, &games), 1);
        EXPECT_EQ(Status("Poker"), GAME_DIRTY);
        EXPECT_EQ(Status("Keno"), GAME_UNINSTALLED);
        // One report for each of the two mandatory modules. Their files do exist in "server", but
        // an offline run does not fetch them.
        EXPECT_EQ(g.missingCritical, 2);
        EXPECT_EQ(g.downloadCalls, 0);
        // Neither mandatory nor listed: not examined.
        EXPECT_TRUE(Logged("Validate files: Skipping module Slots."));
        EXPECT_TRUE(Logged("Validate files: setting module  Poker to GAME_DIRTY."));
        EXPECT_EQ(LocalCrc("slots.dll"), -1);
    });
}

TEST_F(FVersionTest, ListedOnlySkipsMandatoryModulesOutsideTheList) {
    Serve(ModuleText("Poker", false, true, {kLib}) + ModuleText("Keno", false, false, {kText}), {});
    // Only Keno's file is put on disk. Poker is mandatory and would be reported as missing if it
    // were examined, so a missingCritical of 0 shows that listedOnly overrides the mandatory flag.
    testenv::WriteFile(kText.name, kText.content);
    InChild([&] {
        SetCallbacks();
        BList<GamestxtCFVModule> games(true);
        games.InsertLast(GameModule("Keno", 0).release());
        EXPECT_EQ(Validate(0, &games, 1), 1);
        EXPECT_TRUE(Logged("Validate files: Skipping module Poker."));
        EXPECT_EQ(Status("Keno"), GAME_INSTALLED);
        EXPECT_EQ(g.missingCritical, 0);
    });
}

TEST_F(FVersionTest, TextFileWithAMatchingEntryIsNotRead) {
    Serve(ModuleText("Poker", false, true, {kText}), {});
    testenv::WriteFile(kText.name, kText.content);
    InChild([&] {
        SetCallbacks();
        // The first run saves an entry that equals the one in the server map; the second run
        // relies on that entry.
        ASSERT_EQ(Validate(0), 1);
        // The disk changes, the entry still matches the server map.
        testenv::WriteFile(kText.name, "changed on disk");
        EXPECT_EQ(Validate(0), 1);
        // The old CRC stays in place, which shows that the changed content was not read.
        EXPECT_EQ(LocalCrc("readme.txt"), static_cast<long>(testenv::Crc32(kText.content)));
        EXPECT_EQ(Status("Poker"), GAME_INSTALLED);
    });
}

TEST_F(FVersionTest, IndirectFilesAreCheckedOnlyForTheGamesThatUseThem) {
    const ServerFile cards{"cards.dll", "cards"}, reels{"reels.dll", "reels"};
    // Poker and Slots own no files and only name them; the entries stand in Shared. The game list
    // below contains Poker with cards.dll, so of Shared's two files just that one is examined.
    Serve(ModuleText("Poker", false, false, {}, {"cards.dll"}) + ModuleText("Slots", false, false, {}, {"reels.dll"}) +
              ModuleText("Shared", true, false, {cards, reels}),
          {cards, reels});
    testenv::WriteFile(cards.name, cards.content);
    InChild([&] {
        SetCallbacks();
        BList<GamestxtCFVModule> games(true);
        games.InsertLast(GameModule("Poker", 1, {"cards.dll"}).release());
        EXPECT_EQ(Validate(0, &games), 1);
        EXPECT_TRUE(Logged("Validate files: Checking module Shared (indirect module)."));
        EXPECT_EQ(LocalCrc("cards.dll"), static_cast<long>(testenv::Crc32(cards.content)));
        // reels.dll is missing, but no listed game uses it.
        EXPECT_EQ(LocalCrc("reels.dll"), -1);
        EXPECT_EQ(Status("Poker"), GAME_INSTALLED);
        EXPECT_EQ(g.missingCritical, 0);
    });
}

TEST_F(FVersionTest, OnlineRunUnpacksARestartFileUnderItsUnpackName) {
    const ServerFile db{"db.dll", "database library v2"};
    // The restartfile line gives the installed name and the name to unpack to. The new version
    // therefore lands in db.dll_, the old db.dll stays as it is, and Restart is called.
    Serve(ModuleText("Main", false, true, {db}), {db}, "restartfile = db.dll, db.dll_, TRUE\n");
    testenv::WriteFile("db.dll", "database library v1");
    InChild([&] {
        SetCallbacks();
        EXPECT_EQ(Validate(1), 1);
        EXPECT_EQ(g.downloaded, std::vector<std::string>{"db.dll"});
        EXPECT_EQ(testenv::ReadFile("db.dll_"), db.content);
        EXPECT_EQ(testenv::ReadFile("db.dll"), "database library v1");
        EXPECT_EQ(g.restart, 1);
        EXPECT_EQ(g.downloadComplete, 1);
        EXPECT_EQ(g.unpackStart, 1);
        EXPECT_EQ(g.unpackEnd, 1);
        // The packed file went, and with it the empty download folder.
        struct stat st {};
        // A nonzero result from stat means the folder is gone.
        EXPECT_NE(stat("download", &st), 0);
        EXPECT_TRUE(Logged("Skipping restart file db.dll: we have just downloaded it."));
    });
}

TEST_F(FVersionTest, FailingDownloadsAreRetriedTwiceWithTheirTexts) {
    Serve(ModuleText("Poker", false, true, {kLib}), {kLib});
    InChild([&] {
        SetCallbacks();
        // The download fails without an error code, so the driver tries again: one attempt plus
        // two retries gives three calls, and a message before each retry gives two messages.
        g.downloadResult = 0;
        g.copyFiles = false;
        // The run still returns 1 after the failed downloads; the missing file shows in the module
        // status and in missingCritical.
        EXPECT_EQ(Validate(1), 1);
        EXPECT_EQ(g.downloadCalls, 3);
        ASSERT_EQ(g.messages.size(), 2u);
        // Compares the 37 characters of the title, the separator and the first 32 characters of
        // the text. The rest of the first retry's message is left open.
        EXPECT_EQ(g.messages[0].substr(0, 70),
                  "Error downloading the requested files|The casino software will retry t");
        EXPECT_EQ(g.messages[1],
                  "Error downloading the requested files|The casino software will retry the operation "
                  "one last time.\n\n");
        EXPECT_EQ(g.unpackStart, 0);
        EXPECT_EQ(g.missingCritical, 1);
        EXPECT_EQ(Status("Poker"), GAME_UNINSTALLED);

        // A reported download error ends the attempts at once.
        g = Record();
        g.downloadResult = 0;
        g.downloadError = 5;
        EXPECT_EQ(Validate(1), 1);
        EXPECT_EQ(g.downloadCalls, 1);
    });
}

TEST_F(FVersionTest, MissingPackedFileShowsTheUpdateProblemOncePerProcess) {
    Serve(ModuleText("Poker", false, true, {kLib}), {kLib});
    InChild([&] {
        SetCallbacks();
        // Download reports success but delivers nothing, so the run finds no packed file to
        // unpack.
        g.copyFiles = false;
        EXPECT_EQ(Validate(1), 1);
        // Both runs share one process, and the second must not show the message again. The count
        // covers both, and other messages may stand beside it.
        EXPECT_EQ(Validate(1), 1);
        EXPECT_EQ(std::count(g.messages.begin(), g.messages.end(),
                             std::string("The casino software had problems updating itself. Please restart the casino "
                                         "software and if the problem persist, download the full version from our "
                                         "homepage|Info")),
                  1);
    });
}

TEST_F(FVersionTest, InterruptedStatusesAreNormalizedWhenTheListIsBuilt) {
    Serve(ModuleText("Poker", false, false, {kLib}) + ModuleText("Keno", false, false, {kText}) +
              ModuleText("Slots", false, true, {{"slots.dll", "s"}}),
          {});
    // Covers two numeric statuses that get normalized, 4 to GAME_DIRTY and 3 to GAME_UNINSTALLED,
    // and a value that is not a number, which becomes GAME_UNINSTALLED.
    testenv::WriteFile("modstatus.lst", "modstatus = Poker, 4\nmodstatus = Keno, 3\nmodstatus = Slots, x\n");
    InChild([&] {
        SetCallbacks();
        // The pass fails at once: only the list building stores anything.
        g.checkStartResult = 0;
        EXPECT_EQ(Validate(0), 0);
        EXPECT_EQ(Status("Poker"), GAME_DIRTY);
        EXPECT_EQ(Status("Keno"), GAME_UNINSTALLED);
        EXPECT_EQ(Status("Slots"), GAME_UNINSTALLED);
        EXPECT_TRUE(Logged("Validate files: setting module  Slots to GAME_UNINSTALLED."));
        EXPECT_TRUE(Logged("sysFunc_CheckStart function failed"));
        struct stat st {};
        // The failed pass must not save a filemap either.
        EXPECT_NE(stat("filemap.lst", &st), 0);
    });
}

TEST_F(FVersionTest, WrongDownloadedFileIsDeletedAndItsPackedFileKept) {
    Serve(ModuleText("Poker", false, true, {kLib}), {});
    // The server's packed file is not what the list says.
    testenv::WriteFile("server/poker.dll.rpk", "something else");
    InChild([&] {
        SetCallbacks();
        EXPECT_EQ(Validate(1), 0);
        struct stat st {};
        EXPECT_NE(stat("poker.dll", &st), 0);
        // The unpacked file is removed, but the packed one stays in "download". UnpackEnd is still
        // called, so a progress display gets its end signal despite the failure.
        EXPECT_EQ(testenv::ReadFile("download/poker.dll.rpk"), "something else");
        EXPECT_TRUE(Logged("The downloaded file (poker.dll) will not function properly"));
        EXPECT_EQ(g.unpackEnd, 1);
    });
}

TEST_F(FVersionTest, OnlineRunNeedsItsDownloadCallbacks) {
    Serve(ModuleText("Poker", false, true, {kLib}), {kLib});
    InChild([&] {
        SetCallbacks();
        // The check comes before any work, so CheckStart is not reached. The same table is enough
        // for an offline run, whereas CheckEnd, cleared further down, is needed there too.
        FVersion_SetCallBack_IsInCache(nullptr);
        EXPECT_EQ(Validate(1), 0);
        EXPECT_TRUE(Logged("FVersion_ValidateFiles: online run without the IsInCache callback"));
        EXPECT_EQ(g.checkStartModules, 0);
        // An offline run does not need it.
        EXPECT_EQ(Validate(0), 1);
        FVersion_SetCallBack_CheckEnd(nullptr);
        EXPECT_EQ(Validate(0), 0);
        EXPECT_TRUE(Logged("ValidateCallbacks: sysFunc_CheckEnd callback is not set"));
    });
}

// Programs and kit files alike: only the https sites are offered.
TEST_F(FVersionTest, FilesComeOnlyFromHttpsSites) {
    // Four sites of different schemes, of which only the https one may reach the Download
    // callback.
    const std::string sites =
        "{ = FileFtps\nftp = http://plain.example, u, p, d\nftp = https://secure.example, u, p, d\n"
        "ftp = ftp://old.example, u, p, d\nftp = httplist://list.example/sites.lst, u, p, d\n}\n";
    const std::string plain = "{ = FileFtps\nftp = http://plain.example, u, p, d\n}\n";
    struct Case {
        ServerFile file;
        std::string sites;
        std::vector<std::string> offered;  // empty: Download not called
    } cases[] = {
        {kLib, sites, {"https://secure.example"}},
        {kText, sites, {"https://secure.example"}},
        {{"setup.exe", "x"}, plain, {}},
        {kText, plain, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.name);
        Serve(ModuleText("Poker", false, true, {c.file}), {c.file}, c.sites);
        // A child per case gives each one an empty g.sites; in a shared process the sites of
        // earlier cases would still be listed.
        InChild([&] {
            SetCallbacks();
            // The result is not compared, since the cases are about which sites are offered.
            Validate(1);
            EXPECT_EQ(g.sites, c.offered);
            if (c.offered.empty()) {
                EXPECT_EQ(g.downloadCalls, 0);
                EXPECT_TRUE(Logged("FVersion_ValidateFiles: no https download site in the server map"));
            }
        });
    }
}

TEST_F(FVersionTest, ZeroByteProgramLeftByACrashIsRepaired) {
    Serve(ModuleText("Poker", false, true, {kLib}), {kLib});
    testenv::WriteFile(kLib.name, kLib.content);
    InChild([&] {
        SetCallbacks();
        // Saves an entry that matches the server map. The empty file written next must be noticed
        // in spite of that entry, unlike the changed text file in
        // TextFileWithAMatchingEntryIsNotRead.
        ASSERT_EQ(Validate(0), 1);
        testenv::WriteFile(kLib.name, "");
        EXPECT_EQ(Validate(1), 1);
        EXPECT_EQ(testenv::ReadFile(kLib.name), kLib.content);
        EXPECT_EQ(g.downloaded, std::vector<std::string>{"poker.dll"});
        EXPECT_EQ(Status("Poker"), GAME_INSTALLED);
    });
}

// Online runs whose download callback fetches over the download manager
// from nginx on 127.0.0.1, serving https with a certificate of a test
// authority that the test trusts.
class FVersionHttpsTest : public FVersionTest {
protected:
    void SetUp() override {
        FVersionTest::SetUp();
        ASSERT_TRUE(testhttp::HaveNginx()) << "nginx is missing (scripts/install-deps installs nginx-light)";
        // The certificates must exist before nginx starts, because its configuration names
        // good.pem.
        testtls::MakeCertificates();
        ASSERT_EQ(mkdir("site", 0755), 0);
        site_ = std::make_unique<testhttp::Nginx>(Dir() + "/site", "", testtls::NginxTls("good.pem"));
        ASSERT_TRUE(site_->Running()) << testenv::ReadFile("site/error.log");
        // Trust in the test authority is set up in the parent before any InChild call, so the
        // child that does the downloading has it too.
        trust_.emplace();
    }
    void TearDown() override {
        // nginx works in the test's folder, so it has to end before the base class tears that
        // down.
        site_.reset();
        trust_.reset();
        FVersionTest::TearDown();
    }
    // The server map with the site as its one mirror, and the packed files
    // ("<name>.rpk") on the site.
    void ServeOverHttps(const std::string& modules, const std::vector<ServerFile>& files) {
        // The FileFtps chunk in the extra text replaces the default mirror. No files are passed to
        // Serve, so "server" stays empty and the site is the one source.
        Serve(modules, {}, "{ = FileFtps\nftp = " + site_->Url() + ", u, p, /\n}\n");
        for (const ServerFile& f : files) testenv::WriteFile("site/www/" + f.name + ".rpk", f.content);
    }
    // Fetches every item from the sites it is given; with failFirst the
    // first call fetches and still reports a failure.
    static long Fetch(CLList* items, CLList* sites, long& error) {
        // Static because it is registered as a plain function; its state is therefore in g and
        // failFirst_. Being counted first, the opening call sees downloadCalls == 1 below.
        ++g.downloadCalls;
        DownloadManager::CDownloadManager manager;
        for (short more = sites->First(); more; more = sites->Next()) {
            const auto* site = static_cast<SFVersionFtpSite*>(sites->Get());
            manager.AddSite(site->site.c_str(), site->login.c_str(), site->password.c_str(), site->subDir.c_str(),
                            site->connectTimeout, site->dataTimeout);
        }
        for (short more = items->First(); more; more = items->Next()) {
            const auto* item = static_cast<SFVersionDownloadItem*>(items->Get());
            std::string local = item->GetDestinationPackedFileName();
            std::replace(local.begin(), local.end(), '\\', '/');
            manager.AddFile(local.c_str(), item->GetRemotePackedFileName(), 0,
                            static_cast<unsigned long>(item->packedSize));
        }
        // The number of rounds is limited so that a stalled transfer ends in a failed check
        // instead of a hang. Update returning false also ends the loop.
        for (int i = 0; i < 20000 && !manager.IsDone() && manager.Update(); ++i) {
            unsigned long time = 0, size = 0;
            long flag = 0;
            std::string local, remote;
            // Takes all notes that are ready and removes each noted file from the manager by its
            // local name, before the sockets get their next tick.
            while (manager.GetDownloadedNote(time, flag, size, local, remote))
                manager.RemoveFinishedFile(local.c_str());
            SocketTicker(5);
        }
        error = 0;
        // By now the files are on disk. Returning 0 with error 0 makes the driver retry, where a
        // nonzero error would end the attempts.
        if (failFirst_ && g.downloadCalls == 1) return 0;
        return manager.IsDone() ? 1 : 0;
    }
    // The requests nginx answered, once it has ended.
    std::string Requests() {
        // nginx is stopped before its log is read, so nothing can be downloaded afterwards; call
        // this last.
        site_->Stop();
        return site_->AccessLog();
    }

    static inline bool failFirst_ = false;
    std::unique_ptr<testhttp::Nginx> site_;
    std::optional<testtls::TrustTestAuthority> trust_;
};

// The explicit length 7 covers the start of an ELF header, so the content is that of a program and
// not just its name. With the pattern it comes to 20007 bytes.
const ServerFile kProgram{"poker.dll", std::string("\177ELF\2\1\1", 7) + testhttp::Pattern(20000, 7)};
const char* const kProgramRequest = "\"GET /poker.dll.rpk HTTP/1.1\"";

// A program's packed file in "download" with the map's size and CRC-32
// that this process did not fetch (forged, or left by an earlier run) is
// removed and fetched again over https.
TEST_F(FVersionHttpsTest, APackedFileThisProcessDidNotFetchIsFetchedAgain) {
    // Starts from another pattern of the same 20007 bytes and adjusts it to the program's CRC-32.
    // Size and checksum cannot tell the two apart, so the test has to compare the contents.
    const std::string forged =
        testenv::ForgeCrc(testhttp::Pattern(kProgram.content.size(), 8), 100, testenv::Crc32(kProgram.content));
    ASSERT_EQ(testenv::Crc32(forged), testenv::Crc32(kProgram.content));
    ServeOverHttps(ModuleText("Poker", false, true, {kProgram}), {kProgram});
    ASSERT_EQ(mkdir("download", 0700), 0);
    testenv::WriteFile("download/poker.dll.rpk", forged);
    InChild([&] {
        SetCallbacks();
        // Must follow SetCallbacks, which registers the copying fake.
        FVersion_SetCallBack_Download(Fetch);
        EXPECT_EQ(Validate(1), 1);
        // Comparing inside EXPECT_TRUE keeps 20007 binary bytes out of the failure text.
        EXPECT_TRUE(testenv::ReadFile(kProgram.name) == kProgram.content) << "not the site's program";
        EXPECT_EQ(Status("Poker"), GAME_INSTALLED);
        EXPECT_EQ(g.downloadCalls, 1);
        EXPECT_TRUE(Logged("FVersion: download\\poker.dll.rpk did not come over https in this run: fetched again"));
    });
    // Read in the parent, which owns nginx. One request shows that the file was fetched once, and
    // that the file found in "download" did not stand in for it.
    EXPECT_EQ(testenv::Count(Requests(), kProgramRequest), 1u);
}

// One that an earlier attempt of this process fetched over https is taken
// as it is.
TEST_F(FVersionHttpsTest, APackedFileAnEarlierAttemptFetchedIsTaken) {
    ServeOverHttps(ModuleText("Poker", false, true, {kProgram}), {kProgram});
    InChild([&] {
        SetCallbacks();
        FVersion_SetCallBack_Download(Fetch);
        // The first call stores the packed file and reports a failure. The driver shows one retry
        // message, then finds that file in "download" and unpacks it without calling Fetch again,
        // so downloadCalls stays at 1.
        failFirst_ = true;
        EXPECT_EQ(Validate(1), 1);
        EXPECT_TRUE(testenv::ReadFile(kProgram.name) == kProgram.content) << "not the site's program";
        EXPECT_EQ(Status("Poker"), GAME_INSTALLED);
        EXPECT_EQ(g.downloadCalls, 1);
        EXPECT_EQ(g.messages.size(), 1u);  // the first retry's
        EXPECT_FALSE(Logged("did not come over https"));
    });
    // The server's log confirms it: the retry sent no second request.
    EXPECT_EQ(testenv::Count(Requests(), kProgramRequest), 1u);
}

}  // namespace
