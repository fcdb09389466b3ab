#pragma once
// Locks of the operating system behind abstract bases: a mutex that can be
// named (and so shared by processes), a counting semaphore, and the queue
// control that pairs a mutex with a manual-reset event to guard a queue
// and count its elements. Failures are logged and reported as 0 or false;
// nothing throws.
#include <cstdint>
#include <memory>

#include "platform/wintypes.h"
#include "basekit/export.h"

namespace platform {
class Mutex;
class Semaphore;
class MutexWithEvent;
} // namespace platform

class BASEKIT_API CMutexBase {
public:
    virtual ~CMutexBase() = default;
    virtual int Create(const char* const name, unsigned long& status) = 0;
    virtual int Open(const char* const name) = 0;
    virtual int Destroy() = 0;
    virtual int Wait(unsigned long timeout, bool logTimeout) = 0;
    virtual int Release() = 0;
    virtual const char* GetName() const = 0;
    virtual int Exists(const char* name) = 0;
};

class BASEKIT_API CMutex : public CMutexBase {
public:
    // Values of Create's status.
    enum { STATUS_FAILED = 0, STATUS_CREATED = 1, STATUS_EXISTED = 2 };

    explicit CMutex(const char* name = nullptr);
    ~CMutex() override;
    CMutex(const CMutex&) = delete;
    CMutex& operator=(const CMutex&) = delete;

    // Creates the mutex or attaches to the named one; status 1 created,
    // 2 already existed, 0 failure. A null or empty name makes an unnamed
    // mutex.
    int Create(const char* const name, unsigned long& status) override;
    int Open(const char* const name) override;
    int Destroy() override;
    // 1 when the mutex is owned. A mutex whose previous owner ended
    // without releasing it counts as owned (with a warning).
    int Wait(unsigned long timeout, bool logTimeout) override;
    int Release() override;
    const char* GetName() const override { return m_name; }
    // 1 when some process has the named mutex open, owned or not.
    int Exists(const char* name) override;

private:
    const char* ShownName() const { return m_name ? m_name : ""; }

    std::unique_ptr<platform::Mutex> m_handle;
    char* m_name = nullptr;
};

class BASEKIT_API CSemaphoreBase {
public:
    virtual ~CSemaphoreBase() = default;
    virtual int Create(unsigned long count) = 0;
    virtual int Destroy() = 0;
    virtual int Wait() = 0;
    virtual int Release() = 0;
};

class BASEKIT_API CSemaphore : public CSemaphoreBase {
public:
    CSemaphore();
    ~CSemaphore() override;
    CSemaphore(const CSemaphore&) = delete;
    CSemaphore& operator=(const CSemaphore&) = delete;

    // Unnamed semaphore whose initial and maximum count are both count.
    int Create(unsigned long count) override;
    int Destroy() override;
    int Wait() override;
    int Release() override;

private:
    std::unique_ptr<platform::Semaphore> m_handle;
};

class BASEKIT_API CoQueueControlBase {
public:
    virtual ~CoQueueControlBase() = default;
    virtual bool Init() = 0;
    virtual bool Lock(unsigned long timeout) = 0;
    virtual bool LockAndDecrease(unsigned long timeout) = 0;
    virtual void Release() = 0;
    virtual void ReleaseAndIncrease() = 0;
    virtual void Clear() = 0;

    uint32_t GetElementCount() const { return m_elements; }

protected:
    uint32_t m_elements = 0;
};

// Producers Lock, append, ReleaseAndIncrease; consumers LockAndDecrease
// (which waits until an element is there), take it, Release. The event is
// set exactly while m_elements is above 0.
class BASEKIT_API CoQueueControlWin : public CoQueueControlBase {
public:
    CoQueueControlWin();
    ~CoQueueControlWin() override;
    CoQueueControlWin(const CoQueueControlWin&) = delete;
    CoQueueControlWin& operator=(const CoQueueControlWin&) = delete;

    bool Init() override;
    bool Lock(unsigned long timeout) override;
    // Waits for the mutex and an element at once; on success the caller
    // holds the mutex and must Release it.
    bool LockAndDecrease(unsigned long timeout) override;
    void Release() override;
    void ReleaseAndIncrease() override;
    void Clear() override;

private:
    // The mutex and the event, waited for together.
    std::unique_ptr<platform::MutexWithEvent> m_handles;
};
