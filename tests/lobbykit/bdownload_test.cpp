// The download engine against nginx on 127.0.0.1, serving https with a
// certificate of a test authority that the test trusts; nginx's access log
// records every request with its Range header.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "basekit/foundation/logging/exception.h"
#include "common/update/modulehandler.h"
#include "lobbykit/business/downloads/bdownload.h"
#include "lobbykit/business/downloads/binstaller.h"
#include "tests/support/forgecrc.h"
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

// A file packed as itself (".rpk").
SFVersionDownloadItem RawItem(const std::string& name, const std::string& content) {
    SFVersionDownloadItem item;
    item.SetNormalFileName(name.c_str());
    item.SetPackedFileName((name + ".rpk").c_str());
    item.normalCRC = item.packedCRC = static_cast<long>(testenv::Crc32(content));
    item.normalSize = item.packedSize = static_cast<long>(content.size());
    return item;
}

std::string Get(const std::string& name) { return "\"GET /" + name + " HTTP/1.1\""; }

// A file's size; 0 when it is not there.
size_t SizeOf(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<size_t>(size);
}

// A program: an ELF header and a pattern.
std::string Program(size_t size, unsigned seed) {
    return std::string("\x7f" "ELF\2\1\1", 7) + testhttp::Pattern(size - 7, seed);
}

// An engine built as with CASINO_ALLOW_HTTP_CODE_DOWNLOADS: plain http
// sites serve files too.
class PlainHttpEngine : public BDownLoad {
public:
    explicit PlainHttpEngine(CFVModuleHandler* serverMap) : BDownLoad(serverMap) { AllowPlainHttp(true); }
};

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
                          bool https = true, const std::string& settings = std::string()) {
        mkdir(name.c_str(), 0755);
        sites_.push_back(std::make_unique<testhttp::Nginx>(
            Dir() + "/" + name, settings,
            https ? testhttp::Nginx::Tls{certificates_ + "/good.pem", certificates_ + "/server.key"}
                  : testhttp::Nginx::Tls()));
        testhttp::Nginx* site = sites_.back().get();
        EXPECT_TRUE(site->Running()) << testenv::ReadFile(name + "/error.log");
        for (const auto& file : files) {
            const std::string path = name + "/www/" + file.first;
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            testenv::WriteFile(path, file.second);
        }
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

    // Installs the items, running the installer's batches to their end:
    // the text it threw, or "".
    template <size_t N>
    std::string Install(BInstaller& installer, const SFVersionDownloadItem (&items)[N]) {
        for (const SFVersionDownloadItem& item : items) installer.AddDownloadItem(&item);
        return TickUntilThrown(installer, [&] {
            if (!installer.IsActive()) return false;
            SocketTicker(5);
            clock.Advance(50);  // the unpacking's pauses
            std::this_thread::yield();
            return true;
        });
    }

    // Steps the engine until part of the file has come, then stops the
    // site: the batch fails and the part file stays. Its size.
    size_t CutMidFile(BDownLoad& engine, testhttp::Nginx& site, const std::string& local) {
        for (int i = 0; i < 20000 && engine.IsBusy() && SizeOf(local) == 0; ++i) {
            engine.Ticker();
            SocketTicker(5);
        }
        site.Stop();
        EXPECT_TRUE(Drive(engine));
        EXPECT_EQ(engine.GetErrorCode(), BDownLoad::kErrorUpdate);
        const size_t size = SizeOf(local);
        EXPECT_GT(size, 0u);
        return size;
    }

    static std::string Log() { return testenv::ReadFile("logs/log.txt"); }

    // Stops the site; its access log holds one request for each file, for
    // the whole of it, and no other.
    static void ExpectWholeRequests(testhttp::Nginx& site, const std::vector<std::string>& files) {
        site.Stop();
        const std::string log = site.AccessLog();
        EXPECT_EQ(testenv::Count(log, "GET "), files.size()) << log;
        for (const std::string& file : files) EXPECT_EQ(testenv::Count(log, Get(file) + " \"-\""), 1u) << log;
    }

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

// A part file that this run fetched over https is resumed, from another
// site as well.
TEST_F(DownloadEngineTest, ResumesAPartlyFetchedFile) {
    const std::string content = testhttp::Pattern(1 << 20, 4);
    const SFVersionDownloadItem item = DownloadItem("game.dll", content);
    testhttp::Nginx* slow = Site("slow", {{"game.dll.wpk", content}}, true, "limit_rate 64k;\n");
    BDownLoad cut(&serverMap);
    cut.AddDownloadItem(&item);
    const size_t part = CutMidFile(cut, *slow, "download/game.dll.wpk");
    ASSERT_LT(part, content.size());

    serverMap.RemoveFtpSites();
    testhttp::Nginx* site = Site("site", {{"game.dll.wpk", content}});
    BDownLoad engine(&serverMap);
    engine.AddDownloadItem(&item);
    engine.Ticker();  // the start finds the part
    EXPECT_EQ(engine.GetDownloadedBytes(), part);

    ASSERT_TRUE(Drive(engine));
    EXPECT_EQ(engine.GetErrorCode(), 0);
    EXPECT_EQ(testenv::ReadFile("download/game.dll.wpk"), content);
    site->Stop();
    const std::string log = site->AccessLog();
    EXPECT_EQ(testenv::Count(log, "GET "), 1u) << log;
    EXPECT_EQ(testenv::Count(log, Get("game.dll.wpk") + " \"bytes=" + std::to_string(part) + "-\""), 1u) << log;
}

// Files that this run fetched, present when the next batch starts:
// complete and right (not fetched, counted as done), right size but wrong
// (fetched again), unchecked (not fetched, not counted), longer than the
// packed file (fetched again: it cannot be resumed). A right file that
// did not come over https in this run is fetched again too.
TEST_F(DownloadEngineTest, FilesPresentAtTheStart) {
    const std::string a = testhttp::Pattern(5000, 5), b = testhttp::Pattern(6000, 6), c = testhttp::Pattern(7000, 7),
                      d = testhttp::Pattern(8000, 8), e = testhttp::Pattern(9000, 9);
    testhttp::Nginx* site = Site(
        "site", {{"a.xrs.wpk", a}, {"b.xrs.wpk", b}, {"c.xrs.wpk", c}, {"d.xrs.wpk", d}, {"e.xrs.wpk", e}});
    SFVersionDownloadItem items[] = {DownloadItem("a.xrs", a), DownloadItem("b.xrs", b), DownloadItem("c.xrs", c),
                                     DownloadItem("d.xrs", d), DownloadItem("e.xrs", e)};
    items[2].packedCRC = static_cast<long>(BDownLoad::kNoCrc);
    {
        BDownLoad earlier(&serverMap);
        for (int i = 0; i < 4; ++i) earlier.AddDownloadItem(&items[i]);
        ASSERT_TRUE(Drive(earlier));
        ASSERT_EQ(earlier.GetErrorCode(), 0);
    }
    testenv::WriteFile("download/b.xrs.wpk", std::string(b.size(), 'x'));
    testenv::WriteFile("download/c.xrs.wpk", std::string(c.size(), 'y'));
    testenv::WriteFile("download/d.xrs.wpk", d + "more");
    testenv::WriteFile("download/e.xrs.wpk", e);
    BDownLoad engine(&serverMap);
    for (const SFVersionDownloadItem& item : items) engine.AddDownloadItem(&item);
    EXPECT_EQ(engine.GetTotalBytes(), 35000u);
    engine.Ticker();
    EXPECT_EQ(engine.GetState(), BDownLoad::kTransfer);
    EXPECT_EQ(engine.GetDownloadedBytes(), 5000u);

    ASSERT_TRUE(Drive(engine));
    EXPECT_EQ(engine.GetErrorCode(), 0);
    EXPECT_EQ(testenv::ReadFile("download/b.xrs.wpk"), b);
    EXPECT_EQ(testenv::ReadFile("download/c.xrs.wpk"), std::string(c.size(), 'y'));
    EXPECT_EQ(testenv::ReadFile("download/d.xrs.wpk"), d);
    EXPECT_EQ(testenv::ReadFile("download/e.xrs.wpk"), e);
    EXPECT_EQ(testenv::Count(Log(), "Ticker() download/e.xrs.wpk did not come over https in this run: fetched again"),
              1u);
    site->Stop();
    const std::string log = site->AccessLog();
    EXPECT_EQ(testenv::Count(log, "GET "), 7u) << log;  // four of the earlier batch
    EXPECT_EQ(testenv::Count(log, Get("a.xrs.wpk")), 1u);
    EXPECT_EQ(testenv::Count(log, Get("b.xrs.wpk") + " \"-\""), 2u);
    EXPECT_EQ(testenv::Count(log, Get("c.xrs.wpk")), 1u);
    EXPECT_EQ(testenv::Count(log, Get("d.xrs.wpk") + " \"-\""), 2u);
    EXPECT_EQ(testenv::Count(log, Get("e.xrs.wpk") + " \"-\""), 1u);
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
    const SFVersionDownloadItem items[] = {DownloadItem("a.xrs", a), DownloadItem("b.xrs", b),
                                           DownloadItem("c.xrs", c)};
    {
        BDownLoad earlier(&serverMap);  // a is there when the batch starts
        earlier.AddDownloadItem(&items[0]);
        ASSERT_TRUE(Drive(earlier));
    }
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
    EXPECT_EQ(testenv::Count(log, Get("a.xrs.wpk")), 1u) << log;
    EXPECT_EQ(testenv::Count(log, Get("b.xrs.wpk")), 2u);
    EXPECT_EQ(testenv::Count(log, Get("c.xrs.wpk")), 5u);
}

// Every file comes over https only: a library, a module archive, a kit
// file and a text find no site in a map of plain http sites (nothing is
// asked for or written); with an https site added they come from it alone.
TEST_F(DownloadEngineTest, EveryFileNeedsAnHttpsSite) {
    const std::vector<std::pair<std::string, std::string>> files = {{"game.dll.wpk", "code"},
                                                                    {"poker.wpk", "archive"},
                                                                    {"xrs/config_common_main.xrs.wpk", "kit"},
                                                                    {"notes.wpk", "text"}};
    testhttp::Nginx* plain = Site("plain", files, false);
    serverMap.AddFtpSite(("httplist://127.0.0.1:" + std::to_string(plain->Port()) + "/sites.lst").c_str(), "", "",
                         "/", 30, 30);
    ASSERT_EQ(serverMap.AddModule("Poker", "", "c", "poker.wpk", 7, static_cast<long>(testenv::Crc32("archive")), 1, 0),
              1);
    const struct {
        const char* what;
        SFVersionDownloadItem item;
        const char* module;
    } cases[] = {
        {"a library", DownloadItem("game.dll", "code"), nullptr},
        {"a module archive", SFVersionDownloadItem(), "Poker"},
        {"a kit file", DownloadItem("xrs/config_common_main.xrs", "kit"), nullptr},
        {"a text", DownloadItem("notes", "text"), nullptr},
    };
    testhttp::Nginx* secure = nullptr;
    for (const bool https : {false, true}) {
        if (https) secure = Site("secure", files);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (https ? " with an https site" : ""));
            BDownLoad engine(&serverMap);
            EXPECT_EQ(c.module ? engine.AddDownloadModule(c.module) : engine.AddDownloadItem(&c.item), 1);
            ASSERT_TRUE(Drive(engine));
            EXPECT_EQ(engine.GetErrorCode(), https ? 0 : BDownLoad::kErrorNoManager);
        }
        if (!https) {
            EXPECT_FALSE(std::filesystem::exists("download"));
        }
    }
    EXPECT_EQ(testenv::Count(Log(), "ERROR Ticker() No https download site in the server map"), 4u);
    EXPECT_EQ(testenv::Count(Log(), "Ticker() Site " + plain->Url() + " left out: files come only over https"), 8u);
    plain->Stop();
    secure->Stop();
    EXPECT_EQ(plain->AccessLog(), "");
    const std::string log = secure->AccessLog();
    EXPECT_EQ(testenv::Count(log, "GET "), 4u) << log;
    for (const auto& file : files) EXPECT_EQ(testenv::Count(log, Get(file.first)), 1u) << file.first;
}

// A kit file and a program from a map whose only site is plain http are
// not fetched and nothing is written; the same map with an https site
// installs them from there. Each half in a fresh installation folder.
TEST_F(DownloadEngineTest, FilesFromAPlainHttpMapAreNotInstalled) {
    const std::string kit = "{ = Links\n Banner = https://casino.example/login\n}\n", program = Program(4000, 13);
    const std::vector<std::pair<std::string, std::string>> files = {{"xrs/config_common_main.xrs.rpk", kit},
                                                                    {"tool.rpk", program}};
    const SFVersionDownloadItem items[] = {RawItem("xrs/config_common_main.xrs", kit), RawItem("tool", program)};
    testhttp::Nginx* plain = Site("plain", files, false);
    testhttp::Nginx* secure = nullptr;
    for (const bool https : {false, true}) {
        SCOPED_TRACE(https ? "with an https site" : "plain http only");
        for (const char* left : {"download", "xrs", "tool"}) std::filesystem::remove_all(left);
        if (https) secure = Site("secure", files);
        BInstaller installer(&serverMap, 0);
        EXPECT_EQ(Install(installer, items), https ? "" : "Unable to connect to ftp server") << Log();
        EXPECT_EQ(testenv::ReadFile("xrs/config_common_main.xrs"), https ? kit : "");
        EXPECT_EQ(testenv::ReadFile("tool"), https ? program : "");
        if (!https) {
            EXPECT_FALSE(std::filesystem::exists("download"));
        }
    }
    plain->Stop();
    EXPECT_EQ(plain->AccessLog(), "");
    ExpectWholeRequests(*secure, {"xrs/config_common_main.xrs.rpk", "tool.rpk"});
}

// Packed files that an earlier run or release left in "download" are not
// taken, even with the size and CRC-32 of the map: a forged whole program
// and the part of a forged library are fetched again from the start, over
// https.
TEST_F(DownloadEngineTest, FilesThatDidNotComeOverHttpsInThisRunAreFetchedAgain) {
    const std::string program = Program(40000, 31), library = Program(50000, 32);
    const std::string forged = testenv::ForgeCrc(Program(40000, 33), 39996, testenv::Crc32(program));
    ASSERT_EQ(testenv::Crc32(forged), testenv::Crc32(program));
    testhttp::Nginx* site = Site("site", {{"tool.rpk", program}, {"game.so.rpk", library}});
    mkdir("download", 0755);
    testenv::WriteFile("download/tool.rpk", forged);
    testenv::WriteFile("download/game.so.rpk", Program(20000, 34));
    BInstaller installer(&serverMap, 0);
    const SFVersionDownloadItem items[] = {RawItem("tool", program), RawItem("game.so", library)};
    EXPECT_EQ(Install(installer, items), "") << Log();
    EXPECT_EQ(testenv::ReadFile("tool"), program);
    EXPECT_EQ(testenv::ReadFile("game.so"), library);
    EXPECT_EQ(testenv::Count(Log(), "did not come over https in this run: fetched again"), 2u);
    ExpectWholeRequests(*site, {"tool.rpk", "game.so.rpk"});
}

// Built to allow plain http, a batch whose sites are all https still takes
// nothing that a plain http batch left: neither a whole file nor one cut
// off midway is used; both come again from the start, over https.
TEST_F(DownloadEngineTest, WithPlainHttpAllowedAnHttpsBatchTakesNothingAPlainBatchLeft) {
    const std::string small = Program(3000, 41), program = Program(400000, 42);
    const SFVersionDownloadItem items[] = {RawItem("small", small), RawItem("tool", program)};
    const std::vector<std::pair<std::string, std::string>> files = {{"small.rpk", small}, {"tool.rpk", program}};
    testhttp::Nginx* plain = Site("plain", files, false, "limit_rate 64k;\n");
    PlainHttpEngine cut(&serverMap);
    for (const SFVersionDownloadItem& item : items) cut.AddDownloadItem(&item);
    ASSERT_LT(CutMidFile(cut, *plain, "download/tool.rpk"), program.size());
    EXPECT_EQ(testenv::ReadFile("download/small.rpk"), small);

    serverMap.RemoveFtpSites();
    testhttp::Nginx* secure = Site("secure", files);
    BInstaller installer(std::make_unique<PlainHttpEngine>(&serverMap), 0);
    EXPECT_EQ(Install(installer, items), "") << Log();
    EXPECT_EQ(testenv::ReadFile("small"), small);
    EXPECT_EQ(testenv::ReadFile("tool"), program);
    ExpectWholeRequests(*secure, {"small.rpk", "tool.rpk"});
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

// A mirror that sends more than the packed size is cut off at once, its
// part file goes, and the main log says why.
TEST_F(DownloadEngineTest, AnAnswerBeyondThePackedSizeStopsTheDownload) {
    testhttp::Nginx* site = Site("site", {{"games.xrs.wpk", testhttp::Pattern(1 << 20, 15)}});
    const SFVersionDownloadItem item = DownloadItem("games.xrs", testhttp::Pattern(253, 15));
    BDownLoad engine(&serverMap);
    engine.AddDownloadItem(&item);
    ASSERT_TRUE(Drive(engine));
    EXPECT_EQ(engine.GetErrorCode(), BDownLoad::kErrorUpdate);
    EXPECT_FALSE(std::filesystem::exists("download/games.xrs.wpk"));
    EXPECT_EQ(testenv::Count(Log(), "ERROR CHTTPClient::StateGetData: Answer longer than the expected 253 bytes of "
                                    "/games.xrs.wpk: download stopped (server 127.0.0.1)"),
              1u);
    site->Stop();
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
