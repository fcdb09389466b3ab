#pragma once
// The demo casino's peers on 127.0.0.1, made afresh for each run: a demo
// certificate authority with a server certificate for IP 127.0.0.1, trusted
// by the programs through SSL_CERT_FILE (the system's roots plus the demo
// authority; nothing is installed anywhere), nginx serving the mirror over
// https, and the fakecasino program (tests/lobbykit/programs).
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/tlspeers.h"
#include "tests/wirekit/testhttp.h"

namespace demopeers {

constexpr char kSystemRoots[] = "/etc/ssl/certs/ca-certificates.crt";

// The demo authority in a folder: ca.pem, server.key and good.pem (127.0.0.1
// and localhost), and trust.pem, the system's roots followed by ca.pem. While
// it lives, SSL_CERT_FILE names trust.pem.
class DemoAuthority {
public:
    explicit DemoAuthority(const std::string& folder) : folder_(folder) {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd) || chdir(folder.c_str()) != 0) return;
        made_ = testtls::WriteCertificates();
        if (chdir(cwd) != 0) made_ = false;
        if (!made_) return;
        std::ifstream roots(kSystemRoots, std::ios::binary), ca(Path("ca.pem"), std::ios::binary);
        std::ofstream trust(Path("trust.pem"), std::ios::binary);
        trust << roots.rdbuf() << "\n" << ca.rdbuf();
        const char* old = getenv("SSL_CERT_FILE");
        if (old) oldTrust_ = std::make_unique<std::string>(old);
        setenv("SSL_CERT_FILE", Path("trust.pem").c_str(), 1);
    }
    ~DemoAuthority() {
        if (!made_) return;
        if (oldTrust_) {
            setenv("SSL_CERT_FILE", oldTrust_->c_str(), 1);
        } else {
            unsetenv("SSL_CERT_FILE");
        }
    }
    DemoAuthority(const DemoAuthority&) = delete;
    DemoAuthority& operator=(const DemoAuthority&) = delete;

    bool Made() const { return made_; }
    std::string Path(const std::string& name) const { return folder_ + "/" + name; }
    std::string Certificate() const { return Path("good.pem"); }
    std::string Key() const { return Path("server.key"); }
    testhttp::Nginx::Tls NginxTls() const { return {Certificate(), Key()}; }

private:
    std::string folder_;
    bool made_ = false;
    std::unique_ptr<std::string> oldTrust_;
};

// The demo authority in a temporary folder of its own, which goes with it:
// one for a test suite, since a process keeps the trust it read from
// SSL_CERT_FILE for its connections.
class TemporaryAuthority : public DemoAuthority {
public:
    TemporaryAuthority() : DemoAuthority(NewFolder()) {}
    ~TemporaryAuthority() {
        std::error_code ignored;
        std::filesystem::remove_all(Path(""), ignored);
    }

private:
    static std::string NewFolder() {
        char folder[] = "/tmp/casino-demo-ca-XXXXXX";
        return mkdtemp(folder) ? folder : "";
    }
};

// The mirror: nginx over https serving <folder>/www (the packer's mirror
// root); its access log lists each request.
class Mirror : public testhttp::Nginx {
public:
    // settings: more nginx lines for its location (a limit_rate, ...).
    Mirror(const std::string& folder, const DemoAuthority& authority, const std::string& settings = std::string())
        : testhttp::Nginx(folder, settings, authority.NginxTls()) {}
};

// The fakecasino program with its arguments; Port() once it listens (0
// when it did not start).
class FakeCasino {
public:
    FakeCasino(const std::string& program, const std::vector<std::string>& arguments) {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        child_ = std::make_unique<testtls::Child>(argv);
        const std::string marker = "application server on 127.0.0.1:";
        if (!child_->Started() || !child_->WaitFor(marker, 600)) return;
        const std::string& out = child_->Output();
        port_ = static_cast<unsigned short>(std::stoi(out.substr(out.find(marker) + marker.size())));
    }
    unsigned short Port() const { return port_; }
    pid_t Pid() const { return child_->Pid(); }
    const std::string& Output() { return child_->Output(); }
    // Asks it to end; its exit code, -1 when it did not end in time.
    int Stop() {
        child_->Signal(SIGTERM);
        return child_->Wait(20000);
    }

private:
    std::unique_ptr<testtls::Child> child_;
    unsigned short port_ = 0;
};

}  // namespace demopeers
