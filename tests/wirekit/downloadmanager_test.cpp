#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/wirekit/testhttp.h"
#include "tests/wirekit/testdownload.h"
#include "tests/wirekit/testtls.h"
#include "wirekit/http/downloadmanager.h"

namespace {

using DownloadManager::CDownloadManager;
using DownloadManager::SFile;
using DownloadManager::SSite;

// The manager switches the download log on itself.
class DownloadManagerTest : public testdownload::DownloadTest {
protected:

    // Updates the manager and runs the socket ticker until done() holds.
    template <class Done>
    static bool Drive(CDownloadManager& manager, Done done, int passes = 20000) {
        for (int i = 0; i < passes; ++i) {
            if (done()) return true;
            manager.Update();
            SocketTicker(5);
        }
        return done();
    }
    static bool DriveDone(CDownloadManager& manager) {
        return Drive(manager, [&] { return manager.IsDone(); });
    }

    // Takes the next note and removes its file from the manager; the local name.
    static std::string TakeNote(CDownloadManager& manager, unsigned long* size = nullptr) {
        unsigned long time = 0, total = 0;
        long flag = 0;
        std::string local, remote;
        EXPECT_EQ(manager.GetDownloadedNote(time, flag, total, local, remote), 1);
        EXPECT_EQ(flag, 1);
        if (size) *size = total;
        manager.RemoveFinishedFile(local.c_str());
        return local;
    }

    void StartNginx() {
        ASSERT_TRUE(testhttp::HaveNginx()) << "nginx is missing (scripts/install-deps installs nginx-light)";
        nginx_ = std::make_unique<testhttp::Nginx>(Dir());
        ASSERT_TRUE(nginx_->Running()) << testenv::ReadFile("error.log");
    }
    static std::string Closed() { return "http://127.0.0.1:" + std::to_string(testhttp::FreePort()); }

    std::unique_ptr<testhttp::Nginx> nginx_;
};

TEST_F(DownloadManagerTest, SiteUrls) {
    struct Case {
        const char* url;
        long rc;
        const char* site;
        unsigned short port;
        const char* login;
        const char* password;
    } cases[] = {
        {"http://host", 0, "http://host", 0, "", ""},
        {"http://host/dir", 0, "http://host/dir", 0, "", ""},
        {"http://user:secret@host:8080/x", 0, "http://host", 8080, "user", "secret"},
        {"host:81", 0, "host", 81, "", ""},
        {"HTTPLIST://10.0.0.1:8080/lists/sites.lst", 0, "HTTPLIST://10.0.0.1:8080/lists/sites.lst", 0, "", ""},
        {"http://user@host", HTTP_ERROR_BAD_PARAMETERS, "", 0, "", ""},
        {"http://host:x", HTTP_ERROR_BAD_PARAMETERS, "", 0, "", ""},
        {"http://host:70000", HTTP_ERROR_BAD_PARAMETERS, "", 0, "", ""},
        {"http://:80", HTTP_ERROR_BAD_PARAMETERS, "", 0, "", ""},
        {"", HTTP_ERROR_BAD_PARAMETERS, "", 0, "", ""},
    };
    for (const Case& c : cases) {
        SSite site;
        EXPECT_EQ(site.ParseURL(c.url), c.rc) << c.url;
        EXPECT_EQ(site.site, c.site) << c.url;
        EXPECT_EQ(site.port, c.port) << c.url;
        EXPECT_EQ(site.login, c.login) << c.url;
        EXPECT_EQ(site.password, c.password) << c.url;
    }
    // The explicit login and password win over those of the URL.
    SSite explicitLogin("http://a:b@host:8080", "login", "password", "/path/", 3, 4);
    EXPECT_EQ(explicitLogin.login, "login");
    EXPECT_EQ(explicitLogin.password, "password");
    EXPECT_EQ(explicitLogin.path, "/path/");
    EXPECT_EQ(explicitLogin.connectTimeout, 3);
    EXPECT_EQ(explicitLogin.dataTimeout, 4);
    explicitLogin.Reset();
    EXPECT_EQ(explicitLogin.port, 0);
    EXPECT_EQ(explicitLogin.connectTimeout, -1);
}

TEST_F(DownloadManagerTest, PasswordsNeverReachTheLog) {
    CDownloadManager manager;  // switches the download log on
    manager.AddSite("http://host:8080", "mirror", "hunter2", "/files/", 3, 4);
    manager.AddFile("local.bin", "remote.bin", 10, 20);
    EXPECT_TRUE(InDownloadLog("CDownloadManager created"));
    EXPECT_TRUE(InDownloadLog("SSite: http://host:8080 [/files/] [mirror:********] [3:4]"));
    EXPECT_TRUE(InDownloadLog("SFile: local.bin  <-  remote.bin, 10:20"));
    EXPECT_FALSE(InDownloadLog("hunter2"));
}

TEST_F(DownloadManagerTest, RemovingTheLastFileEndsTheManager) {
    CDownloadManager manager;
    manager.AddFile("a", "a", 0, 0);
    manager.AddFile("b", "b", 0, 0);
    manager.RemoveFinishedFile("nothing");
    manager.RemoveFinishedFile("a");
    EXPECT_FALSE(manager.IsDone());
    manager.RemoveFinishedFile("b");
    EXPECT_TRUE(manager.IsDone());
    EXPECT_FALSE(manager.HasNextSite());
    EXPECT_FALSE(manager.GotoNextSite());  // no sites
    EXPECT_EQ(manager.GetCurrentSite(), "");
    EXPECT_EQ(manager.GetDownloadLocalFileName(), "");
}

TEST_F(DownloadManagerTest, LocalNamesThatLeaveTheBaseFolderAreRefused) {
    CDownloadManager manager;
    manager.SetBaseFolder("dl");
    for (const char* name : {"../x", "a/../../x", "..\\x", "/etc/x", "\\x", "c:x", "a:b"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(manager.AddFile(name, "x", 0, 0));
    }
    EXPECT_TRUE(InDownloadLog("AddFile: local name \"../x\" leaves the download folder, refused"));
    EXPECT_TRUE(manager.AddFile("sub/..x/a.bin", "a.bin", 0, 0));
    manager.RemoveFinishedFile("sub/..x/a.bin");
    EXPECT_TRUE(manager.IsDone());  // nothing refused was queued

    CHTTPClient client;
    EXPECT_EQ(client.RetrieveFile("../x", "/x"), HTTP_ERROR_BAD_PARAMETERS);
    EXPECT_EQ(client.RetrieveFile("/tmp/x", "/x"), HTTP_ERROR_BAD_PARAMETERS);
}

TEST_F(DownloadManagerTest, FilesLandBelowTheBaseFolder) {
    ASSERT_NO_FATAL_FAILURE(StartNginx());
    mkdir("www/files", 0755);
    const std::string a = testhttp::Pattern(3000, 1);
    testenv::WriteFile("www/files/a.bin", a);
    CDownloadManager manager;
    manager.SetBaseFolder("dl");
    manager.AddSite(nginx_->Url().c_str(), "/files/", 5, 5);
    ASSERT_TRUE(manager.AddFile("out/a.bin", "a.bin", 0, 0));
    ASSERT_TRUE(Drive(manager, [&] { return manager.IsDownloadedNote() == 1; }));
    EXPECT_EQ(TakeNote(manager), "out/a.bin");
    EXPECT_EQ(testenv::ReadFile("dl/out/a.bin"), a);
}

TEST_F(DownloadManagerTest, UnreachableFirstSiteFailsOverToTheNext) {
    ASSERT_NO_FATAL_FAILURE(StartNginx());
    mkdir("www/files", 0755);
    const std::string a = testhttp::Pattern(30000, 1), b = testhttp::Pattern(700, 2);
    testenv::WriteFile("www/files/a.bin", a);
    testenv::WriteFile("www/files/b.bin", b);

    CDownloadManager manager;
    manager.AddSite(Closed().c_str(), "/files/", 5, 5);
    manager.AddSite(nginx_->Url().c_str(), "/files/", 5, 5);
    manager.AddFile("out/a.bin", "a.bin", 0, 0);
    manager.AddFile("out/b.bin", "b.bin", 0, 0);
    ASSERT_TRUE(DriveDone(manager));
    EXPECT_EQ(manager.GetCurrentSite(), "http://127.0.0.1");

    EXPECT_EQ(manager.IsDownloadedNote(), 1);
    unsigned long size = 0;
    EXPECT_EQ(TakeNote(manager, &size), "out/a.bin");
    EXPECT_EQ(size, a.size());
    EXPECT_EQ(TakeNote(manager), "out/b.bin");
    EXPECT_EQ(manager.IsDownloadedNote(), 0);
    EXPECT_EQ(testenv::ReadFile("out/a.bin"), a);
    EXPECT_EQ(testenv::ReadFile("out/b.bin"), b);
    EXPECT_TRUE(InDownloadLog("Downloaded note: "));
}

TEST_F(DownloadManagerTest, HttpsSiteWithoutAVerifiedCertificateFailsOverToTheNext) {
    ASSERT_TRUE(testhttp::HaveNginx()) << "nginx is missing (scripts/install-deps installs nginx-light)";
    testtls::MakeCertificates();
    testtls::TrustTestAuthority trust;
    mkdir("wrong", 0755);
    mkdir("good", 0755);
    testhttp::Nginx wrong(Dir() + "/wrong", "", testtls::NginxTls("wrong.pem"));
    testhttp::Nginx good(Dir() + "/good", "", testtls::NginxTls("good.pem"));
    ASSERT_TRUE(wrong.Running() && good.Running());
    testenv::WriteFile("wrong/www/code.bin", "not this");
    testenv::WriteFile("good/www/code.bin", "program code");

    CDownloadManager manager;
    manager.AddSite(wrong.Url().c_str(), "/", 5, 5);
    manager.AddSite(good.Url().c_str(), "/", 5, 5);
    manager.AddFile("code.bin", "code.bin", 0, 0);
    ASSERT_TRUE(DriveDone(manager));
    EXPECT_EQ(manager.GetCurrentSite(), "https://127.0.0.1");
    EXPECT_EQ(TakeNote(manager), "code.bin");
    EXPECT_EQ(testenv::ReadFile("code.bin"), "program code");
    wrong.Stop();
    EXPECT_EQ(wrong.AccessLog(), "");
}

TEST_F(DownloadManagerTest, FilesMissingOnOneSiteComeFromTheNext) {
    ASSERT_NO_FATAL_FAILURE(StartNginx());
    mkdir("www/one", 0755);
    mkdir("www/two", 0755);
    testenv::WriteFile("www/one/a.txt", "a from one");
    testenv::WriteFile("www/two/b.txt", "b from two");

    CDownloadManager manager;
    manager.AddSite(nginx_->Url().c_str(), "/one/", 5, 5);
    manager.AddSite(nginx_->Url().c_str(), "/two/", 5, 5);
    manager.AddFile("a.txt", "a.txt", 0, 0);
    manager.AddFile("b.txt", "b.txt", 0, 0);
    EXPECT_TRUE(manager.HasNextSite());
    ASSERT_TRUE(DriveDone(manager));
    // A note not yet taken goes back with the rest.
    EXPECT_EQ(manager.IsDownloadedNote(), 1);
    EXPECT_TRUE(manager.HasNextSite());
    EXPECT_TRUE(manager.GotoNextSite());
    EXPECT_EQ(manager.IsDownloadedNote(), 0);
    ASSERT_TRUE(DriveDone(manager));
    EXPECT_EQ(TakeNote(manager), "b.txt");
    EXPECT_EQ(manager.IsDownloadedNote(), 0);  // a.txt is not on the second site
    EXPECT_EQ(testenv::ReadFile("b.txt"), "b from two");

    EXPECT_FALSE(manager.HasNextSite());
    EXPECT_TRUE(manager.GotoNextSite());  // no site left
    EXPECT_FALSE(manager.Update());
    EXPECT_TRUE(manager.IsDone());
    nginx_->Stop();
    const std::string log = nginx_->AccessLog();
    EXPECT_NE(log.find("\"GET /two/a.txt HTTP/1.1\""), std::string::npos);
    EXPECT_NE(log.find("\"GET /two/b.txt HTTP/1.1\""), std::string::npos);
}

TEST_F(DownloadManagerTest, SiteListsExpandInFrontOfTheirEntry) {
    ASSERT_NO_FATAL_FAILURE(StartNginx());
    mkdir("www/lists", 0755);
    mkdir("www/files", 0755);
    testenv::WriteFile("www/files/a.txt", "from the list's site");
    const std::string closed = Closed();
    // Blank lines and carriage returns; the sites come out in reverse order.
    testenv::WriteFile("www/lists/sites.lst", "\r\n" + nginx_->Url() + "\r\n\n" + closed + "\r\n\r\nhttp://:1\n");

    CDownloadManager manager;
    const std::string entry = "httplist://127.0.0.1:" + std::to_string(nginx_->Port()) + "/lists/sites.lst";
    manager.AddSite(entry.c_str(), "/files/", 5, 5);
    manager.AddFile("a.txt", "a.txt", 0, 0);
    ASSERT_TRUE(DriveDone(manager));
    EXPECT_EQ(TakeNote(manager), "a.txt");
    EXPECT_EQ(testenv::ReadFile("a.txt"), "from the list's site");

    const std::string log = DownloadLog();
    const size_t list = log.find("Site list:");
    ASSERT_NE(list, std::string::npos);
    const std::string closedPort = closed.substr(closed.rfind(':') + 1);
    const size_t first = log.find("SSite: http://127.0.0.1:" + closedPort + " [/files/]", list);
    const size_t second = log.find("SSite: http://127.0.0.1:" + std::to_string(nginx_->Port()) + " [/files/]", list);
    const size_t end = log.find("----------", list);
    EXPECT_LT(first, second);
    EXPECT_LT(second, end);
    EXPECT_EQ(log.find("SSite: httplist", list), std::string::npos);  // the entry is gone
    nginx_->Stop();
    EXPECT_NE(nginx_->AccessLog().find(" 200 \"GET /lists/sites.lst HTTP/1.1\""), std::string::npos);
}

TEST_F(DownloadManagerTest, SiteListsThatCannotBeFetchedAreDropped) {
    ASSERT_NO_FATAL_FAILURE(StartNginx());
    mkdir("www/files", 0755);
    testenv::WriteFile("www/files/a.txt", "direct");
    const std::string refused = "httplist://127.0.0.1:" + std::to_string(testhttp::FreePort()) + "/sites.lst";
    const std::string missing = "httplist://127.0.0.1:" + std::to_string(nginx_->Port()) + "/missing.lst";

    CDownloadManager manager;
    manager.AddSite(refused.c_str(), "/files/", 5, 5);
    manager.AddSite(missing.c_str(), "/files/", 5, 5);
    manager.AddSite(nginx_->Url().c_str(), "/files/", 5, 5);
    manager.AddFile("a.txt", "a.txt", 0, 0);
    ASSERT_TRUE(DriveDone(manager));
    EXPECT_EQ(TakeNote(manager), "a.txt");

    EXPECT_TRUE(InDownloadLog("Site list http://127.0.0.1 failed 3 times, dropped"));
    EXPECT_EQ(CountInDownloadLog("CDownloader created"), 3u + 1u);  // three attempts, one list fetched
    EXPECT_TRUE(InDownloadLog("[downloadmanager] --- Could not read from file"));  // the 404'd list
}

TEST_F(DownloadManagerTest, SiteListAttemptsAreASetting) {
    CDownloadManager manager;
    manager.SetSiteListAttempts(1);
    const std::string refused = "httplist://127.0.0.1:" + std::to_string(testhttp::FreePort()) + "/sites.lst";
    manager.AddSite(refused.c_str(), "/", 5, 5);
    manager.AddFile("a.txt", "a.txt", 0, 0);
    ASSERT_TRUE(DriveDone(manager));
    EXPECT_EQ(CountInDownloadLog("CDownloader created"), 1u);
    EXPECT_TRUE(InDownloadLog("Site list http://127.0.0.1 failed 1 times, dropped"));
}

} // namespace
