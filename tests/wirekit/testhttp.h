#pragma once
// Peers of the HTTP download tests: nginx started on 127.0.0.1 with its
// own configuration, pid, logs and temporary folders inside a given
// folder, and a small scripted server for the answers nginx never sends.
// Free of GoogleTest so that the benchmarks can use it too.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testhttp {

constexpr const char* kNginx = "/usr/sbin/nginx";

inline bool HaveNginx() { return access(kNginx, X_OK) == 0; }

// Binds fd to a free port of 127.0.0.1; the port, or 0 when that failed.
inline unsigned short BindLoopback(int fd) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        return 0;
    }
    return ntohs(a.sin_port);
}

// A port on 127.0.0.1 that nobody listens on (it was free a moment ago).
inline unsigned short FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const unsigned short port = BindLoopback(fd);
    close(fd);
    return port;
}

// A blocking connection to 127.0.0.1:port; -1 when refused.
// timeoutMs > 0 bounds the wait of a connect that the listener's full
// backlog holds up.
inline int ConnectLoopback(unsigned short port, int timeoutMs = 0) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd >= 0 && timeoutMs > 0) {
        const timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    close(fd);
    return -1;
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// nginx serving folder/www on 127.0.0.1:Port(), single process, in the
// foreground. Requests are logged to folder/access.log as
// "<connection> <status> <request> <range>". extra goes into the server
// block (locations of a test). With a certificate and key (PEM files) it
// speaks TLS.
class Nginx {
public:
    struct Tls {
        std::string certificate;
        std::string key;
    };
    Nginx(const std::string& folder, const std::string& extra = std::string(), const Tls& tls = Tls())
        : folder_(folder), tls_(tls) {
        mkdir((folder + "/www").c_str(), 0755);
        for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) Start(extra);
    }
    ~Nginx() { Stop(); }
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;

    bool Running() const { return pid_ > 0; }
    unsigned short Port() const { return port_; }
    std::string Url() const {
        return (tls_.certificate.empty() ? "http://127.0.0.1:" : "https://127.0.0.1:") + std::to_string(port_);
    }
    std::string AccessLog() const {
        std::ifstream in(folder_ + "/access.log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    void Start(const std::string& extra) {
        port_ = FreePort();
        const std::string& f = folder_;
        const std::string conf = f + "/nginx.conf";
        WriteText(conf, "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + f + "/nginx.pid;\n" +
                            "error_log " + f + "/error.log;\nevents { worker_connections 64; }\nhttp {\n" +
                            "  log_format t '$connection $status \"$request\" \"$http_range\"';\n" +
                            "  access_log " + f + "/access.log t;\n" +
                            "  client_body_temp_path " + f + "/body;\n  proxy_temp_path " + f + "/proxy;\n" +
                            "  fastcgi_temp_path " + f + "/fastcgi;\n  uwsgi_temp_path " + f + "/uwsgi;\n" +
                            "  scgi_temp_path " + f + "/scgi;\n  keepalive_requests 1000;\n" +
                            "  server {\n    listen 127.0.0.1:" + std::to_string(port_) + TlsLines() +
                            "    root " + f + "/www;\n" + extra + "  }\n}\n");
        const std::string errorLog = f + "/error.log";
        std::vector<const char*> argv = {kNginx, "-p", f.c_str(), "-c", conf.c_str(), "-e", errorLog.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, kNginx, &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return;
        pid_ = pid;
        // Wait (bounded) until it listens; give up when it ended.
        for (int i = 0; i < 500; ++i) {
            const int fd = ConnectLoopback(port_);
            if (fd >= 0) {
                close(fd);
                return;
            }
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) break;
            poll(nullptr, 0, 10);
        }
        Stop();
        pid_ = -1;
    }

    std::string TlsLines() const {
        if (tls_.certificate.empty()) return ";\n";
        return " ssl;\n    ssl_certificate " + tls_.certificate + ";\n    ssl_certificate_key " + tls_.key + ";\n";
    }

    std::string folder_;
    Tls tls_;
    unsigned short port_ = 0;
    pid_t pid_ = -1;
};

// A scripted server on 127.0.0.1 for one connection at a time. Each
// connection reads request heads and answers them with the next entries of
// the script; an entry may hold back its rest until Release() and may close
// the connection after it. The request heads received are kept.
class ScriptServer {
public:
    struct Answer {
        Answer(std::string sent, std::string heldBack = std::string(), bool closeAfter = false)
            : bytes(std::move(sent)), held(std::move(heldBack)), close(closeAfter) {}
        std::string bytes;  // sent at once
        std::string held;   // sent after Release()
        bool close;         // close the connection after the answer
    };

    ScriptServer(std::initializer_list<Answer> script) : script_(script) {
        listen_ = socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        port_ = BindLoopback(listen_);
        listen(listen_, 8);
        thread_ = std::thread([this] { Run(); });
    }
    ~ScriptServer() {
        stop_ = true;
        Release();
        thread_.join();
        close(listen_);
    }
    ScriptServer(const ScriptServer&) = delete;
    ScriptServer& operator=(const ScriptServer&) = delete;

    unsigned short Port() const { return port_; }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void Release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        cv_.notify_all();
    }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    int Connections() const { return connections_.load(); }

private:
    void Run() {
        size_t next = 0;
        while (!stop_ && next < script_.size()) {
            pollfd p{listen_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const int fd = accept(listen_, nullptr, nullptr);
            if (fd < 0) continue;
            ++connections_;
            std::string in;
            bool open = true;
            while (open && !stop_ && next < script_.size()) {
                size_t end;
                while ((end = in.find("\r\n\r\n")) == std::string::npos) {
                    pollfd q{fd, POLLIN, 0};
                    if (stop_) break;
                    if (poll(&q, 1, 20) <= 0) continue;
                    char buf[4096];
                    const ssize_t n = recv(fd, buf, sizeof buf, 0);
                    if (n <= 0) break;
                    in.append(buf, static_cast<size_t>(n));
                }
                if (end == std::string::npos) break;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    requests_.push_back(in.substr(0, end + 4));
                }
                in.erase(0, end + 4);
                const Answer& answer = script_[next++];
                SendAll(fd, answer.bytes);
                if (!answer.held.empty()) {
                    std::unique_lock<std::mutex> lock(mutex_);
                    cv_.wait(lock, [this] { return released_; });
                    released_ = false;
                    lock.unlock();
                    SendAll(fd, answer.held);
                }
                open = !answer.close;
            }
            close(fd);
        }
    }
    static void SendAll(int fd, const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }

    std::vector<Answer> script_;
    int listen_ = -1;
    unsigned short port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::mutex mutex_;
    std::condition_variable cv_;
    bool released_ = false;
    std::vector<std::string> requests_;
};

// A test file's contents: size bytes of a fixed pattern.
inline std::string Pattern(size_t size, unsigned seed = 1) {
    std::minstd_rand random(seed);
    std::string data(size, '\0');
    for (char& c : data) c = static_cast<char>(random() >> 7);
    return data;
}

} // namespace testhttp
