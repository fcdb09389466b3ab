// The download engine against nginx on 127.0.0.1, serving https with a
// certificate of a test authority that the test trusts; nginx's access log
// records every request with its Range header.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "basekit/foundation/logging/exception.h"
#include "common/update/modulehandler.h"
#include "lobbykit/business/downloads/bdownload.h"
#include "lobbykit/business/downloads/binstaller.h"
#include "tests/support/testenv.h"
#include "tests/wirekit/testhttp.h"
#include "tests/support/tlspeers.h"
#include "wirekit/sockets/socketticker.h"
#include "wirekit/sockets/sslsocket.h"

namespace {

// A file to fetch: its final name, and the packed file "<name>.wpk" with
// the content's CRC and size.
SFVersionDownloadItem DownloadItem(const std::string& name, const std::string& content) {
    SFVersionDownloadItem item;
    item.SetNormalFileName(name.c_str());
    item.SetPackedFileName((name + ".wpk").c_str());
    item.packedCRC = static_cast<long>(testenv::Crc32(content));
    item.packedSize = static_cast<long>(content.size());
    return item;
}

std::string Get(const std::string& name) { return "\"GET /" + name + " HTTP/1.1\""; }

// Ticks the installer until it throws (the text it threw) or until
// `between`, called after each tick, answers false ("").
template <typename Between>
std::string TickUntilThrown(BInstaller& installer, Between between) {
    for (int i = 0; i < 20000; ++i) {
        try {
            installer.Ticker();
        } catch (CException* e) {
            std::string text = e->GetMsg();
            delete e;
            return text;
        }
        if (!between()) break;
    }
    return "";
}

class DownloadEngineTest : public FoundationTest {
protected:
    // The certificates are made once for the suite, in a folder of their own.
    static void SetUpTestSuite() {
        char folder[] = "/tmp/casino-download-engine-XXXXXX";
        char cwd[4096];
        if (!mkdtemp(folder) || !getcwd(cwd, sizeof cwd) || chdir(folder) != 0) return;
        if (testtls::WriteCertificates()) certificates_ = folder;
        if (chdir(cwd) != 0) certificates_.clear();
    }
    static void TearDownTestSuite() {
        if (!certificates_.empty()) std::filesystem::remove_all(certificates_);
        certificates_.clear();
    }
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
        ASSERT_TRUE(testhttp::HaveNginx()) << "nginx is missing (scripts/install-deps installs nginx-light)";
        ASSERT_FALSE(certificates_.empty()) << "the openssl tool failed to make the certificates";
        SSLSocket::SetDefaultCAVerifyFile(certificates_ + "/ca.pem");
    }
    void TearDown() override {
        sites_.clear();
        SSLSocket::SetDefaultCAVerifyFile("");
        FoundationTest::TearDown();
    }

    // nginx in the folder name, serving its "www" folder over https (or
    // plain http) with the files given; the site is listed in the server map.
    testhttp::Nginx* Site(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files,
                          bool https = true) {
        mkdir(name.c_str(), 0755);
        sites_.push_back(std::make_unique<testhttp::Nginx>(
            Dir() + "/" + name, "",
            https ? testhttp::Nginx::Tls{certificates_ + "/good.pem", certificates_ + "/server.key"}
                  : testhttp::Nginx::Tls()));
        testhttp::Nginx* site = sites_.back().get();
        EXPECT_TRUE(site->Running()) << testenv::ReadFile(name + "/error.log");
        for (const auto& file : files) testenv::WriteFile(name + "/www/" + file.first, file.second);
        serverMap.AddFtpSite(site->Url().c_str(), "", "", "/", 30, 30);
        return site;
    }

    // Steps the engine, the network between steps, until the batch is over.
    bool Drive(BDownLoad& engine, uint64_t msPerStep = 0) {
        for (int i = 0; i < 20000; ++i) {
            engine.Ticker();
            if (!engine.IsBusy()) return true;
            SocketTicker(5);
            if (msPerStep) clock.Advance(msPerStep);
        }
        return false;
    }

    static std::string Log() { return testenv::ReadFile("logs/log.txt"); }

    CFVModuleHandler serverMap;

private:
    static std::string certificates_;
    std::vector<std::unique_ptr<testhttp::Nginx>> sites_;
};

std::string DownloadEngineTest::certificates_;

TEST_F(DownloadEngineTest, FetchesAndChecksAFile) {
    const std::string content = testhttp::Pattern(1 << 20, 3);
    testhttp::Nginx* site = Site("site", {{"game.dll.wpk", content}});
    BDownLoad engine(&serverMap);
    const SFVersionDownloadItem item = DownloadItem("game.dll", content);
    EXPECT_EQ(engine.AddDownloadItem(&item), 1);
    EXPECT_EQ(engine.GetState(), BDownLoad::kStart);
    EXPECT_EQ(engine.AddDownloadItem(&item), 0);  // the same remote name is queued once
    EXPECT_EQ(engine.bFindFileInList("game.dll.wpk"), 1);
    EXPECT_EQ(engine.bFindFileInList("other.wpk"), 0);
    EXPECT_EQ(engine.GetTotalBytes(), 1048576u);

    ASSERT_TRUE(Drive(engine, 20));
    EXPECT_EQ(engine.GetErrorCode(), 0);
    EXPECT_EQ(engine.GetState(), BDownLoad::kDone);
    EXPECT_EQ(engine.GetTotalBytes(), 1048576u);
    EXPECT_EQ(testenv::ReadFile("download/game.dll.wpk"), content);
    // Samples while the file came in: the bytes of the batch, rising.
    const SpeedDataArray& samples = engine.GetSpeedData();
    EXPECT_GE(samples.GetCount(), 1);
    long last = 0;
    for (const SpeedData* sample : samples) {
        EXPECT_GE(sample->m_lByte, last);
        last = sample->m_lByte;
    }
    EXPECT_LE(last, 1 << 20);
    engine.Ticker();  // a finished batch is let go
    EXPECT_EQ(engine.GetDownloadedBytes(), 0u);
    EXPECT_EQ(engine.bFindFileInList("game.dll.wpk"), 0);

    site->Stop();
    EXPECT_EQ(testenv::Count(site->AccessLog(), Get("game.dll.wpk") + " \"-\""), 1u);
}

TEST_F(DownloadEngineTest, ResumesAPartlyFetchedFile) {
    const std::string content = testhttp::Pattern(1 << 20, 4);
    testhttp::Nginx* site = Site("site", {{"game.dll.wpk", content}});
    mkdir("download", 0755);
    testenv::WriteFile("download/game.dll.wpk", content.substr(0, 300000));
    BDownLoad engine(&serverMap);
    const SFVersionDownloadItem item = DownloadItem("game.dll", content);
    engine.AddDownloadItem(&item);
    engine.Ticker();  // the start finds the part
    EXPECT_EQ(engine.GetDownloadedBytes(), 300000u);

    ASSERT_TRUE(Drive(engine));
    EXPECT_EQ(engine.GetErrorCode(), 0);
    EXPECT_EQ(testenv::ReadFile("download/game.dll.wpk"), content);
    site->Stop();
    EXPECT_EQ(testenv::Count(site->AccessLog(), Get("game.dll.wpk") + " \"bytes=300000-\""), 1u);
}

// Files present when the batch starts: complete and right (not fetched,
// counted as done), right size but wrong (fetched again), unchecked
// (not fetched, not counted), longer than the packed file (fetched again:
// it cannot be resumed).
TEST_F(DownloadEngineTest, FilesPresentAtTheStart) {
    const std::string a = testhttp::Pattern(5000, 5), b = testhttp::Pattern(6000, 6), c = testhttp::Pattern(7000, 7),
                      d = testhttp::Pattern(8000, 8);
    testhttp::Nginx* site =
        Site("site", {{"a.xrs.wpk", a}, {"b.xrs.wpk", b}, {"c.xrs.wpk", c}, {"d.xrs.wpk", d}});
    mkdir("download", 0755);
    testenv::WriteFile("download/a.xrs.wpk", a);
    testenv::WriteFile("download/b.xrs.wpk", std::string(b.size(), 'x'));
    testenv::WriteFile("download/c.xrs.wpk", std::string(c.size(), 'y'));
    testenv::WriteFile("download/d.xrs.wpk", d + "more");
    SFVersionDownloadItem items[] = {DownloadItem("a.xrs", a), DownloadItem("b.xrs", b), DownloadItem("c.xrs", c),
                                     DownloadItem("d.xrs", d)};
    items[2].packedCRC = static_cast<long>(BDownLoad::kNoCrc);
    BDownLoad engine(&serverMap);
    for (const SFVersionDownloadItem& item : items) engine.AddDownloadItem(&item);
    EXPECT_EQ(engine.GetTotalBytes(), 26000u);
    engine.Ticker();
    EXPECT_EQ(engine.GetState(), BDownLoad::kTransfer);
    EXPECT_EQ(engine.GetDownloadedBytes(), 5000u);

    ASSERT_TRUE(Drive(engine));
    EXPECT_EQ(engine.GetErrorCode(), 0);
    EXPECT_EQ(testenv::ReadFile("download/b.xrs.wpk"), b);
    EXPECT_EQ(testenv::ReadFile("download/c.xrs.wpk"), std::string(c.size(), 'y'));
    EXPECT_EQ(testenv::ReadFile("download/d.xrs.wpk"), d);
    site->Stop();
    const std::string log = site->AccessLog();
    EXPECT_EQ(testenv::Count(log, "GET "), 2u) << log;
    EXPECT_EQ(testenv::Count(log, Get("b.xrs.wpk") + " \"-\""), 1u);
    EXPECT_EQ(testenv::Count(log, Get("d.xrs.wpk") + " \"-\""), 1u);
}

TEST_F(DownloadEngineTest, ABadFileComesFromTheNextSite) {
    const std::string content = testhttp::Pattern(40000, 9);
    testhttp::Nginx* bad = Site("bad", {{"game.dll.wpk", testhttp::Pattern(40000, 10)}});
    testhttp::Nginx* good = Site("good", {{"game.dll.wpk", content}});
    BDownLoad engine(&serverMap);
    const SFVersionDownloadItem item = DownloadItem("game.dll", content);
    engine.AddDownloadItem(&item);
    ASSERT_TRUE(Drive(engine));
    EXPECT_EQ(engine.GetErrorCode(), 0);
    EXPECT_EQ(testenv::ReadFile("download/game.dll.wpk"), content);
    bad->Stop();
    good->Stop();
    EXPECT_EQ(testenv::Count(bad->AccessLog(), Get("game.dll.wpk")), 1u);
    EXPECT_EQ(testenv::Count(good->AccessLog(), Get("game.dll.wpk")), 1u);
}

// The only site serves a wrong file: the batch is fetched four times (once
// and three restarts), then the engine gives up with error 10, which the
// pipeline reports.
TEST_F(DownloadEngineTest, AFileThatStaysWrongEndsTheBatch) {
    const std::string content = testhttp::Pattern(40000, 11);
    testhttp::Nginx* site = Site("site", {{"game.dll.wpk", testhttp::Pattern(40000, 12)}});
    const SFVersionDownloadItem item = DownloadItem("game.dll", content);
    {
        BDownLoad engine(&serverMap);
        engine.AddDownloadItem(&item);
        ASSERT_TRUE(Drive(engine));
        EXPECT_EQ(engine.GetState(), BDownLoad::kIdle);
        EXPECT_EQ(engine.GetErrorCode(), BDownLoad::kErrorChecksum);
        EXPECT_FALSE(testenv::ReadFile("download/game.dll.wpk").size());
    }
    EXPECT_NE(Log().find("Ticker() Incorrect checksum "), std::string::npos);

    BInstaller installer(&serverMap, 0);
    installer.AddDownloadItem(&item);
    const std::string thrown = TickUntilThrown(installer, [] {
        SocketTicker(5);
        return true;
    });
    EXPECT_EQ(thrown, "Incorrect checksum when downloading");
    EXPECT_EQ(installer.GetState(), BInstaller::INTERNAL_START);
    site->Stop();
    EXPECT_EQ(testenv::Count(site->AccessLog(), Get("game.dll.wpk")), 8u);
}

// Each file is handed out once it is whole and checked (a file present and
// right at the start at once); its taker may remove it, and neither the
// check at the end of the batch nor a restart looks at it again.
TEST_F(DownloadEngineTest, ACheckedFileIsTheTakers) {
    const std::string a = testhttp::Pattern(30000, 21), b = testhttp::Pattern(40000, 22), c = testhttp::Pattern(50000, 23);
    testhttp::Nginx* site = Site("site", {{"a.xrs.wpk", a}, {"b.xrs.wpk", b}, {"c.xrs.wpk", testhttp::Pattern(50000, 24)}});
    mkdir("download", 0755);
    testenv::WriteFile("download/a.xrs.wpk", a);
    const SFVersionDownloadItem items[] = {DownloadItem("a.xrs", a), DownloadItem("b.xrs", b),
                                           DownloadItem("c.xrs", c)};
    const std::map<std::string, std::string> contents = {{"a.xrs.wpk", a}, {"b.xrs.wpk", b}, {"c.xrs.wpk", c}};
    std::vector<std::string> taken;
    auto drive = [&](BDownLoad& engine) {
        for (int i = 0; i < 20000 && engine.IsBusy(); ++i) {
            engine.Ticker();
            std::string remote;
            while (engine.TakeCheckedFile(remote)) {
                taken.push_back(remote);
                EXPECT_EQ(testenv::ReadFile("download/" + remote), contents.at(remote));
                std::filesystem::remove("download/" + remote);
            }
            SocketTicker(5);
        }
    };

    // c stays wrong: the batch is fetched again three times, without a or b.
    BDownLoad engine(&serverMap);
    for (const SFVersionDownloadItem& item : items) engine.AddDownloadItem(&item);
    drive(engine);
    EXPECT_EQ(engine.GetState(), BDownLoad::kIdle);
    EXPECT_EQ(engine.GetErrorCode(), BDownLoad::kErrorChecksum);
    EXPECT_EQ(taken, (std::vector<std::string>{"a.xrs.wpk", "b.xrs.wpk"}));
    std::string remote;
    EXPECT_FALSE(engine.TakeCheckedFile(remote));

    // With c right the batch ends well, a and b long gone.
    testenv::WriteFile("site/www/c.xrs.wpk", c);
    taken.clear();
    BDownLoad second(&serverMap);
    second.AddDownloadItem(&items[1]);
    second.AddDownloadItem(&items[2]);
    drive(second);
    EXPECT_EQ(second.GetErrorCode(), 0);
    EXPECT_EQ(second.GetState(), BDownLoad::kDone);
    EXPECT_EQ(taken, (std::vector<std::string>{"b.xrs.wpk", "c.xrs.wpk"}));
    site->Stop();
    const std::string log = site->AccessLog();
    EXPECT_EQ(testenv::Count(log, Get("a.xrs.wpk")), 0u) << log;
    EXPECT_EQ(testenv::Count(log, Get("b.xrs.wpk")), 2u);
    EXPECT_EQ(testenv::Count(log, Get("c.xrs.wpk")), 5u);
}

// Program code comes over https only; other files come over http too. A
// file replacing an installed program (an ELF object or a script) is code
// whatever its name.
TEST_F(DownloadEngineTest, ProgramCodeNeedsAnHttpsSite) {
    testhttp::Nginx* site = Site("plain",
                                 {{"game.dll.wpk", "code"},
                                  {"games.xrs.wpk", "list"},
                                  {"casino.wpk", "code"},
                                  {"start.wpk", "code"},
                                  {"notes.wpk", "list"}},
                                 false);
    ASSERT_EQ(serverMap.AddModule("Poker", "", "c", "poker.wpk", 10, 1, 1, 0), 1);
    testenv::WriteFile("casino", std::string("\x7f" "ELF\2\1\1", 7) + std::string(100, '\0'));
    testenv::WriteFile("start", "#!/bin/sh\nexec ./casino\n");
    testenv::WriteFile("notes", "ELF and #! further on");
    struct Case {
        const char* what;
        SFVersionDownloadItem item;
        const char* module;
        int error;
    } cases[] = {
        {"a library", DownloadItem("game.dll", "code"), nullptr, BDownLoad::kErrorNoManager},
        {"a program", DownloadItem("casino.exe", "code"), nullptr, BDownLoad::kErrorNoManager},
        {"a module archive", SFVersionDownloadItem(), "Poker", BDownLoad::kErrorNoManager},
        {"a program without extension", DownloadItem("casino", "code"), nullptr, BDownLoad::kErrorNoManager},
        {"a script", DownloadItem("start", "code"), nullptr, BDownLoad::kErrorNoManager},
        {"a list", DownloadItem("games.xrs", "list"), nullptr, 0},
        {"a text without extension", DownloadItem("notes", "list"), nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BDownLoad engine(&serverMap);
        EXPECT_EQ(c.module ? engine.AddDownloadModule(c.module) : engine.AddDownloadItem(&c.item), 1);
        ASSERT_TRUE(Drive(engine));
        EXPECT_EQ(engine.GetErrorCode(), c.error);
    }
    EXPECT_EQ(testenv::Count(Log(), "Ticker() No https download site for the program files"), 5u);
    site->Stop();
    const std::string log = site->AccessLog();
    EXPECT_EQ(testenv::Count(log, "GET "), 2u) << log;
    EXPECT_EQ(testenv::Count(log, Get("games.xrs.wpk")), 1u);
    EXPECT_EQ(testenv::Count(log, Get("notes.wpk")), 1u);
}

// A new file that turns out to be a program once unpacked, from a batch that
// plain http sites could serve, is not installed: the batch fails.
TEST_F(DownloadEngineTest, AProgramFromAPlainHttpSiteIsNotInstalled) {
    const std::string program = std::string("\x7f" "ELF\2\1\1", 7) + testhttp::Pattern(4000, 13);
    for (const bool https : {false, true}) {
        SCOPED_TRACE(https ? "https" : "http");
        serverMap.KillAll();
        Site(https ? "secure" : "plain", {{"tool.rpk", program}}, https);
        SFVersionDownloadItem item;
        item.SetNormalFileName("tool");
        item.SetPackedFileName("tool.rpk");
        item.normalCRC = item.packedCRC = static_cast<long>(testenv::Crc32(program));
        item.normalSize = item.packedSize = static_cast<long>(program.size());
        BInstaller installer(&serverMap, 0);
        installer.AddDownloadItem(&item);
        const std::string thrown = TickUntilThrown(installer, [&] {
            if (!installer.IsActive()) return false;  // the batch is over
            SocketTicker(5);
            clock.Advance(50);  // the unpacking's pauses
            std::this_thread::yield();
            return true;
        });
        EXPECT_EQ(thrown, https ? "" : "Unpacking failed") << Log();
        EXPECT_EQ(std::filesystem::exists("tool"), https);
    }
    EXPECT_EQ(testenv::Count(Log(), "ThreadCallback(): Refused tool: it is a program, and it came from a site that may "
                                    "not serve program files"),
              1u);
}

// A delta patch is taken only when its header declares the final size of the
// server map; any other is a bad file (deleted, fetched again, given up).
TEST_F(DownloadEngineTest, APatchDeclaringAnotherSizeThanTheMapIsABadFile) {
    auto offset = [](uint64_t value) {
        std::string bytes(8, '\0');
        for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
        return bytes;
    };
    const std::string patch = "BSDIFF40" + offset(40) + offset(40) + offset(1u << 30) + testhttp::Pattern(80, 14);
    Site("site", {{"game.dll.bsd", patch}});
    for (const unsigned long finalSize : {1ul << 30, 874ul}) {
        SCOPED_TRACE(finalSize);
        SFVersionDownloadItem item;
        item.SetNormalFileName("game.dll");
        item.SetPackedFileName("game.dll.bsd");
        item.normalSize = static_cast<long>(finalSize);
        item.normalCRC = 1;
        item.packedCRC = static_cast<long>(testenv::Crc32(patch));
        item.packedSize = static_cast<long>(patch.size());
        BDownLoad engine(&serverMap);
        engine.AddDownloadItem(&item);
        ASSERT_TRUE(Drive(engine));
        EXPECT_EQ(engine.GetErrorCode(), finalSize == 874 ? BDownLoad::kErrorChecksum : 0);
        EXPECT_EQ(std::filesystem::exists("download/game.dll.bsd"), finalSize != 874);
    }
    EXPECT_NE(Log().find("Ticker() Patch download/game.dll.bsd makes 1073741824 bytes (should be 874.)"),
              std::string::npos);
}

// A mirror that sends more than the packed size is cut off there: the
// endless answer stops at once, and its part file goes.
TEST_F(DownloadEngineTest, AnAnswerBeyondThePackedSizeStopsTheDownload) {
    const std::string head = "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\n\r\n";
    testhttp::ScriptServer mirror({{head + testhttp::Pattern(1 << 20, 15), testhttp::Pattern(1 << 20, 16)}});
    serverMap.AddFtpSite(mirror.Url().c_str(), "", "", "/", 30, 30);
    const SFVersionDownloadItem item = DownloadItem("games.xrs", testhttp::Pattern(253, 15));
    BDownLoad engine(&serverMap);
    engine.AddDownloadItem(&item);
    ASSERT_TRUE(Drive(engine));
    EXPECT_EQ(engine.GetErrorCode(), BDownLoad::kErrorUpdate);
    EXPECT_FALSE(std::filesystem::exists("download/games.xrs.wpk"));
    mirror.Release();
}

TEST_F(DownloadEngineTest, ItemsWithoutRemoteNameCrcOrSizeAreRefused) {
    testhttp::Nginx* site = Site("site", {{"game.dll.wpk", "code"}});
    for (int field = 0; field < 3; ++field) {
        SFVersionDownloadItem item = DownloadItem("game.dll", "code");
        if (field == 0) item.SetPackedFileName("");
        if (field == 1) item.packedCRC = 0;
        if (field == 2) item.packedSize = 0;
        BDownLoad engine(&serverMap);
        engine.AddDownloadItem(&item);
        engine.Ticker();
        EXPECT_EQ(engine.GetState(), BDownLoad::kIdle) << field;
        EXPECT_EQ(engine.GetErrorCode(), BDownLoad::kErrorBadItem) << field;
    }
    site->Stop();
    EXPECT_EQ(site->AccessLog(), "");
}

TEST_F(DownloadEngineTest, ModulesAreQueuedByTheirPackedFile) {
    ASSERT_EQ(serverMap.AddModule("Poker", "", "c", "games/poker.wpk", 4000, 0x89ABCDEF, 1, 0), 1);
    ASSERT_EQ(serverMap.AddModule("Slots", "", "c", "", 0, 0, 1, 0), 1);
    BDownLoad engine(&serverMap);
    EXPECT_EQ(engine.AddDownloadModule("Unknown"), 0);
    EXPECT_EQ(engine.AddDownloadModule("Slots"), 0);  // no packed file
    EXPECT_EQ(engine.AddDownloadModule("poker"), 1);
    EXPECT_EQ(engine.AddDownloadModule("Poker"), 0);
    EXPECT_EQ(engine.bFindFileInList("games/poker.wpk"), 1);
    EXPECT_EQ(engine.GetTotalBytes(), 4000u);
    EXPECT_EQ(engine.Stop(), 0);  // no manager yet; the batch goes all the same
    EXPECT_EQ(engine.bFindFileInList("games/poker.wpk"), 0);
    EXPECT_FALSE(engine.IsBusy());
}

// The samples keep the last thirty: the 31st takes the place of the oldest.
class SampleProbe : public BDownLoad {
public:
    SampleProbe() : BDownLoad(nullptr) {}
    using BDownLoad::AddSpeedSample;
};

TEST_F(DownloadEngineTest, ThirtySpeedSamplesAtMost) {
    SampleProbe engine;
    const SpeedDataArray& samples = engine.GetSpeedData();
    for (unsigned long bytes = 1; bytes <= 30; ++bytes) engine.AddSpeedSample(bytes * 100);
    ASSERT_EQ(samples.GetCount(), 30);
    const SpeedData* oldest = samples.GetAt(0);
    clock.Advance(700);
    engine.AddSpeedSample(3100);
    ASSERT_EQ(samples.GetCount(), 30);
    EXPECT_EQ(samples.GetAt(0)->m_lByte, 200);
    EXPECT_EQ(samples.GetAt(29), oldest);
    EXPECT_EQ(oldest->m_lByte, 3100);
    EXPECT_EQ(oldest->m_lMs.GetValue() - samples.GetAt(0)->m_lMs.GetValue(), 700u);
}

} // namespace
