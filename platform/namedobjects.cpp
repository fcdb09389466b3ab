#include "platform/namedobjects.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/namedfile.h"
#include "platform/thread.h"

namespace platform {

// A mutex as the processes of one user share it. The robust, recursive,
// process-shared pthread mutex gives per-thread recursive ownership and
// the "owner died" answer; the named file gives presence and lifetime.
//
// All handles of one process to one name share one entry and so one
// mapping: glibc keeps the robust mutexes a thread holds in a list through
// their addresses, so a held mutex must stay mapped, at one address.
struct Mutex::Entry {
    std::string name;  // empty for an unnamed mutex
    std::unique_ptr<detail::NamedFile> file;
    void* map = nullptr;
    pthread_mutex_t* mutex = nullptr;
    int handles = 0;
    bool orphan = false;          // inherited through fork: not ours to close
    // Which thread of this process owns it, how often. Written only by the
    // owner; a thread that died owning it leaves its id behind.
    std::atomic<uint32_t> ownerTid{0};
    std::atomic<uint32_t> depth{0};

    void Acquired() {
        uint32_t me = CurrentThreadId();
        if (ownerTid.load() == me) {
            ++depth;
        } else {
            ownerTid = me;
            depth = 1;
        }
    }
    void Released() {
        if (--depth == 0) ownerTid = 0;
    }
    // Whether a living thread of this process owns it.
    bool HeldHere() const {
        uint32_t tid = ownerTid.load();
        if (tid == 0 || depth.load() == 0) return false;
        return tid == CurrentThreadId() || syscall(SYS_tgkill, getpid(), tid, 0) == 0;
    }
};

namespace {

constexpr char kKind = 'm';
constexpr char kMagic[8] = {'z', 'r', 'm', 'u', 't', 'x', '0', '1'};
constexpr size_t kMutexOffset = 64;
constexpr size_t kFileSize = 4096;
static_assert(kMutexOffset + sizeof(pthread_mutex_t) <= kFileSize, "mutex must fit its file");

// The registry lives until the process ends (workers may still use it
// while static objects are destroyed).
std::mutex& RegistryLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}
std::map<std::string, Mutex::Entry*>& Registry() {
    static auto* entries = new std::map<std::string, Mutex::Entry*>;
    return *entries;
}

void ForkPrepare() { RegistryLock().lock(); }
void ForkParent() { RegistryLock().unlock(); }
// Handles are not inherited: the child forgets the parent's named mutexes
// (its copies of their descriptors share the parent's locks and are
// dropped without the closing protocol).
void ForkChild() {
    for (auto& kv : Registry()) {
        kv.second->orphan = true;
        kv.second->ownerTid = 0;
        kv.second->depth = 0;
        if (kv.second->file) kv.second->file->Abandon();
    }
    Registry().clear();
    RegistryLock().unlock();
}

void InstallForkHandlers() {
    static std::once_flag once;
    std::call_once(once, [] { pthread_atfork(ForkPrepare, ForkParent, ForkChild); });
}

bool InitMutex(pthread_mutex_t* mutex, bool shared) {
    pthread_mutexattr_t attr;
    int rc = pthread_mutexattr_init(&attr);
    if (rc == 0) rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    if (rc == 0) rc = pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    if (rc == 0 && shared) rc = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    if (rc == 0) rc = pthread_mutex_init(mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    if (rc != 0) SetLastError(rc);
    return rc == 0;
}

// Maps the file of a named mutex and sets it up (fresh) or checks it.
bool MapMutexFile(Mutex::Entry& entry, int fd, uint64_t size, bool fresh) {
    if (size < kFileSize) {
        SetLastError(EINVAL);
        return false;
    }
    void* map = mmap(nullptr, kFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        SaveErrno();
        return false;
    }
    auto* bytes = static_cast<unsigned char*>(map);
    auto* mutex = reinterpret_cast<pthread_mutex_t*>(bytes + kMutexOffset);
    if (fresh) {
        if (!InitMutex(mutex, true)) {
            munmap(map, kFileSize);
            return false;
        }
        std::memcpy(bytes, kMagic, sizeof kMagic);
    } else if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0) {
        munmap(map, kFileSize);
        SetLastError(EINVAL);
        return false;
    }
    entry.map = map;
    entry.mutex = mutex;
    return true;
}

Mutex::Entry* AcquireNamed(const std::string& name, bool create, bool* alreadyExisted) {
    InstallForkHandlers();
    std::lock_guard<std::mutex> lock(RegistryLock());
    auto it = Registry().find(name);
    if (it != Registry().end()) {
        ++it->second->handles;
        if (alreadyExisted) *alreadyExisted = true;
        return it->second;
    }
    auto entry = std::make_unique<Mutex::Entry>();
    entry->name = name;
    bool fresh = false;
    entry->file = detail::NamedFile::Acquire(
        kKind, name, create, kFileSize, fresh,
        [&](int fd, uint64_t size, bool isFresh) { return MapMutexFile(*entry, fd, size, isFresh); });
    if (!entry->file) return nullptr;
    if (alreadyExisted) *alreadyExisted = !fresh;
    entry->handles = 1;
    Registry()[name] = entry.get();
    return entry.release();
}

} // namespace

std::unique_ptr<Mutex> Mutex::Create(const char* name, bool* alreadyExisted) {
    if (alreadyExisted) *alreadyExisted = false;
    if (name && *name) {
        Entry* entry = AcquireNamed(name, true, alreadyExisted);
        return entry ? std::unique_ptr<Mutex>(new Mutex(entry)) : nullptr;
    }
    auto entry = std::make_unique<Entry>();
    entry->mutex = new pthread_mutex_t;
    if (!InitMutex(entry->mutex, false)) {
        delete entry->mutex;
        return nullptr;
    }
    entry->handles = 1;
    return std::unique_ptr<Mutex>(new Mutex(entry.release()));
}

std::unique_ptr<Mutex> Mutex::Open(const char* name) {
    if (!name || !*name) {
        SetLastError(EINVAL);
        return nullptr;
    }
    Entry* entry = AcquireNamed(name, false, nullptr);
    return entry ? std::unique_ptr<Mutex>(new Mutex(entry)) : nullptr;
}

Mutex::~Mutex() {
    Entry* entry = entry_;
    if (entry->name.empty()) {
        if (--entry->handles > 0 || entry->HeldHere()) return;  // a held mutex must stay where it is
        pthread_mutex_destroy(entry->mutex);
        delete entry->mutex;
        delete entry;
        return;
    }
    std::lock_guard<std::mutex> lock(RegistryLock());
    if (--entry->handles > 0 || entry->HeldHere()) return;
    if (!entry->orphan) Registry().erase(entry->name);
    munmap(entry->map, kFileSize);
    delete entry;  // closes the file; the last user removes it
}

WaitResult Mutex::Wait(uint32_t timeoutMs) {
    int rc;
    if (timeoutMs == 0) {
        rc = pthread_mutex_trylock(entry_->mutex);
    } else if (timeoutMs == kInfinite) {
        rc = pthread_mutex_lock(entry_->mutex);
    } else {
        struct timespec until{};
        clock_gettime(CLOCK_MONOTONIC, &until);
        until.tv_sec += timeoutMs / 1000;
        until.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
        if (until.tv_nsec >= 1000000000L) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000L;
        }
        rc = pthread_mutex_clocklock(entry_->mutex, CLOCK_MONOTONIC, &until);
    }
    switch (rc) {
    case 0:
        entry_->Acquired();
        return WaitResult::kAcquired;
    case EOWNERDEAD:
        // The previous owner ended while holding it: we own it now.
        pthread_mutex_consistent(entry_->mutex);
        entry_->Acquired();
        return WaitResult::kAbandoned;
    case EBUSY:
    case ETIMEDOUT:
        return WaitResult::kTimeout;
    default:
        SetLastError(rc);
        return WaitResult::kFailed;
    }
}

bool Mutex::Release() {
    int rc = pthread_mutex_unlock(entry_->mutex);
    if (rc != 0) {
        SetLastError(rc);
        return false;
    }
    entry_->Released();
    return true;
}

} // namespace platform
