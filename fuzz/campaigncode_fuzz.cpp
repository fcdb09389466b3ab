// Typed campaign codes from outside: the current-form validator with and
// without a casino prefix, and the decoder with a key file for the older
// form. Input: the code text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/update/campaigncode.h"
#include "tests/support/threadrecord.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnsureThreadRecord();
    // The key file of the older form, in the working folder.
    if (FILE* key = std::fopen("campaign.key", "wb")) {
        for (int i = 0; i < 4096; ++i) std::fputc(i < 256 ? 0 : '0' + (i * 7) % 10, key);
        std::fclose(key);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string code(reinterpret_cast<const char*>(data), size);
    char ask = 0;
    for (const char* prefix : {static_cast<const char*>(nullptr), "AB", "Q"}) {
        for (bool extended : {false, true}) {
            char* visitor = &ask;
            char* campaign = &ask;
            const int valid = ValidCampaignCode2(code.c_str(), prefix, visitor, campaign, extended);
            std::unique_ptr<char[]> v(visitor), c(campaign);
            if (valid && (!campaign || !*campaign)) std::abort();
        }
    }
    char name[21], campaignCode[31], visitorId[11];
    DecodeCampaign(code.c_str(), "campaign.key", name, campaignCode, visitorId);
    if (std::strlen(name) > 20 || std::strlen(campaignCode) > 30 || std::strlen(visitorId) > 10) std::abort();
    char* plain = nullptr;
    ValidCampaignCode1(code.c_str(), "FIXED", plain);
    std::unique_ptr<char[]> owned(plain);
    std::string text = code;
    Unscramble1(const_cast<char*>("campaign.key"), text.data());
    return 0;
}
