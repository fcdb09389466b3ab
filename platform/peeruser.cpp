// The owner of the other end of a loopback TCP connection: the kernel's
// socket diagnostics (sock_diag) look the peer's socket up by its four
// addresses and name the user that created it.
#include <arpa/inet.h>
#include <cerrno>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/file.h"
#include "platform/socket.h"

namespace platform {
namespace {

bool Fail(int error) {
    WSASetLastError(WinSockErrorFromErrno(error));
    return false;
}

bool Addresses(SOCKET handle, sockaddr_in& local, sockaddr_in& peer) {
    socklen_t len = sizeof local;
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&local), &len) != 0) return Fail(errno);
    len = sizeof peer;
    if (getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &len) != 0) return Fail(errno);
    return true;
}

} // namespace

bool PeerIsSameUser(SOCKET handle) {
    sockaddr_in local{};
    sockaddr_in peer{};
    if (!Addresses(handle, local, peer)) return false;
    // Only a peer on this machine has a socket the kernel can show.
    if (local.sin_family != AF_INET || peer.sin_family != AF_INET || (ntohl(peer.sin_addr.s_addr) >> 24) != 127) {
        return Fail(EAFNOSUPPORT);
    }

    File diag(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!diag.IsOpen()) return Fail(errno);
    // The peer's socket: its source is our destination and the other way round.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } query{};
    query.header.nlmsg_len = sizeof query;
    query.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    query.header.nlmsg_flags = NLM_F_REQUEST;
    query.request.sdiag_family = AF_INET;
    query.request.sdiag_protocol = IPPROTO_TCP;
    query.request.idiag_states = ~0u;
    query.request.id.idiag_sport = peer.sin_port;
    query.request.id.idiag_dport = local.sin_port;
    query.request.id.idiag_src[0] = peer.sin_addr.s_addr;
    query.request.id.idiag_dst[0] = local.sin_addr.s_addr;
    query.request.id.idiag_cookie[0] = query.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(diag.Descriptor(), &query, sizeof query, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0) {
        return Fail(errno);
    }

    alignas(nlmsghdr) char answer[1024];
    ssize_t got;
    do {
        got = recv(diag.Descriptor(), answer, sizeof answer, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return Fail(errno);
    const nlmsghdr* header = reinterpret_cast<const nlmsghdr*>(answer);
    if (!NLMSG_OK(header, static_cast<size_t>(got))) return Fail(EPROTO);
    if (header->nlmsg_type == NLMSG_ERROR) {
        // ENOENT: the peer is gone (or was never ours to see).
        const nlmsgerr* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
        return Fail(error->error < 0 ? -error->error : EPROTO);
    }
    if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
        return Fail(EPROTO);
    }
    const inet_diag_msg* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
    // The kernel matched all four addresses; check them anyway.
    if (found->id.idiag_sport != peer.sin_port || found->id.idiag_dport != local.sin_port) return Fail(EPROTO);
    // A socket its program has closed has no inode, and one in TIME-WAIT
    // reports user 0 whoever made it: neither proves an owner.
    if (found->idiag_inode == 0) return Fail(ENOTCONN);
    WSASetLastError(0);
    return found->idiag_uid == geteuid();
}

} // namespace platform
