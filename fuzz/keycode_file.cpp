// Arbitrary bytes as "cam.cas": read by the key code at start, the code and
// what decodes from it handed out, then the same bytes set as a new code
// (validation on: the configuration is missing and its default holds) and
// written back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/tempfolder.h"
#include "lobbykit/config/keycode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzfiles::InputFolder inputFolder;
    fuzzfiles::EnterTempFolder("keycode-fuzz");
    fuzzfiles::WriteFile(common::KeyCode::kFileName, data, size);
    common::KeyCode keyCode;
    keyCode.Init();
    std::string code, campaign, visitor;
    if (keyCode.GetKeyCode(code) && code.size() > common::KeyCode::kMaxLength) std::abort();
    keyCode.GetCampaignCode(campaign);
    keyCode.GetVisitorId(visitor);
    if (visitor.size() > 10 || campaign.size() > common::KeyCode::kMaxLength) std::abort();
    if (keyCode.SetKeyCode(std::string(reinterpret_cast<const char*>(data), size))) {
        if (!keyCode.GetKeyCode(code) || code.size() > common::KeyCode::kMaxLength) std::abort();
    }
    return 0;
}
