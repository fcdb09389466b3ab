// The module installer pipeline with a fake download engine that "fetches"
// by copying packed files from a "server" folder: archives and packed files
// made by the system's own compressors, unpacked by the pipeline's worker
// (a CThread). The worker's sleeps go through the test's clock, which can
// hold the worker at a report while the test looks at the pipeline.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "basekit/app/appframe.h"
#include "basekit/foundation/codecs/lzss.h"
#include "basekit/foundation/codecs/zzip.h"
#include "basekit/foundation/files/archive.h"
#include "basekit/foundation/logging/exception.h"
#include "lobbykit/business/downloads/binstaller.h"
#include "tests/lobbykit/fakeengine.h"
#include "tests/platform/peers.h"
#include "tests/support/testenv.h"

namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Text that the compressors have something to do with.
std::string Text(const std::string& seed, size_t size) {
    std::string text;
    for (size_t i = 0; text.size() < size; ++i) text += seed + " line " + std::to_string(i * 7919 % 1000) + "\n";
    return text.substr(0, size);
}

// The test's clock: each sleep of the worker is recorded; one of them can
// hold the worker until the test releases it (or until a condition holds).
class WorkerClock : public platform::ManualClock {
public:
    void Sleep(uint32_t ms) override {
        std::unique_lock<std::mutex> lock(mutex_);
        sleeps_.push_back(ms);
        if (sleeps_.size() == holdAt_) {
            held_ = true;
            changed_.notify_all();
            for (int i = 0; i < 30000 && !released_ && !(until_ && until_()); ++i) {
                changed_.wait_for(lock, std::chrono::milliseconds(1));
            }
        }
        lock.unlock();
        ManualClock::Sleep(ms);
    }
    // Holds the worker at its nth sleep (from 1), until Release or until
    // the condition holds.
    void HoldAt(size_t n, std::function<bool()> until = nullptr) {
        std::lock_guard<std::mutex> lock(mutex_);
        holdAt_ = n;
        until_ = std::move(until);
    }
    bool WaitHeld() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return held_; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    std::vector<uint32_t> Sleeps() {
        std::lock_guard<std::mutex> lock(mutex_);
        return sleeps_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint32_t> sleeps_;
    size_t holdAt_ = 0;
    std::function<bool()> until_;
    bool held_ = false;
    bool released_ = false;
};

class InstallerTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        platform::SetClock(&workerClock);
        fs::create_directories("server");
        auto engine = std::make_unique<FakeEngine>();
        fake = engine.get();
        installer = std::make_unique<BInstaller>(std::move(engine), 0);
    }
    void TearDown() override {
        installer.reset();
        BInstaller::SetSlowMode(false);
        platform::SetClock(&clock);
        FoundationTest::TearDown();
    }

    // A module whose packed file is an archive in "server/" ("*.zpk" packs
    // with LZSS, others with the block-sorting compressor; compress 0
    // stores the entries).
    GamestxtCFVModule Module(const std::string& name, const std::string& packed, const Entries& entries,
                             int compress = 1) {
        CArchive archive;
        EXPECT_EQ(archive.OpenNew(("server/" + packed).c_str()), 1);
        for (const auto& entry : entries) {
            testenv::WriteFile("entry.src", entry.second);
            EXPECT_EQ(archive.AddFile("entry.src", entry.first.c_str(), compress, 0), 1);
        }
        archive.Close();
        fs::remove("entry.src");
        GamestxtCFVModule module;
        module.SetModName(name.c_str());
        module.SetModPackedFileName(packed.c_str());
        module.SetModPackedFileSize(static_cast<long>(fs::file_size("server/" + packed)));
        fake->modules[name] = packed;
        return module;
    }

    // A single file packed into "server/<name>.<extension>" ("wpk" or "zpk").
    static SFVersionDownloadItem File(const std::string& name, const std::string& content, const char* extension) {
        const std::string packed = name + "." + extension;
        fs::create_directories(fs::path("server/" + packed).parent_path());
        testenv::WriteFile("plain.src", content);
        if (std::string(extension) == "wpk") {
            CZZip zip;
            EXPECT_EQ(zip.CompressFile("plain.src", ("server/" + packed).c_str()), 1);
        } else {
            LZSS lzss;
            EXPECT_TRUE(lzss.Compress("plain.src", "server/" + packed));
        }
        fs::remove("plain.src");
        SFVersionDownloadItem item;
        item.SetNormalFileName(name.c_str());
        item.SetPackedFileName(packed.c_str());
        item.normalCRC = static_cast<long>(testenv::Crc32(content));
        item.normalSize = static_cast<long>(content.size());
        item.packedSize = static_cast<long>(fs::file_size("server/" + packed));
        item.packedCRC = static_cast<long>(testenv::Crc32(testenv::ReadFile("server/" + packed)));
        return item;
    }

    // Steps until the pipeline is idle again (the worker's pass bounded by
    // 30 s of real time); what it threw, if anything.
    std::string Run() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            try {
                installer->Ticker();
            } catch (CException* e) {
                const std::string text = e->GetMsg();
                delete e;
                return text;
            }
            if (!installer->IsActive()) return "";
            std::this_thread::yield();
        }
        return "still running";
    }
    // Steps until the pipeline reaches the stage.
    bool RunTo(int stage) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (installer->GetState() != stage && std::chrono::steady_clock::now() < end) {
            installer->Ticker();
            std::this_thread::yield();
        }
        return installer->GetState() == stage;
    }
    // Waits, without stepping, until the file is there.
    static bool AwaitFile(const std::string& name) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(name) && std::chrono::steady_clock::now() < end) std::this_thread::yield();
        return fs::exists(name);
    }
    // Steps into the download, whose first step lets the files allowed to
    // come one by one come and hands their archives to the worker.
    void DownloadFirst(size_t files) {
        fake->oneByOne = true;
        fake->allowed = files;
        ASSERT_TRUE(RunTo(BInstaller::INTERNAL_DOWNLOAD));
        installer->Ticker();
        ASSERT_EQ(installer->GetState(), BInstaller::INTERNAL_DOWNLOAD);
    }

    static std::string Log() { return testenv::ReadFile("logs/log.txt"); }
    static std::vector<std::string> Left(const std::string& folder) {
        std::vector<std::string> names;
        if (fs::exists(folder)) {
            for (const auto& entry : fs::recursive_directory_iterator(folder)) {
                if (entry.is_regular_file()) names.push_back(entry.path().lexically_relative(folder).string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    WorkerClock workerClock;
    FakeEngine* fake = nullptr;
    std::unique_ptr<BInstaller> installer;
};

TEST_F(InstallerTest, OnlyOnePipelineAtATime) {
    std::string text;
    try {
        BInstaller second(nullptr, 0);
    } catch (CException* e) {
        text = e->GetMsg();
        delete e;
    }
    EXPECT_EQ(text, "BInstaller::BInstaller Only one instance of this class is allowed!");
    installer.reset();
    BInstaller next(nullptr, 0);
    EXPECT_EQ(next.GetState(), BInstaller::INTERNAL_IDLE);
    EXPECT_FALSE(next.IsActive());
}

TEST_F(InstallerTest, InstallsModulesAndFiles) {
    const std::string program = Text("program", 50000), data = Text("data", 20000), slots = Text("slots", 9000);
    const std::string list = Text("list", 3000), rules = Text("rules", 4000), library = Text("library", 6000);
    const GamestxtCFVModule poker = Module("Poker", "poker.wpk", {{"poker.dll", program}, {"gfx\\poker.dat", data}});
    const GamestxtCFVModule slot = Module("Slots", "slots.zpk", {{"slots.dll", slots}});
    const SFVersionDownloadItem items[] = {File("xrs/games.xrs", list, "wpk"), File("rules.txt", rules, "zpk"),
                                           File("db.dll", library, "wpk")};
    SFVersionDownloadItem pending = items[2];
    pending.SetUnpackFileName("db.dll_");  // in use: the updater puts it in place
    testenv::WriteFile("db.dll", "the library in use");
    testenv::WriteFile("rules.txt", "old rules");

    EXPECT_EQ(installer->AddDownloadModule(&poker), 1);
    EXPECT_EQ(installer->AddDownloadModule(&slot), 1);
    EXPECT_EQ(installer->AddDownloadModule(&poker), 0);
    installer->AddDownloadItem(&items[0]);
    installer->AddDownloadItem(&items[1]);
    installer->AddDownloadItem(&pending);
    EXPECT_EQ(Run(), "");

    ASSERT_EQ(fake->batches.size(), 1u);
    EXPECT_EQ(fake->batches[0], (std::vector<std::string>{"poker.wpk", "slots.zpk", "xrs/games.xrs.wpk",
                                                          "rules.txt.zpk", "db.dll.wpk"}));
    EXPECT_EQ(testenv::ReadFile("poker.dll"), program);
    EXPECT_EQ(testenv::ReadFile("gfx/poker.dat"), data);
    EXPECT_EQ(testenv::ReadFile("slots.dll"), slots);
    EXPECT_EQ(testenv::ReadFile("xrs/games.xrs"), list);
    EXPECT_EQ(testenv::ReadFile("rules.txt"), rules);
    EXPECT_EQ(testenv::ReadFile("db.dll_"), library);
    EXPECT_EQ(testenv::ReadFile("db.dll"), "the library in use");
    EXPECT_EQ(Left("download"), std::vector<std::string>{});  // packed files go once unpacked
    EXPECT_FALSE(fs::exists("db.dll_.tmp") || fs::exists("poker.dll.tmp"));
    const std::string log = Log();
    EXPECT_NE(log.find("Ticker() Poker was installed"), std::string::npos);
    EXPECT_NE(log.find("Ticker() Slots was installed"), std::string::npos);
    EXPECT_NE(log.find("ThreadCallback(): Expanded download\\db.dll.wpk to db.dll_"), std::string::npos);
    EXPECT_NE(log.find("ThreadCallback() UnpackFile thread ended."), std::string::npos);
    // One report per archive entry, each sleeping 50 ms.
    EXPECT_EQ(workerClock.Sleeps(), (std::vector<uint32_t>{50, 50, 50}));
    EXPECT_EQ(testenv::Count(log, "Sleep(50)"), 3u);

    // While a game runs every report sleeps 250 ms.
    BInstaller::SetSlowMode(true);
    const GamestxtCFVModule again = Module("Again", "again.wpk", {{"again.txt", "again"}});
    installer->AddDownloadModule(&again);
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(workerClock.Sleeps().back(), 250u);
    EXPECT_NE(Log().find("Sleep(250)"), std::string::npos);
}

TEST_F(InstallerTest, ProgressCountsDownloadAndUnpacking) {
    // Two stored entries of 50 and 150 archive bytes (11-byte head, name).
    const GamestxtCFVModule module =
        Module("Poker", "poker.zpk", {{"a.txt", std::string(34, 'a')}, {"b.txt", std::string(134, 'b')}}, 0);
    ASSERT_EQ(module.GetModPackedFileSize(), 200);
    EXPECT_EQ(installer->GetProgress(), 0.0);  // nothing to count yet
    fake->hold = true;
    fake->total = 1000;
    fake->done = 300;
    installer->AddDownloadModule(&module);
    ASSERT_TRUE(RunTo(BInstaller::INTERNAL_DOWNLOAD));
    installer->Ticker();
    EXPECT_EQ(installer->GetState(), BInstaller::INTERNAL_DOWNLOAD);
    EXPECT_DOUBLE_EQ(installer->GetProgress(), 0.24);

    workerClock.HoldAt(2);  // after the first entry
    fake->hold = false;
    ASSERT_TRUE(RunTo(BInstaller::INTERNAL_UNPACK));
    ASSERT_TRUE(workerClock.WaitHeld());
    EXPECT_DOUBLE_EQ(installer->GetProgress(), 0.85);
    workerClock.Release();
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(testenv::ReadFile("b.txt"), std::string(134, 'b'));
}

TEST_F(InstallerTest, WorkAddedDuringABatchFormsTheNext) {
    const GamestxtCFVModule first = Module("First", "first.wpk", {{"first.txt", "one"}});
    const GamestxtCFVModule second = Module("Second", "second.wpk", {{"second.txt", "two"}});
    const SFVersionDownloadItem item = File("third.txt", Text("third", 3000), "zpk");
    fake->hold = true;
    installer->AddDownloadModule(&first);
    ASSERT_TRUE(RunTo(BInstaller::INTERNAL_DOWNLOAD));
    EXPECT_EQ(installer->AddDownloadModule(&second), 1);
    EXPECT_EQ(installer->AddDownloadModule(&second), 0);
    EXPECT_EQ(installer->AddDownloadModule(&first), 0);
    installer->AddDownloadItem(&item);
    fake->hold = false;
    EXPECT_EQ(Run(), "");

    EXPECT_EQ(fake->batches, (std::vector<std::vector<std::string>>{{"first.wpk"}, {"second.wpk", "third.txt.zpk"}}));
    EXPECT_EQ(testenv::ReadFile("second.txt"), "two");
    EXPECT_EQ(testenv::ReadFile("third.txt"), Text("third", 3000));
    const std::string log = Log();
    EXPECT_NE(log.find("AddDownloadModule m_PipelineDownLoadArray.Add Second"), std::string::npos);
    EXPECT_NE(log.find("AddDownloadItem m_pDownLoad->AddDownloadItem third.txt to pipeline"), std::string::npos);
}

// A file bound for its final name that comes out wrong, or cannot be
// expanded, leaves the installed file as it was; the batch goes on.
TEST_F(InstallerTest, FilesAreCheckedBeforeTheyTakeTheirNames) {
    const std::string good = Text("good", 3000);
    const SFVersionDownloadItem items[] = {File("good.txt", good, "wpk"), File("bad.txt", Text("bad", 3000), "zpk"),
                                           File("broken.txt", Text("broken", 3000), "wpk")};
    SFVersionDownloadItem bad = items[1];
    bad.normalCRC ^= 1;
    testenv::WriteFile("server/broken.txt.wpk", "not a packed file");
    testenv::WriteFile("bad.txt", "installed");
    installer->AddDownloadItem(&items[0]);
    installer->AddDownloadItem(&bad);
    installer->AddDownloadItem(&items[2]);
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(testenv::ReadFile("good.txt"), good);
    EXPECT_EQ(testenv::ReadFile("bad.txt"), "installed");
    EXPECT_FALSE(fs::exists("broken.txt"));
    EXPECT_EQ(Left("download"), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists("bad.txt.tmp") || fs::exists("broken.txt.tmp"));
    const std::string log = Log();
    EXPECT_NE(log.find("ThreadCallback(): Corrupt download! Unpacked file bad.txt size 3000 crc "), std::string::npos);
    EXPECT_NE(log.find("ThreadCallback(): Corrupt download! Could not expand download\\bad.txt.zpk to bad.txt"),
              std::string::npos);
    EXPECT_NE(log.find("Could not expand download\\broken.txt.wpk to broken.txt"), std::string::npos);
}

// A pending file that comes out wrong fails the batch: nothing takes its
// name, the rest of the batch is dropped, and its refused packed file goes
// at once (no later batch may take it as fetched).
TEST_F(InstallerTest, AWrongPendingFileFailsTheBatch) {
    const std::string library = Text("library", 5000);
    SFVersionDownloadItem item = File("db.dll", library, "wpk");
    item.SetUnpackFileName("db.dll_");
    item.normalSize += 1;
    const GamestxtCFVModule module = Module("Poker", "poker.wpk", {{"poker.dll", "poker"}});
    installer->AddDownloadItem(&item);
    installer->AddDownloadModule(&module);
    EXPECT_EQ(Run(), "Unpacking failed");
    EXPECT_EQ(installer->GetState(), BInstaller::INTERNAL_START);
    EXPECT_FALSE(fs::exists("db.dll_") || fs::exists("db.dll_.tmp"));
    EXPECT_FALSE(fs::exists("download/db.dll.wpk"));
    EXPECT_FALSE(fs::exists("poker.dll"));
    const std::string log = Log();
    const std::string corrupt = "ERROR ThreadCallback(): Corrupt download! Unpacked file db.dll_ size 5000 crc " +
                                std::to_string(testenv::Crc32(library)) + " != srvmap size 5001 crc " +
                                std::to_string(testenv::Crc32(library));
    EXPECT_NE(log.find(corrupt), std::string::npos) << log;
    EXPECT_NE(log.find("ERROR ThreadCallback(): giving up unpacking"), std::string::npos);
    EXPECT_NE(log.find("ERROR Ticker(): Unpacking failed"), std::string::npos);
    // The lists were emptied: the next step finds no work.
    installer->Ticker();
    EXPECT_FALSE(installer->IsActive());
}

// An archive that has come and been checked is extracted while the rest of
// the batch downloads.
TEST_F(InstallerTest, AnArchiveIsExtractedWhileTheRestDownloads) {
    const GamestxtCFVModule first = Module("First", "first.wpk", {{"first.txt", "one"}, {"data/more.txt", "more"}});
    const GamestxtCFVModule second = Module("Second", "second.zpk", {{"second.txt", Text("two", 5000)}});
    installer->AddDownloadModule(&first);
    installer->AddDownloadModule(&second);
    DownloadFirst(1);
    ASSERT_TRUE(AwaitFile("data/more.txt"));
    EXPECT_EQ(installer->GetState(), BInstaller::INTERNAL_DOWNLOAD);
    EXPECT_EQ(testenv::ReadFile("first.txt"), "one");
    EXPECT_FALSE(fs::exists("second.txt"));

    fake->allowed = 2;
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(testenv::ReadFile("second.txt"), Text("two", 5000));
    EXPECT_EQ(Left("download"), std::vector<std::string>{});
    const std::string log = Log();
    EXPECT_EQ(testenv::Count(log, "was installed"), 2u);
    EXPECT_EQ(testenv::Count(log, "ThreadCallback() UnpackFile thread ended.\n"), 1u);
    EXPECT_EQ(workerClock.Sleeps().size(), 3u);
}

// Two archives are extracted at the same time: the second is written while
// the first waits in its progress report.
TEST_F(InstallerTest, ArchivesAreExtractedSideBySide) {
    const GamestxtCFVModule first = Module("First", "first.wpk", {{"first.txt", "one"}});
    const GamestxtCFVModule second = Module("Second", "second.wpk", {{"second.txt", "two"}});
    installer->AddDownloadModule(&first);
    installer->AddDownloadModule(&second);
    workerClock.HoldAt(1);
    ASSERT_TRUE(RunTo(BInstaller::INTERNAL_UNPACK));
    ASSERT_TRUE(workerClock.WaitHeld());
    // Whichever came first waits; the other one goes on.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists("first.txt") && !fs::exists("second.txt") && std::chrono::steady_clock::now() < end) {
        std::this_thread::yield();
    }
    EXPECT_NE(fs::exists("first.txt"), fs::exists("second.txt"));
    workerClock.Release();
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(testenv::ReadFile("first.txt"), "one");
    EXPECT_EQ(testenv::ReadFile("second.txt"), "two");
}

// A quit request lets no further archive begin; the one being extracted is
// finished, and the pipeline ends canceled.
TEST_F(InstallerTest, AQuitRequestDuringExtractionCancels) {
    const GamestxtCFVModule first = Module("First", "first.wpk", {{"first.txt", "one"}, {"more.txt", "more"}});
    const GamestxtCFVModule second = Module("Second", "second.wpk", {{"second.txt", "two"}});
    installer->AddDownloadModule(&first);
    installer->AddDownloadModule(&second);
    workerClock.HoldAt(1);
    DownloadFirst(1);
    ASSERT_TRUE(workerClock.WaitHeld());
    xSetUserWantToQuit(1);
    workerClock.Release();
    fake->allowed = 2;
    EXPECT_EQ(Run(), "User canceled");
    xSetUserWantToQuit(0);
    EXPECT_EQ(testenv::ReadFile("more.txt"), "more");
    EXPECT_FALSE(fs::exists("second.txt"));
    EXPECT_EQ(installer->GetState(), BInstaller::INTERNAL_START);
}

// A reset during the download stops the extraction threads: the archive
// being extracted is finished, no other begins, and every thread has ended
// when Reset returns.
TEST_F(InstallerTest, ResetStopsTheWorkerFirst) {
    const GamestxtCFVModule first = Module("First", "first.wpk", {{"first.txt", "one"}});
    const GamestxtCFVModule second = Module("Second", "second.wpk", {{"second.txt", "two"}});
    installer->AddDownloadModule(&first);
    installer->AddDownloadModule(&second);
    BInstaller* pipeline = installer.get();
    workerClock.HoldAt(1, [pipeline] { return !pipeline->Running(); });
    DownloadFirst(1);
    ASSERT_TRUE(workerClock.WaitHeld());
    installer->Reset();
    EXPECT_EQ(installer->GetState(), BInstaller::INTERNAL_START);
    EXPECT_EQ(testenv::ReadFile("first.txt"), "one");
    EXPECT_FALSE(fs::exists("second.txt"));
    EXPECT_NE(Log().find("ThreadCallback() UnpackFile thread ended (premature)."), std::string::npos);
    EXPECT_EQ(fake->stops, 1);
    fake->allowed = 2;
    installer->Ticker();
    EXPECT_FALSE(installer->IsActive());
    EXPECT_FALSE(fs::exists("second.txt"));
}

// The engine's error codes and what the pipeline throws for them; codes
// without a text leave it canceled, and its next step throws.
TEST_F(InstallerTest, EngineErrorsStopTheBatch) {
    const std::map<int, std::string> texts = {
        {1, "Wrong internal state"},
        {2, "Unable to connect to ftp server"},
        {3, "Unable to logon to ftp server"},
        {4, "Unable to connect to ftp server"},
        {5, "Unable to set login on ftp server"},
        {6, "Unable to set password on ftp server"},
        {7, "Unable to connect to ftp server"},
        {8, "Unable to get file.Downloading was aborted!"},
        {9, "Error when downloading"},
        {10, "Incorrect checksum when downloading"},
        {11, ""},
        {12, ""},
    };
    const GamestxtCFVModule module = Module("Poker", "poker.wpk", {{"poker.dll", "poker"}});
    for (const auto& [code, text] : texts) {
        SCOPED_TRACE(code);
        fake->error = code;
        const int stops = fake->stops;
        installer->AddDownloadModule(&module);
        ASSERT_TRUE(RunTo(BInstaller::INTERNAL_DOWNLOAD));
        if (text.empty()) {
            installer->Ticker();
            EXPECT_EQ(installer->GetState(), BInstaller::INTERNAL_CANCELED);
            EXPECT_EQ(Run(), "User canceled");
        } else {
            EXPECT_EQ(Run(), text);
        }
        EXPECT_EQ(fake->stops, stops + 1);
        EXPECT_EQ(installer->GetState(), BInstaller::INTERNAL_START);
        installer->Ticker();
        EXPECT_FALSE(installer->IsActive());
    }
    EXPECT_EQ(testenv::Count(Log(), "Ticker() Error when downloading\n"), 2u);
    EXPECT_FALSE(fs::exists("poker.dll"));
}

// A library that a running program has loaded is replaced under it: the
// new file takes the name, the program keeps the pages it mapped.
TEST_F(InstallerTest, ALibraryInUseIsReplacedBesideIt) {
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const fs::path plugin = fs::path(self).parent_path() / "libinherittest.so";
    ASSERT_TRUE(fs::exists(plugin)) << plugin;
    fs::copy_file(plugin, "libgame.so");
    fs::permissions("libgame.so", fs::perms(0755));
    const std::string path = Dir() + "/libgame.so";
    const std::string replacement(fs::file_size("libgame.so") + 4096, '\xCC');  // breakpoints all over

    peers::Child child([&](peers::Child& self) {
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) return 2;
        auto setAnswer = reinterpret_cast<void (*)(int)>(dlsym(library, "InheritTest_SetAnswer"));
        auto answer = reinterpret_cast<int (*)(SGlobals*, SSysGlobals*)>(dlsym(library, "DynamicInheritBasekit"));
        if (!setAnswer || !answer) return 3;
        setAnswer(42);
        self.Send(answer(nullptr, nullptr) == 42 ? 'r' : 'x');
        if (self.Receive() != 'g') return 4;
        setAnswer(43);
        return answer(nullptr, nullptr) == 43 ? 0 : 5;
    });
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Receive(), 'r');

    const GamestxtCFVModule module = Module("Game", "game.wpk", {{"libgame.so", replacement}});
    installer->AddDownloadModule(&module);
    EXPECT_EQ(Run(), "");
    EXPECT_EQ(testenv::ReadFile("libgame.so"), replacement);
    EXPECT_EQ(fs::status("libgame.so").permissions() & fs::perms::all, fs::perms(0755));

    ASSERT_TRUE(child.Send('g'));
    EXPECT_EQ(child.Wait(), 0);
}

} // namespace
