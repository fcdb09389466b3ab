// Windows of other processes of the user: each window opened to them
// listens on a Unix-domain socket "w-<number>" of the user's object folder
// (mode 0600, and each connection's peer must be the user); a posted or
// sent message is one connection carrying one record, a sent one is
// answered on it.
#include "platform/windowpeers.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/namedfile.h"
#include "platform/thread.h"
#include "platform/window.h"
#include "platform/windowrecord.h"

namespace platform {
namespace {

// Tells a window number from this process's own handles: OpenWindowToOtherProcesses sets it and
// IsWindowNumber tests it.
constexpr uint32_t kNumberBit = 0x80000000u;
// How long a reader waits for the rest of a record a peer has begun.
constexpr int kRecordWaitMs = 200;
// Connections served per window and PeekMessage.
constexpr int kServedPerCall = 16;

struct OpenWindow {
    pid_t process = 0;  // a child made by fork inherits the entry, not the window
    uint32_t number = 0;
    // The thread that created the window; ServeOtherProcesses accepts connections for it when
    // called with this id.
    uint32_t thread = 0;
    // Non-blocking, so that accept4 returns at once when no connection waits.
    int listener = -1;
    std::string path;
};

// lock guards windows and nextSerial. It is not recursive, so it must not be held while a window
// procedure runs, since that procedure may open or destroy windows.
struct Peers {
    std::mutex lock;
    std::map<HWND, OpenWindow> windows;
    // Goes up with each successful opening and never down, so a number is not given twice within a
    // process.
    uint32_t nextSerial = 0;
    // Number of entries, changed under the lock but read without it, so that ServeOtherProcesses
    // costs one load when no window is open.
    std::atomic<int> open{0};
};

// The object is never deleted, so windows destroyed while the program exits still find the mutex
// and the map.
Peers& ThePeers() {
    static Peers* peers = new Peers;
    return *peers;
}

// Lowest byte first, whatever the machine's order: 0x80123402 is stored as 02 34 12 80.
void Store32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t Get32(const uint8_t* p) {
    // The casts come before the shifts because a plain p[3] << 24 would be done in int and could
    // reach its sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool SocketAddress(uint32_t number, sockaddr_un& address, std::string& path) {
    const std::string folder = NamedObjectFolder();
    if (folder.empty()) return false;
    path = folder + "/w-" + std::to_string(number);
    // sun_path must also hold the terminating zero that the memcpy below copies, so a path that
    // fills the array exactly is refused too.
    if (path.size() >= sizeof address.sun_path) {
        SetLastError(ENAMETOOLONG);
        return false;
    }
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Returns a connected descriptor that the caller must close, or -1. The listening side need not
// have accepted yet: the connection waits in the listener's backlog.
int Connect(uint32_t number) {
    sockaddr_un address;
    std::string path;
    if (!SocketAddress(number, address, path)) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        SaveErrno();
        return -1;
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // A socket file without a listener refuses the connection; that is reported like a missing
        // file, as no such window. errno is read before close can change it.
        SetLastError(errno == ECONNREFUSED ? ENOENT : errno);
        close(fd);
        return -1;
    }
    return fd;
}

// Compares the user id the kernel recorded for the connecting process with this process's
// effective one; a failed query counts as a stranger.
bool PeerIsUser(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == geteuid();
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        // send may take just a part, hence the loop. With MSG_NOSIGNAL a peer that has gone gives
        // an error here instead of a SIGPIPE, which by default ends the process.
        ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            SaveErrno();
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads exactly size bytes, waiting at most until the deadline of the
// clock and of real time, both timeoutMs away.
bool ReadAll(int fd, uint8_t* data, size_t size, uint32_t timeoutMs) {
    const uint64_t clockStart = GetClock().MonotonicMs();
    timespec realStart{};
    clock_gettime(CLOCK_MONOTONIC, &realStart);
    while (size > 0) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const int64_t realMs = (now.tv_sec - realStart.tv_sec) * 1000 + (now.tv_nsec - realStart.tv_nsec) / 1000000;
        const uint64_t clockMs = GetClock().MonotonicMs() - clockStart;
        // Whichever time runs out first ends the wait. The test precedes the first poll, so a
        // timeout of 0 fails even if bytes are already there.
        if (realMs >= timeoutMs || clockMs >= timeoutMs) {
            SetLastError(ETIMEDOUT);
            return false;
        }
        pollfd p{fd, POLLIN, 0};
        // Sleeps at most 10 ms at a time, so that a jump of the program's clock is noticed soon.
        // With a timeout of 200 and 195 ms gone the slice is 5.
        const int slice = static_cast<int>(std::min<int64_t>(timeoutMs - realMs, 10));
        const int ready = poll(&p, 1, slice);
        if (ready < 0 && errno != EINTR) {
            SaveErrno();
            return false;
        }
        // A slice that ran out or a signal leads back to the deadline test, not to a failure.
        if (ready <= 0) continue;
        ssize_t n = recv(fd, data, size, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            // recv gives 0 when the peer has closed before sending all the bytes, which sets no
            // errno, so an error is chosen here.
            SetLastError(n == 0 ? ECONNRESET : errno);
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads one record and hands it to the window on the calling thread. A record that is refused gets
// no answer; the caller then closes the connection, and a waiting sender sees ECONNRESET instead
// of waiting out its timeout.
void ServeConnection(HWND window, uint32_t number, int fd) {
    if (!PeerIsUser(fd)) return;
    uint8_t header[kWindowRecordHeader];
    if (!ReadAll(fd, header, sizeof header, kRecordWaitMs)) return;  // a probe of IsWindow reads nothing
    // The header alone gives the full length, already checked against kMaxWindowRecordData, so the
    // resize below cannot be driven to any size by the peer.
    const size_t size = WindowRecordSize(header, sizeof header);
    if (size == 0) return;
    std::vector<uint8_t> bytes(header, header + sizeof header);
    bytes.resize(size);
    if (size > sizeof header && !ReadAll(fd, bytes.data() + sizeof header, size - sizeof header, kRecordWaitMs)) return;
    WindowRecord record;
    if (!DecodeWindowRecord(bytes.data(), bytes.size(), record) || record.target != number) return;
    if (record.kind == WindowRecord::kPosted) {
        PostMessage(window, record.message, record.wParam, static_cast<LPARAM>(record.lParam));
        return;
    }
    LRESULT result = 0;
    if (record.message == WM_COPYDATA) {
        // The structure is rebuilt here because the sender's pointers mean nothing in this
        // process. lpData points into record, so it is valid until this function returns.
        COPYDATASTRUCT data;
        data.dwData = record.dataId;
        data.cbData = static_cast<DWORD>(record.data.size());
        data.lpData = record.data.data();
        result = SendMessage(window, WM_COPYDATA, record.wParam, reinterpret_cast<LPARAM>(&data));
    } else {
        result = SendMessage(window, record.message, record.wParam, static_cast<LPARAM>(record.lParam));
    }
    uint8_t answer[kWindowAnswerSize];
    // The answer travels as 32 bits: a procedure's -1 reaches the sender's result as 4294967295.
    EncodeWindowAnswer(static_cast<uint32_t>(result), answer);
    WriteAll(fd, answer, sizeof answer);
}

// The window of this process that has the number, or null.
HWND OwnWindowOf(HWND number) {
    const uint32_t value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(number));
    Peers& peers = ThePeers();
    std::lock_guard<std::mutex> guard(peers.lock);
    for (const auto& kv : peers.windows) {
        // After a fork the child holds the parent's entries too. The process test skips them, so
        // the child reaches those windows through their sockets.
        if (kv.second.number == value && kv.second.process == getpid()) return kv.first;
    }
    return nullptr;
}

// Opens a connection for this one record. For a posted record true means that the bytes were
// written, not that the window has taken the message; a sent one also needs a valid answer within
// timeoutMs.
bool Deliver(HWND window, const WindowRecord& record, uint32_t timeoutMs, uintptr_t* result) {
    std::vector<uint8_t> bytes;
    if (!EncodeWindowRecord(record, bytes)) {
        SetLastError(E2BIG);
        return false;
    }
    int fd = Connect(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)));
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes.data(), bytes.size());
    if (ok && record.kind == WindowRecord::kSent) {
        uint8_t answer[kWindowAnswerSize];
        uint32_t value = 0;
        ok = ReadAll(fd, answer, sizeof answer, timeoutMs) && DecodeWindowAnswer(answer, sizeof answer, value);
        if (ok && result) *result = value;
    }
    close(fd);
    return ok;
}

} // namespace

// Writes the tag, then 32-bit fields at offsets 4 to 28: kind, target, message, wParam, lParam,
// dataId and data length; the data follows the header. WindowRecordSize and DecodeWindowRecord
// read the same offsets, so all three must change together.
bool EncodeWindowRecord(const WindowRecord& record, std::vector<uint8_t>& out) {
    const bool copy = record.message == WM_COPYDATA;
    if (copy && record.data.size() > kMaxWindowRecordData) return false;
    uint8_t header[kWindowRecordHeader];
    std::memcpy(header, "ZRWM", 4);
    Store32(header + 4, record.kind);
    Store32(header + 8, record.target);
    Store32(header + 12, record.message);
    Store32(header + 16, record.wParam);
    // For WM_COPYDATA lParam is a pointer of the sender, so 0 goes out in its place and the
    // contents travel as dataId and data.
    Store32(header + 20, copy ? 0 : record.lParam);
    Store32(header + 24, copy ? record.dataId : 0);
    Store32(header + 28, copy ? static_cast<uint32_t>(record.data.size()) : 0);
    out.assign(header, header + sizeof header);
    if (copy) out.insert(out.end(), record.data.begin(), record.data.end());
    return true;
}

// Needs just the header, so a reader can learn how much is still to come. 0 means not a record:
// wrong tag, unknown kind, too much data, or data with a message other than WM_COPYDATA.
size_t WindowRecordSize(const uint8_t* bytes, size_t size) {
    if (size < kWindowRecordHeader || std::memcmp(bytes, "ZRWM", 4) != 0) return 0;
    const uint32_t kind = Get32(bytes + 4);
    if (kind != WindowRecord::kPosted && kind != WindowRecord::kSent) return 0;
    const uint32_t length = Get32(bytes + 28);
    if (length > kMaxWindowRecordData || (length > 0 && Get32(bytes + 12) != WM_COPYDATA)) return 0;
    return kWindowRecordHeader + length;
}

bool DecodeWindowRecord(const uint8_t* bytes, size_t size, WindowRecord& record) {
    const size_t whole = WindowRecordSize(bytes, size);
    // The buffer must hold exactly one record; extra bytes are refused as well as missing ones.
    if (whole == 0 || whole != size) return false;
    record.kind = Get32(bytes + 4);
    record.target = Get32(bytes + 8);
    record.message = Get32(bytes + 12);
    record.wParam = Get32(bytes + 16);
    record.lParam = Get32(bytes + 20);
    record.dataId = Get32(bytes + 24);
    record.data.assign(bytes + kWindowRecordHeader, bytes + size);
    return true;
}

// Taking the array by reference makes the compiler check its size.
void EncodeWindowAnswer(uint32_t result, uint8_t (&out)[kWindowAnswerSize]) {
    std::memcpy(out, "ZRWR", 4);
    Store32(out + 4, result);
}

bool DecodeWindowAnswer(const uint8_t* bytes, size_t size, uint32_t& result) {
    if (size != kWindowAnswerSize || std::memcmp(bytes, "ZRWR", 4) != 0) return false;
    result = Get32(bytes + 4);
    return true;
}

uint32_t OpenWindowToOtherProcesses(HWND window) {
    // IsWindow also answers for numbers of other processes' windows, so these are refused
    // separately: a window can be opened just by the process that has it.
    if (!IsWindow(window) || detail::IsWindowNumber(window)) {
        SetLastError(ENOENT);
        return 0;
    }
    // The layer's lock is taken before this one (DestroyWindow), never inside it.
    const uint32_t thread = GetWindowThreadId(window);
    Peers& peers = ThePeers();
    std::lock_guard<std::mutex> guard(peers.lock);
    auto found = peers.windows.find(window);
    // A repeated call returns the number already given. An entry inherited through fork does not
    // count, as its number contains the parent's process id.
    if (found != peers.windows.end() && found->second.process == getpid()) return found->second.number;
    // Bit 31, the process id (at most 22 bits on Linux) and a serial.
    const uint32_t serial = peers.nextSerial;
    // The serial has the low 8 bits, so 255 is the last one; 256 would run into the process id's
    // bits. Closing a window does not give its serial back.
    if (serial > 0xFF) {
        SetLastError(EMFILE);
        return 0;
    }
    // Process id 4660 (0x1234) with serial 2 gives 0x80123402, and the socket is named
    // w-2148676610.
    const uint32_t number = kNumberBit | (static_cast<uint32_t>(getpid()) & 0x3FFFFF) << 8 | serial;
    OpenWindow open;
    open.process = getpid();
    open.number = number;
    open.thread = thread;
    sockaddr_un address;
    if (!SocketAddress(number, address, open.path)) return 0;
    open.listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (open.listener < 0) {
        SaveErrno();
        return 0;
    }
    // A socket left behind by a process that ended has the number of no
    // live process of the user (process ids are not reused while alive).
    unlink(open.path.c_str());
    // bind creates the file with the mode the umask leaves, here 0777 without 0177, that is 0600,
    // so it does not exist with wider rights before the chmod. The mask belongs to the whole
    // process and is put back directly.
    const mode_t old = umask(0177);
    const bool bound = bind(open.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    umask(old);
    if (!bound || chmod(open.path.c_str(), 0600) != 0 || listen(open.listener, 16) != 0) {
        // The error is kept first, because close and unlink may change errno.
        SaveErrno();
        close(open.listener);
        unlink(open.path.c_str());
        return 0;
    }
    // Counted once everything has worked, so a failed attempt leaves its serial for the next call.
    ++peers.nextSerial;
    peers.windows[window] = open;
    ++peers.open;
    return number;
}

bool SendMessageTimeout(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT /*flags*/, UINT timeoutMs,
                        uintptr_t* result) {
    // A number of this process's own window becomes its handle and takes the direct call below.
    // Through the socket this thread could wait for an answer that it must itself give in
    // PeekMessage.
    if (HWND own = detail::IsWindowNumber(window) ? OwnWindowOf(window) : nullptr) window = own;
    if (!detail::IsWindowNumber(window)) {
        if (!IsWindow(window)) {
            SetLastError(ENOENT);
            return false;
        }
        const LRESULT answer = SendMessage(window, message, wParam, lParam);
        if (result) *result = static_cast<uintptr_t>(answer);
        return true;
    }
    WindowRecord record;
    record.kind = WindowRecord::kSent;
    record.target = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
    record.message = message;
    record.wParam = static_cast<uint32_t>(wParam);
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // Empty data may come with a null lpData; a length without a pointer may not. Data above
        // the size limit is refused later, in Deliver, with E2BIG.
        if (!data || (data->cbData > 0 && !data->lpData)) {
            SetLastError(EINVAL);
            return false;
        }
        record.dataId = static_cast<uint32_t>(data->dwData);
        const auto* bytes = static_cast<const uint8_t*>(data->lpData);
        record.data.assign(bytes, bytes + data->cbData);
    } else {
        record.lParam = static_cast<uint32_t>(lParam);
    }
    return Deliver(window, record, timeoutMs, result);
}

namespace detail {

// Values above 32 bits are ordinary handles even if bit 31 is set in them. A handle of this
// process within 0x80000000 to 0xFFFFFFFF would be taken for a number.
bool IsWindowNumber(HWND window) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(window);
    return value <= 0xFFFFFFFFu && (value & kNumberBit) != 0;
}

// Also true for the number of a living window of this process. For others a successful connection
// is proof enough; it is closed without a byte, which ServeConnection takes as a probe.
bool IsOtherProcessWindow(HWND window) {
    if (!IsWindowNumber(window)) return false;
    if (HWND own = OwnWindowOf(window)) return IsWindow(own);
    int fd = Connect(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)));
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool PostToOtherProcess(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsWindowNumber(window)) {
        SetLastError(ENOENT);
        return false;
    }
    if (HWND own = OwnWindowOf(window)) return PostMessage(own, message, wParam, lParam);
    WindowRecord record;
    record.kind = WindowRecord::kPosted;
    record.target = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
    record.message = message;
    record.wParam = static_cast<uint32_t>(wParam);
    record.lParam = static_cast<uint32_t>(lParam);
    // The timeout is 0 because no answer is read for a posted record.
    return Deliver(window, record, 0, nullptr);
}

// Works on a copy of the thread's entries, so that the lock is free while ServeConnection runs
// window procedures. The limit per window keeps a busy sender from holding the thread here.
void ServeOtherProcesses(uint32_t thread) {
    Peers& peers = ThePeers();
    if (peers.open.load(std::memory_order_relaxed) == 0) return;
    std::vector<std::pair<HWND, OpenWindow>> mine;
    {
        std::lock_guard<std::mutex> guard(peers.lock);
        for (const auto& kv : peers.windows) {
            if (kv.second.thread == thread && kv.second.process == getpid()) mine.push_back(kv);
        }
    }
    for (const auto& [window, open] : mine) {
        for (int i = 0; i < kServedPerCall; ++i) {
            int fd = accept4(open.listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) break;
            ServeConnection(window, open.number, fd);
            close(fd);
            // The procedure may have destroyed the window.
            std::lock_guard<std::mutex> guard(peers.lock);
            // Once the entry is gone its listener is closed, and open still holds the old
            // descriptor number, which must not be passed to accept4 again.
            if (!peers.windows.count(window)) break;
        }
    }
}

void CloseWindowToOtherProcesses(HWND window) {
    Peers& peers = ThePeers();
    std::lock_guard<std::mutex> guard(peers.lock);
    auto it = peers.windows.find(window);
    if (it == peers.windows.end()) return;
    close(it->second.listener);
    // A forked child closes its own copy of the listener but leaves the file, through which the
    // parent's window is still reached.
    if (it->second.process == getpid()) unlink(it->second.path.c_str());
    peers.windows.erase(it);
    --peers.open;
}

} // namespace detail
} // namespace platform
