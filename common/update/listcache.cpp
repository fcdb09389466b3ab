#include "common/update/listcache.h"

#include <new>

#include "basekit/foundation/process/sysservices.h"
#include "basekit/foundation/codecs/lzss.h"
#include "platform/error.h"
#include "platform/file.h"
#include "platform/fileidentity.h"

namespace listcache {

ExpandResult Expand(const unsigned char* raw, unsigned long rawSize, unsigned long maxSize,
                    std::unique_ptr<unsigned char[]>& data, unsigned long& size) {
    data.reset();
    size = 0;
    LZSS counter;
    unsigned long expanded = 0;  // capacity 0: only counts
    counter.ExpandBuffer(raw, rawSize, nullptr, expanded, true);
    if (expanded == 0) return ExpandResult::kEmpty;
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
    const std::string temp = path + ".tmp";
    xRemoveReadOnly(temp.c_str());
    platform::File file =
        platform::File::Open(temp, platform::File::kWrite, platform::File::kCreate | platform::File::kTruncate);
    if (!file.IsOpen()) return ReplaceResult::kOpenFailed;
    const bool ok = file.WriteAll(data, size) && file.Sync();
    file = platform::File();
    if (ok && platform::RenameOver(temp, path)) return ReplaceResult::kOk;
    const int error = platform::GetLastError();
    platform::RemoveFile(temp);
    platform::SetLastError(error);
    return ReplaceResult::kWriteFailed;
}

} // namespace listcache
