#pragma once
// The records that carry window messages between the user's processes
// over a window's socket (see OpenWindowToOtherProcesses in window.h). All
// numbers are 32-bit little-endian; window handles, wParam and lParam
// travel as 32 bits.
//
//   offset  size  field
//   0       4     "ZRWM"
//   4       4     kind: 1 posted (no answer), 2 sent (answered)
//   8       4     the window's number
//   12      4     message
//   16      4     wParam
//   20      4     lParam (WM_COPYDATA: unused)
//   24      4     WM_COPYDATA: dwData
//   28      4     WM_COPYDATA: cbData, at most kMaxWindowRecordData
//   32      ...   WM_COPYDATA: the cbData bytes
//
// The answer of a sent record: "ZRWR" and the 32-bit result.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/export.h"

namespace platform {

constexpr size_t kWindowRecordHeader = 32;
constexpr size_t kWindowAnswerSize = 8;
constexpr uint32_t kMaxWindowRecordData = 65536;

struct PLATFORM_API WindowRecord {
    enum Kind : uint32_t { kPosted = 1, kSent = 2 };
    uint32_t kind = kPosted;
    uint32_t target = 0;
    uint32_t message = 0;
    uint32_t wParam = 0;
    uint32_t lParam = 0;
    uint32_t dataId = 0;
    std::vector<uint8_t> data;
};

// False when the data is over kMaxWindowRecordData.
PLATFORM_API bool EncodeWindowRecord(const WindowRecord& record, std::vector<uint8_t>& out);
// The size of the whole record whose header is at bytes (at least
// kWindowRecordHeader of them), or 0 for a bad header (another magic or
// kind, data over the limit).
PLATFORM_API size_t WindowRecordSize(const uint8_t* bytes, size_t size);
// Reads one whole record; false when the bytes are not exactly one.
PLATFORM_API bool DecodeWindowRecord(const uint8_t* bytes, size_t size, WindowRecord& record);
PLATFORM_API void EncodeWindowAnswer(uint32_t result, uint8_t (&out)[kWindowAnswerSize]);
PLATFORM_API bool DecodeWindowAnswer(const uint8_t* bytes, size_t size, uint32_t& result);

} // namespace platform
