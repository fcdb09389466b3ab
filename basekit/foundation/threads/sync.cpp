/*
 * Wraps the platform's mutex, semaphore and mutex-with-event pair in objects that log a failure
 * and return 0 or false, which the log's Error call supplies in the return statements. An object
 * holds nothing until Create, Open or Init has succeeded, so waits and releases check for the
 * handle first. Creating or opening a mutex or semaphore again drops the earlier one before
 * anything else. The queue control keeps a count beside its event; adding and taking an element
 * change both under the mutex.
 */
#include "basekit/foundation/threads/sync.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "basekit/foundation/logging/errortext.h"
#include "basekit/foundation/logging/log.h"
#include "platform/error.h"
#include "platform/namedobjects.h"
#include "platform/sync.h"

namespace {

ZR_MODULE_LOG(MutexLog, "syncronization.mutex")
ZR_MODULE_LOG(SemaphoreLog, "syncronization.semaphore")
ZR_MODULE_LOG(QueueControlLog, "syncronization.coqueuecontrol")

// Timeouts are 32-bit values; anything wider waits without limit.
uint32_t Timeout(unsigned long timeout) {
    // Where unsigned long has 64 bits, a bare cast would cut 0x100000005 down to a wait of 5.
    return timeout >= platform::kInfinite ? platform::kInfinite : static_cast<uint32_t>(timeout);
}

// Needs a non-null name. The copy includes the terminator and is freed with delete[]; null means
// out of memory.
char* CopyName(const char* name) {
    size_t length = std::strlen(name);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy) std::memcpy(copy, name, length + 1);
    return copy;
}

} // namespace

// ---- CMutex ----

CMutex::CMutex(const char* /*name*/) {}

CMutex::~CMutex() { CMutex::Destroy(); }

// status is set to failed before the first step that can fail, so each early return leaves it
// right. Without a name m_name stays null, which asks the platform for an unnamed mutex.
int CMutex::Create(const char* const name, unsigned long& status) {
    Destroy();
    status = STATUS_FAILED;
    if (name && *name) {
        m_name = CopyName(name);
        if (!m_name) return MutexLog().Error("CMutex::Create: Out of memory.");
    }
    bool existed = false;
    m_handle = platform::Mutex::Create(m_name, &existed);
    if (!m_handle) {
        return MutexLog().Error("CMutex::Create(%s): Unable to create mutex. CreateMutex failed: %s", ShownName(),
                                Windows_GetLastErrorString());
    }
    status = existed ? STATUS_EXISTED : STATUS_CREATED;
    return 1;
}

// Unlike Create, this needs a name, since an unnamed mutex cannot be looked up. A failed open
// drops the copied name again, so the message prints the argument instead.
int CMutex::Open(const char* const name) {
    Destroy();
    if (!name || !*name) return MutexLog().Error("CMutex::Open: Missing argument.");
    m_name = CopyName(name);
    if (!m_name) return MutexLog().Error("CMutex::Open: Out of mem.");
    m_handle = platform::Mutex::Open(m_name);
    if (!m_handle) {
        delete[] m_name;
        m_name = nullptr;
        return MutexLog().Error("CMutex::Open(%s): Failure opening mutex. OpenMutex failed: %s", name,
                                Windows_GetLastErrorString());
    }
    return 1;
}

// Does no harm when nothing is held, which lets Create, Open and the destructor call it
// unconditionally.
int CMutex::Destroy() {
    // Closing a handle cannot fail here: the platform's close has no error.
    m_handle.reset();
    delete[] m_name;
    m_name = nullptr;
    return 1;
}

// Returns 0 both for a timeout and for a failure. A timeout is logged only on request, so a caller
// that polls can pass false and keep the log quiet.
int CMutex::Wait(unsigned long timeout, bool logTimeout) {
    if (!m_handle) return MutexLog().Error("CMutex::Wait(%s): No mutex.", ShownName());
    switch (m_handle->Wait(Timeout(timeout))) {
    case platform::WaitResult::kAcquired:
        return 1;
    case platform::WaitResult::kAbandoned:
        // The previous owner ended without releasing it. The mutex is ours
        // now; refusing it would leave it owned for good.
        MutexLog().Warning("CMutex::Wait(%s): Mutex was abandoned by its previous owner; it is owned now.",
                           ShownName());
        return 1;
    case platform::WaitResult::kTimeout:
        if (logTimeout) MutexLog().Error("CMutex::Wait(%s): WaitForSingleObject timed out", ShownName());
        return 0;
    // Leaves the switch for the error return below it.
    case platform::WaitResult::kFailed:
        break;
    }
    return MutexLog().Error("CMutex::Wait(%s): Failure waiting for mutex. WaitForSingleObject failed: %s",
                            ShownName(), Windows_GetLastErrorString());
}

int CMutex::Release() {
    if (!m_handle) return MutexLog().Error("CMutex::Release(%s): No mutex.", ShownName());
    if (!m_handle->Release()) {
        return MutexLog().Error("CMutex::Release(%s): ReleaseMutex failed: %s", ShownName(),
                                Windows_GetLastErrorString());
    }
    return 1;
}

// Creates the name on a temporary mutex and looks at whether it was there before; this object's
// own handle is not touched. A failure also gives 0, told apart from an absent name only by the
// log.
int CMutex::Exists(const char* name) {
    if (!name || !*name) return MutexLog().Error("CMutex::Exists: No name.");
    CMutex probe(name);
    unsigned long status = STATUS_FAILED;
    if (!probe.Create(name, status) || status == STATUS_FAILED) {
        return MutexLog().Error("CMutex::Exists(%s): Failed to create mutex.", name);
    }
    if (!probe.Destroy()) return MutexLog().Error("CMutex::Exists(%s): Failed to destroy mutex.", name);
    return status == STATUS_EXISTED ? 1 : 0;
}

// ---- CSemaphore ----

CSemaphore::CSemaphore() = default;

CSemaphore::~CSemaphore() {
    // Destroy returns 0 when there is no handle, so the handle is tested first to keep an unused
    // semaphore from logging an error.
    if (m_handle && !Destroy()) SemaphoreLog().Error("CSemaphore::~CSemaphore: Destroy failed.");
}

int CSemaphore::Create(unsigned long count) {
    Destroy();
    if (count == 0) return SemaphoreLog().Error("CSemaphore::Create: ulCount must be larger than zero.");
    // A count of 2147483648 or more only sets the error code here; m_handle is still null after
    // Destroy, so the shared failure branch below reports it.
    if (count > 0x7FFFFFFFul) {  // the count is a signed 32-bit value
        platform::SetLastError(EINVAL);
    } else {
        // Starting at the maximum means all units are free: with a count of 3, three Waits pass
        // and a fourth blocks until a Release.
        m_handle.reset(new (std::nothrow)
                           platform::Semaphore(static_cast<uint32_t>(count), static_cast<uint32_t>(count)));
        if (!m_handle) platform::SetLastError(ENOMEM);
    }
    if (!m_handle) {
        return SemaphoreLog().Error("CSemaphore::Create: CreateSemaphore failed. CreateSemaphore failed: %s",
                                    Windows_GetLastErrorString());
    }
    return 1;
}

int CSemaphore::Destroy() {
    if (!m_handle) return 0;
    m_handle.reset();
    return 1;
}

int CSemaphore::Wait() {
    if (!m_handle) return SemaphoreLog().Error("CSemaphore::Wait: No handle.");
    if (m_handle->Wait(platform::kInfinite) != platform::WaitResult::kAcquired) {
        return SemaphoreLog().Error("CSemaphore::Wait: WaitForSingleObject failed. WaitForSingleObject failed: %s",
                                    Windows_GetLastErrorString());
    }
    return 1;
}

int CSemaphore::Release() {
    if (!m_handle) return SemaphoreLog().Error("CSemaphore::Release: No handle.");
    if (!m_handle->Release(1)) {
        return SemaphoreLog().Error("CSemaphore::Release: ReleaseSemaphore failed: %s",
                                    Windows_GetLastErrorString());
    }
    return 1;
}

// ---- CoQueueControlWin ----

CoQueueControlWin::CoQueueControlWin() = default;

// Defined here because deleting the pair needs its complete type, which the header only
// forward-declares.
CoQueueControlWin::~CoQueueControlWin() = default;

bool CoQueueControlWin::Init() {
    m_handles.reset(new (std::nothrow) platform::MutexWithEvent);
    if (!m_handles) {
        platform::SetLastError(ENOMEM);
        return QueueControlLog().Error("CoQueueControlWin::Init: CreateMutex failed: %s",
                                       Windows_GetLastErrorString());
    }
    return true;
}

// Only a true result obliges the caller to call Release or ReleaseAndIncrease. A timeout returns
// false without a log entry.
bool CoQueueControlWin::Lock(unsigned long timeout) {
    if (!m_handles) return QueueControlLog().Error("CoQueueControlWin::Lock: not initialised");
    switch (m_handles->WaitMutex(Timeout(timeout))) {
    case platform::WaitResult::kAcquired:
        return true;
    case platform::WaitResult::kTimeout:
        return false;
    default:
        return QueueControlLog().Error("CoQueueControlWin::Lock: Failure waiting for mutex: %s",
                                       Windows_GetLastErrorString());
    }
}

bool CoQueueControlWin::LockAndDecrease(unsigned long timeout) {
    if (!m_handles) return QueueControlLog().Error("CoQueueControlWin::LockAndDecrease: not initialised");
    switch (m_handles->WaitMutexAndEvent(Timeout(timeout))) {
    case platform::WaitResult::kAcquired:
        break;
    case platform::WaitResult::kTimeout:
        return false;
    default:
        return QueueControlLog().Error("CoQueueControlWin::LockAndDecrease: Failure waiting for mutex: %s",
                                       Windows_GetLastErrorString());
    }
    // The test keeps the unsigned count from wrapping from 0 to 4294967295. The call still
    // succeeds then, with the mutex held.
    if (m_elements != 0) {
        --m_elements;
    } else {
        QueueControlLog().Error(
            "CoQueueControlWin::LockAndDecrease: m_elements == 0 when event is signalled, queue may be corrupted");
    }
    // The event is manual-reset, so it stays set until the last element is taken. With two
    // elements the first consumer leaves 1 and the event set; the second leaves 0 and resets it.
    if (m_elements == 0) m_handles->ResetEvent();
    return true;
}

void CoQueueControlWin::Release() {
    if (m_handles) m_handles->ReleaseMutex();
}

// The caller must hold the mutex from Lock. Count and event change before the mutex is let go, so
// a consumer woken by the event finds the element counted.
void CoQueueControlWin::ReleaseAndIncrease() {
    if (!m_handles) return;
    ++m_elements;
    m_handles->SetEvent();
    m_handles->ReleaseMutex();
}

// Takes and releases no lock itself; the caller holds the mutex so that count and event change
// together for the other threads.
void CoQueueControlWin::Clear() {
    if (!m_handles) return;
    m_elements = 0;
    m_handles->ResetEvent();
}
