#pragma once
// common::Rewards: the player's bonus bags as the QTS back office reports
// them, the granted ones and the pending ones, each in the order of the
// reply; and the readers that turn one reply item into one record.
//
// A bag item is read value by value into fixed-size buffers: a text longer
// than its buffer makes the item unreadable, and the values after it are
// not taken. The record then holds what was read before and defaults for
// the rest.
#include <cstdint>
#include <string>
#include <vector>

#include "basekit/foundation/formats/xmoney.h"
#include "lobbykit/export.h"

class CNDRX;

namespace common {

// The state of a bag: the back office's values 0 to 5 as they are, any
// other value as 6.
enum RewardState : int32_t {
    REWARDSTATE_0 = 0,
    REWARDSTATE_1 = 1,
    REWARDSTATE_2 = 2,
    REWARDSTATE_3 = 3,
    REWARDSTATE_4 = 4,
    REWARDSTATE_5 = 5,
    REWARDSTATE_OTHER = 6,
};

// Two amounts and a list that travel together.
struct LOBBYKIT_API RewardAmounts {
    xmoney first;
    xmoney second;
    std::vector<std::string> list;
};

// The six texts that every bag carries in a row.
struct LOBBYKIT_API RewardTexts {
    std::string text1;
    std::string longText;
    std::string text2;
    std::string shortText1;
    std::string shortText2;
    std::string shortText3;
};

struct LOBBYKIT_API BonusBag {
    int32_t number1 = 0;
    int32_t number2 = 0;
    RewardTexts texts;
    bool flag = false;
    std::string code;
    xmoney amount1;
    xmoney amount2;
    xmoney amount3;
    std::vector<std::string> list;
    RewardState state = REWARDSTATE_0;
    RewardAmounts amounts;
};

struct LOBBYKIT_API PendingBonusBag {
    int32_t number1 = 0;
    int32_t number2 = 0;
    int32_t number3 = 0;
    RewardTexts texts;
    RewardState state = REWARDSTATE_0;
    int32_t kind = 0;  // 0, 1, or 2 for any other value
    std::string code;
    xmoney amount;
    std::vector<std::string> list;
    RewardAmounts amounts1;
    std::string shortText4;
    RewardAmounts amounts2;
};

struct LOBBYKIT_API Rewards {
    std::vector<BonusBag> bonusBags;
    std::vector<PendingBonusBag> pendingBonusBags;
};

// The longest texts of a bag item, without their zero byte.
constexpr long kRewardTextMax = 100;
constexpr long kRewardLongTextMax = 2000;
constexpr long kRewardShortTextMax = 30;
constexpr long kRewardCodeMax = 5;
constexpr long kRewardAmountMax = 30;
constexpr long kRewardListMax = 5000;

// Fills bag from the values of the container's current item; false when a
// value is missing or does not fit, bag then holding what was read before
// it.
LOBBYKIT_API bool ReadBonusBag(CNDRX& reply, BonusBag& bag);
LOBBYKIT_API bool ReadPendingBonusBag(CNDRX& reply, PendingBonusBag& bag);

// Appends one record per announced bag to rewards: the granted bags of the
// items "BonusBag1" to "BonusBag<granted>", the pending ones of
// "PendingBonusBag1" and on (names compare without case, as items are
// found), read in one pass over the items of the main chunk. A bag whose
// item is missing or cannot be read is appended all the same, and its item
// name added to unreadable. True when every bag was read. A record is made
// for every announced bag: the caller bounds the counts.
LOBBYKIT_API bool ReadRewardBags(CNDRX& reply, uint32_t granted, uint32_t pending, Rewards& rewards,
                                 std::vector<std::string>& unreadable);

// The text cut at every comma: "" gives no element, "a,,b," four.
LOBBYKIT_API std::vector<std::string> SplitRewardList(const char* text);
// 0 to 5 as they are, anything else REWARDSTATE_OTHER.
LOBBYKIT_API RewardState ToRewardState(long value);

}  // namespace common
