// Arbitrary bytes as a record of another process on a window's socket: the
// header's size check, then the whole record; a record read back encodes
// to the same size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/windowrecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const size_t whole = platform::WindowRecordSize(data, size);
    if (whole > platform::kWindowRecordHeader + platform::kMaxWindowRecordData) __builtin_trap();
    platform::WindowRecord record;
    if (platform::DecodeWindowRecord(data, size, record)) {
        std::vector<uint8_t> again;
        if (whole != size || !platform::EncodeWindowRecord(record, again) || again.size() != size) __builtin_trap();
    }
    uint32_t result = 0;
    platform::DecodeWindowAnswer(data, size, result);
    return 0;
}
