#include "platform/thread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/error.h"

namespace platform {

uint32_t CurrentThreadId() {
    static thread_local uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
    return id;
}

bool TlsAlloc(uint32_t& key) {
    pthread_key_t k;
    int rc = pthread_key_create(&k, nullptr);
    if (rc != 0) {
        SetLastError(rc);
        return false;
    }
    key = static_cast<uint32_t>(k);
    return true;
}

bool TlsFree(uint32_t key) {
    if (key == kInvalidTlsKey) {
        SetLastError(EINVAL);
        return false;
    }
    int rc = pthread_key_delete(static_cast<pthread_key_t>(key));
    if (rc != 0) {
        SetLastError(rc);
        return false;
    }
    return true;
}

void* TlsGetValue(uint32_t key) {
    if (key == kInvalidTlsKey) return nullptr;
    return pthread_getspecific(static_cast<pthread_key_t>(key));
}

bool TlsSetValue(uint32_t key, void* value) {
    if (key == kInvalidTlsKey) {
        SetLastError(EINVAL);
        return false;
    }
    int rc = pthread_setspecific(static_cast<pthread_key_t>(key), value);
    if (rc != 0) {
        SetLastError(rc);
        return false;
    }
    return true;
}

} // namespace platform
