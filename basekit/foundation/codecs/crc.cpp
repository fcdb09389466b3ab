// CRC-32 with the most significant bit first. Each polynomial's tables are
// built once and never change afterwards, so any thread may compute CRCs
// while another asks for a different polynomial.
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "basekit/foundation/codecs/crcfold.h"
#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/logging/log.h"
#include "platform/file.h"

namespace {

ZR_MODULE_LOG(Logger, "system.file")

// Eight tables for slicing by eight: t[0] is the byte table, t[k][b] the
// CRC of byte b followed by k zero bytes; and the constants for folding.
struct CrcTables : std::array<std::array<uint32_t, 256>, 8> {
    CrcFoldConstants fold;
};

// Below this, folding does not pay for its set-up.
constexpr size_t kFoldFrom = 256;

CrcTables BuildTables(uint32_t polynomial) {
    CrcTables t{};
    t.fold = MakeCrcFoldConstants(polynomial);
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t r = b << 24;
        // For byte 1 the top bit is set only at the last of the eight steps, so t[0][1] is the
        // polynomial itself.
        for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ polynomial : r << 1;
        t[0][b] = r;
    }
    for (int k = 1; k < 8; ++k) {
        for (uint32_t b = 0; b < 256; ++b) {
            uint32_t prev = t[k - 1][b];
            // Appends one more zero byte: the top byte shifted out comes back as its entry in
            // t[0], so t[k - 1] must be finished first.
            t[k][b] = (prev << 8) ^ t[0][prev >> 24];
        }
    }
    return t;
}

// The standard tables are built on first use and then returned without the lock. Others are built
// under it, so two threads asking for one polynomial build it once; entries are never removed and
// sit behind pointers, so a reference stays valid after the lock is released.
const CrcTables& TablesFor(uint32_t polynomial) {
    static const CrcTables standard = BuildTables(static_cast<uint32_t>(kCrc32Polynomial));
    if (polynomial == kCrc32Polynomial) return standard;
    static std::mutex lock;
    static std::map<uint32_t, std::unique_ptr<CrcTables>> others;
    std::lock_guard<std::mutex> guard(lock);
    std::unique_ptr<CrcTables>& slot = others[polynomial];
    if (!slot) slot = std::make_unique<CrcTables>(BuildTables(polynomial));
    return *slot;
}

uint32_t UpdateByTables(const CrcTables& t, uint32_t crc, const unsigned char* p, size_t n) {
    while (n >= 8) {
        // The running value merges with the first four bytes. p[0] has seven bytes after it, hence
        // t[7], down to t[0] for p[7].
        uint32_t hi = crc ^ (static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                             static_cast<uint32_t>(p[2]) << 8 | p[3]);
        crc = t[7][hi >> 24] ^ t[6][(hi >> 16) & 0xFF] ^ t[5][(hi >> 8) & 0xFF] ^ t[4][hi & 0xFF] ^
              t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        p += 8;
        n -= 8;
    }
    while (n--) crc = (crc << 8) ^ t[0][(crc >> 24) ^ *p++];
    return crc;
}

uint32_t Update(const CrcTables& t, uint32_t crc, const unsigned char* p, size_t n) {
    // The threshold also keeps n above the 64 bytes that CrcFoldBlocks loads before it checks the
    // length.
    if (n >= kFoldFrom && CrcFoldAvailable()) {
        unsigned char remainder[16];
        size_t done = CrcFoldBlocks(t.fold, crc, p, n, remainder);
        // The 16 bytes stand for the old value and all folded data, so this starts from 0. Of
        // 1,000 bytes, 992 are folded and the last 8 go through the tables below.
        crc = UpdateByTables(t, 0, remainder, sizeof remainder);
        p += done;
        n -= done;
    }
    return UpdateByTables(t, crc, p, n);
}

} // namespace

// With start set, the incoming crc is ignored: the value begins as all ones and is stored
// inverted. With start 0 it goes in and out uninverted, so a caller can chain pieces and invert at
// the end.
long xCalcCRC(const unsigned char* data, unsigned long n, unsigned long& crc, int start,
              unsigned long polynomial) {
    if (!data) {
        Logger().Error("xCalcCRC: No buffer");
        return 1;
    }
    const CrcTables& t = TablesFor(static_cast<uint32_t>(polynomial));
    uint32_t value = start ? 0xFFFFFFFFu : static_cast<uint32_t>(crc);
    value = Update(t, value, data, n);
    crc = start ? static_cast<uint32_t>(~value) : value;
    return 1;
}

long xCalcFileCrc(const char* path, unsigned long& crc, unsigned long /*polynomial*/) {
    constexpr size_t kPiece = 204800;
    crc = 0xFFFFFFFFul;
    platform::File file = path ? platform::File::Open(path, platform::File::kRead) : platform::File();
    if (!file.IsOpen()) return Logger().Error("xCalcFileCrc: Failed to open file (%s).", path ? path : "");
    uint64_t size = 0;
    if (!file.Size(size) || size == 0) return Logger().Error("xCalcFileCrc: Failed to get file size or empty file.");
    std::vector<unsigned char> piece(kPiece);
    auto left = static_cast<unsigned long>(size);
    while (left > 0) {
        unsigned long want = left < kPiece ? left : kPiece;
        size_t got = 0;
        if (!file.ReadAll(piece.data(), want, got) || got != want) {
            return Logger().Error("xCalcFileCrc: Failed to read %lu bytes.", want);
        }
        // start 0 carries the running value across pieces: 500,000 bytes go as 204,800, 204,800
        // and 90,400, with the result of one pass.
        xCalcCRC(piece.data(), want, crc, 0, kCrc32Polynomial);
        left -= want;
    }
    // The cast drops the upper bits that the inversion sets where unsigned long has 64 bits.
    crc = static_cast<uint32_t>(~crc);
    return 1;
}
