/*
 * Expands LZSS lists in two passes, a counting one that sizes and limits the buffer and then the
 * real one, and maps the outcome of the shared file replacement to this namespace's own result
 * codes.
 */
#include "common/update/listcache.h"

#include <new>

#include "basekit/foundation/codecs/lzss.h"
#include "basekit/foundation/files/fileutil.h"

namespace listcache {

ExpandResult Expand(const unsigned char* raw, unsigned long rawSize, unsigned long maxSize,
                    std::unique_ptr<unsigned char[]>& data, unsigned long& size) {
    data.reset();
    size = 0;
    LZSS counter;
    unsigned long expanded = 0;  // capacity 0: only counts
    counter.ExpandBuffer(raw, rawSize, nullptr, expanded, true);
    if (expanded == 0) return ExpandResult::kEmpty;
    // The limit is checked before anything is allocated, so a stream that expands to 20 MB against
    // the 16 MB default costs no buffer; size then reports the 20 MB while data stays null.
    if (expanded > maxSize) {
        size = expanded;
        return ExpandResult::kTooLarge;
    }
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[expanded]);
    if (!buffer) return ExpandResult::kOutOfMemory;
    LZSS coder;
    unsigned long got = expanded;
    if (!coder.ExpandBuffer(raw, rawSize, buffer.get(), got, true) || got != expanded) return ExpandResult::kFailed;
    data = std::move(buffer);
    size = expanded;
    return ExpandResult::kOk;
}

ReplaceResult Replace(const std::string& path, const unsigned char* data, size_t size) {
    switch (xReplaceFileContent(path.c_str(), data, static_cast<unsigned long>(size))) {
    case ReplaceOutcome::kReplaced: return ReplaceResult::kOk;
    case ReplaceOutcome::kNotOpened: return ReplaceResult::kOpenFailed;
    case ReplaceOutcome::kNotWritten: break;
    }
    return ReplaceResult::kWriteFailed;
}

} // namespace listcache
