// The header of a shared-memory stream half comes from another process.
// Whatever it holds, the checked ring operations stay inside the half, and
// a header that passed the check stays consistent through every operation.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "basekit/foundation/threads/sharedmem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 20) return 0;
    shmring::BufferInfo claimed;
    shmring::GetInfo(data, claimed);
    // Small halves, so that the fuzzer reaches the wrap quickly.
    uint32_t bufferSize = claimed.size > shmring::kHeaderSize && claimed.size <= 4096 ? claimed.size : 21 + data[0] % 200;
    std::vector<unsigned char> half(bufferSize);
    std::memcpy(half.data(), data, 20);
    for (size_t i = 20; i < bufferSize; ++i) half[i] = static_cast<unsigned char>(i);

    std::deque<char> shadow;  // what the ring holds, once it is known
    bool known = false;
    std::vector<char> buffer(256);
    for (size_t i = 20; i < size; ++i) {
        shmring::BufferInfo info;
        shmring::GetInfo(half.data(), info);
        if (!shmring::IsValid(info, bufferSize)) {
            info = shmring::BufferInfo();
            info.size = bufferSize;
            shadow.clear();
            known = true;
        }
        uint32_t length = data[i] >> 1;
        if (data[i] & 1) {
            for (uint32_t k = 0; k < length; ++k) buffer[k] = static_cast<char>(i + k);
            uint32_t n = shmring::Put(half.data(), bufferSize, info, buffer.data(), length);
            if (n > length) abort();
            shadow.insert(shadow.end(), buffer.begin(), buffer.begin() + n);
        } else {
            uint32_t n = shmring::Take(half.data(), bufferSize, info, buffer.data(), length);
            if (n > length) abort();
            if (known) {
                for (uint32_t k = 0; k < n; ++k) {
                    if (shadow.front() != buffer[k]) abort();
                    shadow.pop_front();
                }
            }
        }
        if (!shmring::IsValid(info, bufferSize)) abort();
        if (known && info.used != shadow.size()) abort();
        shmring::SetPositions(half.data(), info);
    }
    return 0;
}
