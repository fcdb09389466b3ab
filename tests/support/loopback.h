#pragma once
// Plain TCP on 127.0.0.1 for tests and benchmarks: a port nothing listens
// on, a listening socket and a blocking client connection; and the
// sockets on which a running program listens.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace loopback {

// 127.0.0.1 at the port.
inline sockaddr_in Address(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// A port of 127.0.0.1 that was free a moment ago: nothing listens on it.
inline uint16_t FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Address(0);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// A blocking connection to the port, without Nagle's delay; -1 when it
// fails.
inline int Connect(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const sockaddr_in to = Address(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A socket listening on 127.0.0.1 at the port (0: one the system picks),
// with SO_REUSEADDR; -1 when it fails.
inline int Listen(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in address = Address(port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A listening TCP socket of a running program, as the system's socket
// table shows it (ss, of iproute2): its address and port ("127.0.0.1:8080")
// and how many connections may wait to be accepted.
struct Listener {
    std::string address;
    int backlog = 0;
};
// The listening sockets of the process; empty when it is gone.
inline std::vector<Listener> ListeningSockets(pid_t pid) {
    std::vector<Listener> found;
    FILE* table = popen("ss -H -l -t -n -p 2>/dev/null", "r");
    if (!table) return found;
    const std::string owner = "pid=" + std::to_string(pid) + ",";
    char line[4096];
    while (std::fgets(line, sizeof line, table)) {
        // State, Recv-Q, Send-Q (a listener's backlog), local address, peer, process.
        std::istringstream fields(line);
        std::string state, queued, backlog, local, peer, process;
        fields >> state >> queued >> backlog >> local >> peer >> process;
        if (state == "LISTEN" && process.find(owner) != std::string::npos)
            found.push_back(Listener{local, std::atoi(backlog.c_str())});
    }
    pclose(table);
    return found;
}

} // namespace loopback
