// An arbitrary message-mapping file of the brand, searched for the error
// codes of the back office: the first four bytes are the code, the rest the
// file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include "basekit/resources/stringlist.h"
#include "fuzz/tempfolder.h"
#include "lobbykit/format/dberrormessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzzfiles::InputFolder inputFolder;
    fuzzfiles::EnterTempFolder("message-mapping-fuzz");
    static const bool ready = [] {
        std::filesystem::create_directories("xrs");
        auto& strings = ResourceStrings::StringListManager::GetSharedInstance();
        strings.SetString("STR_A", "{USERNAME} {ALT_USERNAME} {EMAIL} {DEVICE_ID}", "");
        strings.SetString("STR_B", "{NICKNAME} {ALT_NICKNAME}", "");
        return true;
    }();
    (void)ready;
    if (size < 4) return 0;
    int32_t code = 0;
    std::memcpy(&code, data, sizeof code);
    fuzzfiles::WriteFile("xrs/config_message_mapping.xrs", data + 4, size - 4);
    common::GetDBErrorMessage(code, "anna", "a@b", 7);
    // The codes that fill placeholders, whatever the first bytes said.
    for (int filled : {24101, 24117, 24303}) common::GetDBErrorMessage(filled, "anna", "a@b", 7);
    return 0;
}
