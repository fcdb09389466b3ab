// Arbitrary text as a player message from the server: a message that reads
// is written in the stored form and read again to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lobbykit/business/messages/membernote.h"

namespace {

namespace note = common::membernote;

// m_filePath is not compared, so a difference there goes unnoticed.
bool Same(const common::MemberNote& a, const common::MemberNote& b) {
    return a.m_id == b.m_id && a.m_priority == b.m_priority && a.m_topic == b.m_topic && a.m_body == b.m_body &&
           a.m_dateTime == b.m_dateTime && a.m_expireTime == b.m_expireTime && a.m_timestamp == b.m_timestamp &&
           a.m_read == b.m_read && a.m_freeGameId == b.m_freeGameId;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    common::MemberNote first;
    bool missingFree = false;
    if (note::ReadMessage(text, first, missingFree) != note::ReadError::kNone) return 0;
    // missingFree goes with an id of -1. The stored form must still carry that -1, because the
    // second read below may not report it missing.
    if (missingFree && first.m_freeGameId != -1) std::abort();
    if (!first.m_body.empty() && first.m_body.back() == '\0') std::abort();

    const std::string stored = note::WriteMessage(first);
    std::string file = note::ScrambledFile(stored);
    // Scrambling in place a second time must undo the first, and the buffer then holds the stored
    // text plus one closing zero byte, which the comparison counts.
    note::Scramble(reinterpret_cast<unsigned char*>(&file[0]), file.size());
    if (file != stored + '\0') std::abort();

    common::MemberNote second;
    // Reads the unscrambled text without the zero byte; missingFree is reused, so the call must
    // set it back to false.
    if (note::ReadMessage(stored, second, missingFree) != note::ReadError::kNone || missingFree) std::abort();
    if (!Same(first, second)) std::abort();
    return 0;
}
