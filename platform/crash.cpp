/*
 * Catches fatal signals, writes a report to a file and passes the signal on. Installing stores the
 * earlier handlers in a record that the caller keeps, because both restoring and chaining need it.
 * Within a handler the report comes first and chaining last, since chaining may end the process.
 * The report code runs in a process that has just failed, so it formats into a fixed buffer and
 * writes with plain system calls.
 */
#include "platform/crash.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

namespace platform {

// The position in this list is also the position in SavedCrashHandlers::actions, for installing,
// restoring and chaining alike.
const int kCrashSignals[kCrashSignalCount] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

namespace {

// Room for the handler on a stack of its own, as a thread that overflowed its stack has none left
// there.
constexpr size_t kAltStackSize = 256 * 1024;

int IndexOf(int signal) {
    for (int i = 0; i < kCrashSignalCount; ++i) {
        if (kCrashSignals[i] == signal) return i;
    }
    return -1;
}

// Text output without the C library's formatting, which is not safe here.
class ReportWriter {
public:
    explicit ReportWriter(int fd) : fd_(fd) {}
    // The descriptor must still be open here, so the writer has to go before the file is closed.
    ~ReportWriter() { Flush(); }
    ReportWriter& Text(const char* s) {
        while (*s) Put(*s++);
        return *this;
    }
    ReportWriter& Dec(long long v) {
        // Enough for the 20 digits of the largest 64-bit value; the sign does not go through this
        // array.
        char digits[24];
        int n = 0;
        // Negates in unsigned arithmetic, as the lowest long long has no positive counterpart: -7
        // gives 7, and the lowest value gives 2^63.
        unsigned long long u = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
        // Runs at least once, so 0 is written as "0". The digits come out lowest first and are put
        // in reverse.
        do {
            digits[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u);
        if (v < 0) Put('-');
        while (n) Put(digits[--n]);
        return *this;
    }
    ReportWriter& Hex(uint64_t v) {
        Text("0x");
        // Goes from the highest four bits to the lowest and keeps leading zeros, so each value has
        // 16 digits.
        for (int shift = 60; shift >= 0; shift -= 4) Put("0123456789abcdef"[(v >> shift) & 0xF]);
        return *this;
    }
    void Flush() {
        size_t done = 0;
        while (done < used_) {
            // A write may take only part of the bytes, so the loop goes on from where it stopped,
            // and an interrupted one is tried again.
            ssize_t n = ::write(fd_, buf_ + done, used_ - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        // Bytes that could not be written are dropped, so that Put has room again even when the
        // file fails.
        used_ = 0;
    }

private:
    void Put(char c) {
        if (used_ == sizeof buf_) Flush();
        buf_[used_++] = c;
    }
    int fd_;
    char buf_[512];
    size_t used_ = 0;
};

const char* SignalName(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return "signal";
    }
}

// The indexes belong to the x86-64 layout of the saved context; on other processors the report has
// no register part.
void WriteRegisters(ReportWriter& out, const void* context) {
#if defined(__x86_64__)
    static const struct {
        const char* name;
        int index;
    } kRegs[] = {{"rip", REG_RIP}, {"rsp", REG_RSP}, {"rbp", REG_RBP}, {"rax", REG_RAX}, {"rbx", REG_RBX},
                 {"rcx", REG_RCX}, {"rdx", REG_RDX}, {"rsi", REG_RSI}, {"rdi", REG_RDI}, {"r8", REG_R8},
                 {"r9", REG_R9},   {"r10", REG_R10}, {"r11", REG_R11}, {"r12", REG_R12}, {"r13", REG_R13},
                 {"r14", REG_R14}, {"r15", REG_R15}, {"eflags", REG_EFL}, {"err", REG_ERR}, {"trapno", REG_TRAPNO}};
    const auto* uc = static_cast<const ucontext_t*>(context);
    out.Text("Registers:\n");
    for (const auto& r : kRegs) {
        out.Text("  ").Text(r.name).Text(" ").Hex(static_cast<uint64_t>(uc->uc_mcontext.gregs[r.index])).Text("\n");
    }
#else
    (void)out;
    (void)context;
#endif
}

} // namespace

bool InstallCrashHandlers(CrashHandler handler, SavedCrashHandlers& previous) {
    // The first backtrace loads the unwinder; do it now, not in the handler.
    void* frames[4];
    ::backtrace(frames, 4);

    // An alternate stack belongs to one thread, so only threads that call this function get one;
    // elsewhere the handler runs on the thread's normal stack. Remembering it per thread keeps a
    // second call from mapping another. Failing to get one does not change the result.
    static thread_local void* altStack = nullptr;
    if (!altStack) {
        void* mem = ::mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mem != MAP_FAILED) {
            stack_t ss{};
            ss.ss_sp = mem;
            ss.ss_size = kAltStackSize;
            if (::sigaltstack(&ss, nullptr) == 0) {
                altStack = mem;
            } else {
                ::munmap(mem, kAltStackSize);
            }
        }
    }

    struct sigaction action {};
    action.sa_sigaction = handler;
    // SA_SIGINFO selects the handler form with three arguments, and SA_ONSTACK makes it use the
    // alternate stack.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // With an empty mask only the signal being handled is blocked, so a different crash signal can
    // still interrupt the handler.
    sigemptyset(&action.sa_mask);
    bool ok = true;
    for (int i = 0; i < kCrashSignalCount; ++i) {
        // One failure does not stop the loop: the other signals are still installed, and false
        // means that at least one is not.
        if (::sigaction(kCrashSignals[i], &action, &previous.actions[i]) != 0) ok = false;
    }
    return ok;
}

void RestoreCrashHandlers(const SavedCrashHandlers& previous) {
    for (int i = 0; i < kCrashSignalCount; ++i) ::sigaction(kCrashSignals[i], &previous.actions[i], nullptr);
}

bool WriteCrashReport(const char* path, int signal, const siginfo_t* info, const void* context) {
    // Replaces an earlier report at the same path; a new file is readable by its owner only.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    {
        // The inner block ends the writer's life, and with it the last flush, before the
        // descriptor is closed.
        ReportWriter out(fd);
        out.Text("Crash report\n");
        out.Text("Signal: ").Text(SignalName(signal)).Text(" (").Dec(signal).Text(")");
        if (info) {
            out.Text(" code ").Dec(info->si_code);
            out.Text("\nAddress: ").Hex(reinterpret_cast<uintptr_t>(info->si_addr));
        }
        out.Text("\nProcess: ").Dec(::getpid()).Text(" thread ").Dec(::gettid()).Text("\n");
        if (context) WriteRegisters(out, context);
        out.Text("Backtrace:\n");
        // backtrace_symbols_fd writes straight to the descriptor, so the buffered text must go out
        // first or it would land after the frames.
        out.Flush();
        void* frames[64];
        int n = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, n, fd);
    }
    ::close(fd);
    // True says that the file was opened, not that every byte reached it.
    return true;
}

void ChainCrashSignal(const SavedCrashHandlers& previous, int signal, siginfo_t* info, void* context) {
    int i = IndexOf(signal);
    if (i < 0) return;
    const struct sigaction& old = previous.actions[i];
    // The two handler forms may share storage, so the flag must decide which one is read.
    if (old.sa_flags & SA_SIGINFO) {
        if (old.sa_sigaction) {
            old.sa_sigaction(signal, info, context);
            return;
        }
    } else if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) {
        old.sa_handler(signal);
        return;
    }
    // The default action: once this handler returns, the pending signal
    // (or the fault, which happens again) ends the process.
    struct sigaction dfl {};
    // An earlier SIG_IGN ends up here too: a crash signal that was ignored before now ends the
    // process.
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(signal, &dfl, nullptr);
    ::raise(signal);
}

bool MakeCrashReportFolder(const char* path) {
    if (::mkdir(path, 0777) == 0) return true;
    struct stat st;
    // A folder that already exists counts as success, also through a symbolic link, as stat
    // follows it. A plain file of that name or a missing parent folder gives false.
    return errno == EEXIST && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace platform
