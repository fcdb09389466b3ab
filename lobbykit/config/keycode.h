#pragma once
// common::KeyCode: the campaign key code the player installed the client
// with, a marketing code naming the campaign (and the visitor) that brought
// the player. The installer takes it from the player; the log-in hands out
// the campaign code and the visitor id decoded from it.
//
// It is kept in "cam.cas" in the working folder: exactly 100 bytes, the code
// in upper case padded with zero bytes (a code of 100 characters has no
// terminator). The file is written as "cam.cas.tmp" and renamed over the
// old one, so a failed write leaves the old code.
//
// Main thread only.
#include <string>

#include "lobbykit/export.h"

namespace common {

class LOBBYKIT_API KeyCode {
public:
    // The stored code has at most this many characters; longer codes are cut.
    static constexpr size_t kMaxLength = 100;
    static const char* const kFileName;  // "cam.cas"

    // The process's key code, made on first use.
    static KeyCode& Instance();

    KeyCode() = default;
    KeyCode(const KeyCode&) = default;
    KeyCode& operator=(const KeyCode&) = default;
    virtual ~KeyCode() = default;

    // Takes KEYCODE_MANDATORY, KEYCODE_BACKDOOR and CASINO_PREFIX of the
    // configuration and reads "cam.cas". Without a stored code, and when
    // the code is not mandatory, the code is 100 blanks (nothing is
    // written). Always true.
    bool Init();
    // Does nothing.
    void Exit() {}

    // The stored code; false (out unchanged) when there is none.
    bool GetKeyCode(std::string& out) const;
    // Takes the first 100 characters in upper case. The configured fixed
    // code (any letter case) is taken as it is; otherwise, while
    // KEYCODE_VALIDATION is on, the code must be a valid campaign code of
    // this casino (false: the old code stays). The code is stored and
    // written to "cam.cas" (a failed write is logged and the code is kept
    // in memory).
    bool SetKeyCode(std::string code);
    // The campaign name decoded from the code; when it decodes to nothing
    // and validation is off, the code itself. False without a code.
    bool GetCampaignCode(std::string& out) const;
    // The visitor id decoded from the code (may be empty). False without a
    // code.
    bool GetVisitorId(std::string& out) const;

private:
    bool Load();
    bool Save() const;

    std::string keyCode_;
    std::string casinoPrefix_;
    bool hasKeyCode_ = false;
    std::string fixedCode_;
};

}  // namespace common
