#pragma once
// Threads of the process: ids and thread-local storage keys.
#include <cstdint>

namespace platform {

// The kernel id of the calling thread.
uint32_t CurrentThreadId();

// Thread-local storage keys. A key value of all ones is never valid.
constexpr uint32_t kInvalidTlsKey = 0xFFFFFFFFu;
bool TlsAlloc(uint32_t& key);
bool TlsFree(uint32_t key);
void* TlsGetValue(uint32_t key);
bool TlsSetValue(uint32_t key, void* value);

} // namespace platform
