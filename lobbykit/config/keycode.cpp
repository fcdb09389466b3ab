// The campaign key code and its file "cam.cas".
#include "lobbykit/config/keycode.h"

#include <algorithm>
#include <cctype>

#include "basekit/foundation/formats/xstring.h"
#include "basekit/foundation/logging/log.h"
#include "common/update/campaigncode.h"
#include "common/update/listcache.h"
#include "lobbykit/config/configmainxrs.h"
#include "platform/file.h"

namespace common {

namespace {

ZR_MODULE_LOG(Logger, "common.keycode")

std::string Upper(std::string text) {
    // The lambda takes unsigned char because std::toupper has undefined behaviour for negative
    // char values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The three outputs of DecodeCampaign.
struct Decoded {
    // The arrays start zeroed, so a part that DecodeCampaign leaves untouched reads as an empty
    // text; GetCampaignCode relies on this when it tests the first byte.
    char campaignName[21] = {};
    char campaignCode[31] = {};
    char visitorId[11] = {};
};

Decoded Decode(const std::string& code) {
    Decoded decoded;
    DecodeCampaign(code.c_str(), nullptr, decoded.campaignName, decoded.campaignCode, decoded.visitorId);
    return decoded;
}

}  // namespace

const char* const KeyCode::kFileName = "cam.cas";

KeyCode& KeyCode::Instance() {
    // Construction reads nothing: until Init or SetKeyCode has stored a code, the getters return
    // false.
    static KeyCode keyCode;
    return keyCode;
}

bool KeyCode::Init() {
    ConfigMainXrs& config = ConfigMainXrs::Instance();
    const bool mandatory = config.IsKeyCodeMandatory();
    // SetKeyCode works with these two copies, so Init has to run before it; the validation switch,
    // in contrast, is asked from the configuration on each call.
    fixedCode_ = config.GetKeyCodeBackdoor();
    casinoPrefix_ = config.GetCasinoPrefix();
    // Load runs first in either case. If it fails while a code is mandatory, hasKeyCode_ is left
    // as it was, false on a first Init.
    if (!Load() && !mandatory) {
        keyCode_.assign(kMaxLength, ' ');
        hasKeyCode_ = true;
    }
    return true;
}

// A text read of at most 100 characters, as a line is read: it stops after
// a line feed, and the code ends at the first zero byte.
bool KeyCode::Load() {
    platform::File file = platform::File::Open(kFileName, platform::File::kRead);
    if (!file.IsOpen()) return false;
    char buffer[kMaxLength + 1] = {};
    size_t got = 0;
    // An empty file fails like an unreadable one, and keyCode_ stays untouched.
    if (!file.ReadAll(buffer, kMaxLength, got) || got == 0) {
        return Logger().Error("Load: Unable to read %s.", kFileName);
    }
    const char* begin = buffer;
    const char* end = std::find(begin, begin + got, '\n');
    if (end != begin + got) ++end;  // the line feed is part of the text
    // When no zero byte is found the whole range is taken, so a full 100-character code loads
    // intact; "ABC" followed by 97 zero bytes loads as "ABC".
    keyCode_.assign(begin, std::find(begin, end, '\0'));
    hasKeyCode_ = true;
    return true;
}

bool KeyCode::Save() const {
    if (!hasKeyCode_ || keyCode_.size() > kMaxLength) return false;
    std::string record = keyCode_;
    // Pads to the fixed record size; the check above ensures that this never cuts a code.
    record.resize(kMaxLength, '\0');
    if (listcache::Replace(kFileName, reinterpret_cast<const unsigned char*>(record.data()), record.size()) !=
        listcache::ReplaceResult::kOk) {
        return Logger().Error("Save: Unable to write %s.", kFileName);
    }
    return true;
}

bool KeyCode::GetKeyCode(std::string& out) const {
    if (!hasKeyCode_) return false;
    out = keyCode_;
    return true;
}

bool KeyCode::SetKeyCode(std::string code) {
    if (code.size() > kMaxLength) code.resize(kMaxLength);
    const std::string upper = Upper(code);
    // Without the empty test, an empty code would match an unset fixed code and skip validation.
    const bool fixed = !fixedCode_.empty() && xStricmp(code.c_str(), fixedCode_.c_str()) == 0;
    ConfigMainXrs& config = ConfigMainXrs::Instance();
    if (!fixed && config.ValidateKeyCode()) {
        char* visitor = nullptr;
        char* campaign = nullptr;
        // Only the verdict counts here; the getters decode keyCode_ afresh whenever they are
        // called.
        if (!ValidCampaignCode2(upper.c_str(), casinoPrefix_.c_str(), visitor, campaign, config.IsQTSClient())) {
            return false;
        }
    }
    keyCode_ = upper;
    hasKeyCode_ = true;
    Save();  // the code counts even when it could not be written
    return true;
}

bool KeyCode::GetCampaignCode(std::string& out) const {
    if (!hasKeyCode_) return false;
    const Decoded decoded = Decode(keyCode_);
    if (decoded.campaignName[0]) {
        out = decoded.campaignName;
        return true;
    }
    if (ConfigMainXrs::Instance().ValidateKeyCode()) return false;
    out = keyCode_;
    return true;
}

bool KeyCode::GetVisitorId(std::string& out) const {
    if (!hasKeyCode_) return false;
    // This overwrites out even with an empty id and still reports true, so callers must test the
    // text itself.
    out = Decode(keyCode_).visitorId;
    return true;
}

}  // namespace common
