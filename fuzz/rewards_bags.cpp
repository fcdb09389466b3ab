// Arbitrary NDRX text as a rewards reply: the first two bytes announce the
// granted and pending bags, the rest is the reply read into bonus-bag
// records.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "lobbykit/business/player/rewards.h"
#include "tests/support/threadrecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    EnsureThreadRecord();
    if (size < 2) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    CNDRX reply;
    if (!reply.Import(text.c_str())) return 0;
    common::Rewards rewards;
    std::vector<std::string> unreadable;
    const bool all = common::ReadRewardBags(reply, data[0], data[1], rewards, unreadable);
    if (rewards.bonusBags.size() != data[0] || rewards.pendingBonusBags.size() != data[1]) __builtin_trap();
    if (all != unreadable.empty()) __builtin_trap();
    for (const common::BonusBag& bag : rewards.bonusBags) {
        if (bag.texts.longText.size() > common::kRewardLongTextMax || bag.state > common::REWARDSTATE_OTHER) {
            __builtin_trap();
        }
    }
    for (const common::PendingBonusBag& bag : rewards.pendingBonusBags) {
        if (bag.kind < 0 || bag.kind > 2 || bag.list.size() > static_cast<size_t>(common::kRewardListMax) + 1) {
            __builtin_trap();
        }
    }
    return 0;
}
