// The registry store's key file ("values.reg"): any bytes are read or
// refused, and what is read is written back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<platform::RegistryValue> values;
    if (!platform::ParseRegistryFile(data, size, values)) return 0;
    const std::vector<unsigned char> written = platform::SerializeRegistryValues(values);
    if (written.size() != size || (size && std::memcmp(written.data(), data, size) != 0)) __builtin_trap();
    return 0;
}
