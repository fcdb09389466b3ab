#pragma once
// Peers of the TLS tests and benchmarks: certificates made by the openssl
// tool in the current folder (RSA 2048, SHA-256) and openssl s_server
// started on loopback, with the child processes that run them. Free of
// GoogleTest, so that the benchmarks use it too.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace testtls {

// A child process with its standard input and output on pipes.
class Child {
public:
    Child(const std::vector<std::string>& args) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
        fcntl(stdout_, F_SETFL, O_NONBLOCK);
    }
    ~Child() {
        CloseInput();
        if (stdout_ >= 0) close(stdout_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    void Signal(int signal) {
        if (pid_ > 0) kill(pid_, signal);
    }
    bool Write(const std::string& text) {
        return write(stdin_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    void CloseInput() {
        if (stdin_ >= 0) close(stdin_);
        stdin_ = -1;
    }
    // Reads what the child wrote; waits up to waitMs for more.
    const std::string& Output(int waitMs = 0) {
        pollfd p{stdout_, POLLIN, 0};
        if (poll(&p, 1, waitMs) > 0) {
            char buffer[4096];
            ssize_t n;
            while ((n = read(stdout_, buffer, sizeof buffer)) > 0) output_.append(buffer, static_cast<size_t>(n));
        }
        return output_;
    }
    // Waits (bounded) until the output holds text.
    bool WaitFor(const std::string& text, int tries = 200) {
        for (int i = 0; i < tries; ++i) {
            if (Output(50).find(text) != std::string::npos) return true;
        }
        return false;
    }
    // Waits up to waitMs for the child to end; its exit code, -1 when it
    // did not end.
    int Wait(int waitMs = 30000) {
        if (pid_ <= 0) return -1;
        const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
        if (pidfd < 0) return -1;
        pollfd p{pidfd, POLLIN, 0};
        const int ready = poll(&p, 1, waitMs);
        close(pidfd);
        Output();
        int status = 0;
        if (ready <= 0 || waitpid(pid_, &status, WNOHANG) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    std::string output_;
};

// A file of the test's folder by its full name: contexts are kept per file
// name for the whole process, and every test has its own certificates.
inline std::string Abs(const std::string& name) {
    char cwd[4096];
    return std::string(getcwd(cwd, sizeof cwd) ? cwd : ".") + "/" + name;
}

inline bool Run(const std::vector<std::string>& args) {
    Child child(args);
    return child.Started() && child.Wait() == 0;
}

// In the current folder: ca.pem (the trust anchor), server.key, good.pem
// (CN "Casino Server", O "Casino Test", names 127.0.0.1 and localhost,
// signed by the CA), wrong.pem (CN "Casino Server", no O, names
// wrong.example and 10.9.9.9, signed by the CA), expired.pem (good.pem's
// names, signed by the CA, but expired a day ago), self.pem (self-signed for
// 127.0.0.1, untrusted), and ca.key, which does not match good.pem. false
// when the openssl tool failed.
inline bool WriteCertificates() {
    std::ofstream("good.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n";
    std::ofstream("wrong.ext") << "subjectAltName=DNS:wrong.example,IP:10.9.9.9\n";
    const std::vector<std::vector<std::string>> steps = {
        {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-sha256", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
         "-days", "2", "-subj", "/CN=Casino Test CA"},
        {"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "good.csr", "-subj",
         "/CN=Casino Server/O=Casino Test"},
        {"openssl", "x509", "-req", "-in", "good.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
         "good.pem", "-days", "2", "-sha256", "-extfile", "good.ext"},
        {"openssl", "x509", "-req", "-in", "good.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
         "expired.pem", "-days", "-1", "-sha256", "-extfile", "good.ext"},
        {"openssl", "req", "-new", "-key", "server.key", "-out", "wrong.csr", "-subj", "/CN=Casino Server"},
        {"openssl", "x509", "-req", "-in", "wrong.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
         "wrong.pem", "-days", "2", "-sha256", "-extfile", "wrong.ext"},
        {"openssl", "req", "-x509", "-key", "server.key", "-out", "self.pem", "-days", "2", "-sha256", "-subj",
         "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
    };
    for (const std::vector<std::string>& step : steps) {
        if (!Run(step)) return false;
    }
    return true;
}

// openssl s_server on 127.0.0.1 answering each line reversed (a line
// "CLOSE" closes the connection), for naccept connections; its port, 0 when
// it did not start. The key is server.key beside the certificate.
inline unsigned short StartServer(std::unique_ptr<Child>& server, const std::string& cert, int naccept = 1) {
    const std::string folder = cert.find('/') == std::string::npos ? "" : cert.substr(0, cert.rfind('/') + 1);
    server.reset(new Child({"openssl", "s_server", "-accept", "127.0.0.1:0", "-naccept", std::to_string(naccept),
                            "-cert", cert, "-key", folder + "server.key", "-rev"}));
    if (!server->WaitFor("ACCEPT 127.0.0.1:")) return 0;
    const std::string& out = server->Output();
    const size_t at = out.find("ACCEPT 127.0.0.1:") + 17;
    return static_cast<unsigned short>(std::stoi(out.substr(at)));
}

} // namespace testtls
