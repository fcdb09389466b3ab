/*
 * Makes and checks the tokens that tie a user to a table, and hides them in text. A token is the
 * expiry, a dot and a proof of 64 hex digits, the HMAC-SHA256 of user, table and expiry under a
 * secret key. ReadTableTokenConfig delivers that key as hex text, which MakeTableToken takes, and
 * as raw bytes, which CheckTableToken takes. Making and checking build the signed text with the
 * same helper, so a change to it turns existing tokens wrong.
 */
#include "common/server/tabletoken.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/fs.h"
#include "platform/socket.h"
#include "wirekit/comm/hmacsha256.h"
#include "wirekit/config/config.h"

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsHex(char c) { return HexValue(c) >= 0; }

// The colons keep the numbers apart: user 1 at table 23 and user 12 at table 3 would otherwise
// sign the same digits. The expiry is text so that a check signs the very digits it received,
// leading zeros included.
std::string Signed(unsigned long user, unsigned long table, const std::string& expiry) {
    return std::to_string(user) + ":" + std::to_string(table) + ":" + expiry;
}

// The proof of a real token is 64 hex digits; shorter runs of 16 or more
// are hidden too, in case a token was cut.
constexpr size_t kMaskedRun = 16;

} // namespace

// On false, error holds the reason, and keyHex, lifetime and listenAddress keep their defaults.
bool ReadTableTokenConfig(TableTokenConfig& config, std::string& error) {
    config = TableTokenConfig();
    // The file holds the key that proves the players' identities: only its
    // owner may read it.
    uint32_t permissions = 0;
    if (!platform::GetPermissions(kTableTokenConfigFile, permissions)) {
        error = std::string(kTableTokenConfigFile) + " is missing";
        return false;
    }
    // 077 covers the rights of the group and of others: 0600 passes, while 0640 leaves 040 and is
    // refused.
    if (permissions & 077) {
        char mode[16];
        std::snprintf(mode, sizeof mode, "%o", permissions);
        error = std::string(kTableTokenConfigFile) + " may be read by others (mode " + mode + ", must be 0600)";
        return false;
    }
    std::string hex;
    int32_t lifetime = 0;
    std::string listenAddress;
    try {
        zr2::config::CConfigFile file;
        file.Load("games");
        file.GetMainChunk()->GetString(hex, "TableTokenKey", 0, "");
        lifetime = file.GetMainChunk()->GetLong("TableTokenLifetime", 0, static_cast<int32_t>(kDefaultTableTokenLifetime));
        file.GetMainChunk()->GetString(listenAddress, "ListenAddress", 0, "");
    } catch (const std::string& message) {
        error = std::string(kTableTokenConfigFile) + ": " + message;
        return false;
    } catch (const std::bad_alloc&) {
        error = "out of memory";
        return false;
    }
    if (!DecodeTableTokenKey(hex, config.key)) {
        error = std::string(kTableTokenConfigFile) + " needs TableTokenKey, hex digits of at least " +
                std::to_string(kMinTableTokenKeyBytes) + " bytes";
        return false;
    }
    uint32_t address = 0;
    // An empty address is allowed. The parsed number serves only as a check; the text itself is
    // kept.
    if (!listenAddress.empty() && !platform::ParseDottedIPv4(listenAddress, address)) {
        error = std::string(kTableTokenConfigFile) + ": ListenAddress is not a dotted IPv4 address";
        return false;
    }
    config.keyHex = hex;
    // A lifetime of 0 or less becomes 1. The upper limit is the one CheckTableToken applies, so a
    // token made for the full lifetime is not refused as too far ahead.
    config.lifetime = std::clamp<int64_t>(lifetime, 1, kMaxTableTokenLifetime);
    config.listenAddress = listenAddress;
    return true;
}

// key stays empty unless the whole text is valid, since the bytes gather in a local first. The
// even length also keeps hex[i + 1] in range.
bool DecodeTableTokenKey(const std::string& hex, std::string& key) {
    key.clear();
    if (hex.size() % 2 != 0 || hex.size() / 2 < kMinTableTokenKeyBytes) return false;
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int high = HexValue(hex[i]), low = HexValue(hex[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes += static_cast<char>(high * 16 + low);
    }
    key = std::move(bytes);
    return true;
}

// An empty result means failure, from either a bad key or a missing proof, so callers have to test
// for it.
std::string MakeTableToken(const std::string& keyHex, unsigned long user, unsigned long table, int64_t expiry) {
    std::string key;
    if (!DecodeTableTokenKey(keyHex, key)) return std::string();
    const std::string stamp = std::to_string(expiry);
    const std::string proof = HmacSha256Hex(key, Signed(user, table, stamp));
    return proof.empty() ? std::string() : stamp + "." + proof;
}

const char* TableTokenCheckText(TableTokenCheck check) {
    switch (check) {
    case TableTokenCheck::kValid: return "valid";
    case TableTokenCheck::kMalformed: return "malformed";
    case TableTokenCheck::kExpired: return "expired";
    case TableTokenCheck::kWrong: return "wrong";
    case TableTokenCheck::kTooFarAhead: return "valid too far ahead";
    }
    return "wrong";
}

TableTokenCheck CheckTableToken(const std::string& key, unsigned long user, unsigned long table, const char* token,
                                int64_t now) {
    if (!token || key.empty()) return TableTokenCheck::kMalformed;
    const char* dot = std::strchr(token, '.');
    // At most 18 digits: the expiry always fits in 64 bits.
    if (!dot || dot == token || dot - token > 18) return TableTokenCheck::kMalformed;
    int64_t expiry = 0;
    for (const char* p = token; p < dot; ++p) {
        if (*p < '0' || *p > '9') return TableTokenCheck::kMalformed;
        expiry = expiry * 10 + (*p - '0');
    }
    const std::string proof(dot + 1);
    if (proof.size() != 64) return TableTokenCheck::kMalformed;
    for (char c : proof) {
        if (!IsHex(c)) return TableTokenCheck::kMalformed;
    }
    // The proof is checked before the time, so that an old token of a
    // forger reads as what it is.
    const std::string expected = HmacSha256Hex(key, Signed(user, table, std::string(token, dot)));
    // Capital hex digits pass the test above, so the proof is lowered before the exact comparison.
    std::string lower(proof);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // An empty expected value means that no proof could be computed, and it must not match. The
    // constant-time comparison does not reveal through its duration where the first difference
    // lies.
    if (expected.empty() || !EqualInConstantTime(lower, expected)) return TableTokenCheck::kWrong;
    // A token whose expiry equals now still passes. After this test expiry - now cannot be
    // negative.
    if (expiry < now) return TableTokenCheck::kExpired;
    if (expiry - now > kMaxTableTokenLifetime) return TableTokenCheck::kTooFarAhead;
    return TableTokenCheck::kValid;
}

std::string MaskTableTokens(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    size_t lineStart = 0;
    while (lineStart < text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        lineEnd = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
        const std::string line = text.substr(lineStart, lineEnd - lineStart);
        std::string lower(line);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Keywords are read without regard to case.
        if (lower.find("clientid") == std::string::npos) {
            out += line;
        } else {
            // Each turn takes a whole run of hex digits or one other character. An expiry of 10
            // digits is too short to be hidden, while a proof of 64 becomes ten asterisks.
            for (size_t i = 0; i < line.size();) {
                size_t run = 0;
                while (i + run < line.size() && IsHex(line[i + run])) ++run;
                if (run >= kMaskedRun) {
                    out += "**********";
                } else {
                    out.append(line, i, run);
                }
                i += run;
                // Without this step a character that is not hex would leave i unchanged and the
                // loop would not end.
                if (run == 0) out += line[i++];
            }
        }
        lineStart = lineEnd;
    }
    return out;
}
