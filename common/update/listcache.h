#pragma once
// The lists that application servers send compressed with LZSS and that the
// client keeps as cache files ("srvmap.lst", "countries.lst"): expanding one
// within a size limit, and replacing a cache file so that a failed write
// leaves the old one whole.
#include <cstddef>
#include <memory>
#include <string>

#include "common/export.h"

namespace listcache {

// The default limit on an expanded list.
constexpr unsigned long kDefaultMaxExpandedSize = 16ul * 1024 * 1024;

enum class ExpandResult {
    kOk,
    kEmpty,        // the stream expands to nothing
    kTooLarge,     // larger than the limit
    kOutOfMemory,  // no buffer of that size
    kFailed,       // the stream did not expand to the size it promised
};

// Expands the LZSS stream of raw into a new buffer of size bytes.
COMMON_API ExpandResult Expand(const unsigned char* raw, unsigned long rawSize, unsigned long maxSize,
                    std::unique_ptr<unsigned char[]>& data, unsigned long& size);

enum class ReplaceResult {
    kOk,
    kOpenFailed,   // the temporary file could not be made
    kWriteFailed,  // writing or renaming it failed
};

// Writes the data to a temporary file beside path, puts it on the disk and
// renames it over path (xReplaceFileContent); on failure, a full disk
// included, path is as it was and the temporary file is gone.
COMMON_API ReplaceResult Replace(const std::string& path, const unsigned char* data, size_t size);

} // namespace listcache
