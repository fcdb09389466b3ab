#pragma once
// The token with which a player's process proves who it is when it
// identifies itself on a direct connection to a standalone table:
// "<expiry>.<hex HMAC-SHA256 of "<user id>:<table id>:<expiry>">", expiry
// in seconds since 1970, under the per-install key "TableTokenKey".
#include <cstdint>
#include <string>

#include "common/export.h"

// The key's bytes from its hex text; false when the text is not hex or
// holds fewer than kMinTableTokenKeyBytes bytes.
constexpr size_t kMinTableTokenKeyBytes = 32;
COMMON_API bool DecodeTableTokenKey(const std::string& hex, std::string& key);

// The token for user at table until expiry, with the key as hex text (as
// "games.cfg" holds it); empty when the key is not valid.
COMMON_API std::string MakeTableToken(const std::string& keyHex, unsigned long user, unsigned long table, int64_t expiry);

// The settings of "games.cfg" (readable by its owner only):
// "TableTokenKey", the key as hex text of at least kMinTableTokenKeyBytes
// bytes, "TableTokenLifetime", the seconds a player's token stays valid
// (kDefaultTableTokenLifetime when absent, at most kMaxTableTokenLifetime),
// and "ListenAddress", the local IPv4 address on which a standalone table
// listens for the players' processes (every address of the machine when
// absent; "127.0.0.1" for processes of this machine only).
constexpr char kTableTokenConfigFile[] = "./games.cfg";
constexpr int64_t kDefaultTableTokenLifetime = 600;  // seconds
struct COMMON_API TableTokenConfig {
    std::string keyHex;
    std::string key;  // its bytes
    int64_t lifetime = kDefaultTableTokenLifetime;
    std::string listenAddress;  // dotted; empty: every address
};
// False with the reason in error (it names the file) when the file is
// missing, may be read by others, cannot be read, holds no valid key or a
// listening address that is not a dotted IPv4 address.
COMMON_API bool ReadTableTokenConfig(TableTokenConfig& config, std::string& error);

// A token lives at most this long: one that expires later is refused.
constexpr int64_t kMaxTableTokenLifetime = 24 * 60 * 60;  // seconds

enum class TableTokenCheck { kValid, kMalformed, kExpired, kWrong, kTooFarAhead };
COMMON_API const char* TableTokenCheckText(TableTokenCheck check);

// Checks a token (null: none) against the key bytes at the time now: its
// expiry lies from now to kMaxTableTokenLifetime ahead. The proof is
// compared in constant time.
COMMON_API TableTokenCheck CheckTableToken(const std::string& key, unsigned long user, unsigned long table, const char* token,
                                int64_t now);

// The text with the proof of every token in a "ClientID" line replaced by
// asterisks, for log lines that show a received payload.
COMMON_API std::string MaskTableTokens(const std::string& text);
