#pragma once
// HMAC-SHA256 for the tokens that prove a claimed identity, and the
// comparison of such proofs in constant time.
#include <string>

#include "wirekit/export.h"

// The lower-case hex HMAC-SHA256 of message under key (raw key bytes);
// empty when the digest fails.
WIREKIT_API std::string HmacSha256Hex(const std::string& key, const std::string& message);

// True when both texts are equal; the time taken depends only on their
// lengths, never on where they differ.
WIREKIT_API bool EqualInConstantTime(const std::string& a, const std::string& b);
