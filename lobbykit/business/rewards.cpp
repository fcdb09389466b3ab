// common::Rewards: the readers of the bonus-bag items of a rewards reply.
#include "lobbykit/business/rewards.h"

#include <cstring>

#include "basekit/foundation/formats/ndrx.h"

namespace common {
namespace {

// Reads the values of the current item in order. The first value that is
// missing or does not fit ends the read: it and every later target keep
// what they held.
class ValueReader {
public:
    // The reply must already stand on the wanted item: the reader starts at value 0 and never
    // looks for an item itself.
    explicit ValueReader(CNDRX& reply) : reply_(reply) {}

    bool ok() const { return ok_; }

    void Number(int32_t& out) {
        long value = 0;
        // If Take fails, Check is skipped and out stays untouched, while ok_ is already false from
        // the earlier failure.
        if (Take() && Check(reply_.GetLong(index_, &value) != 0)) out = static_cast<int32_t>(value);
    }
    void Flag(bool& out) {
        int32_t value = 0;
        Number(value);
        // Only 1 counts as true; 0, 2 or -1 give false. The test of ok_ keeps a failed read from
        // storing the local 0 as false.
        if (ok_) out = value == 1;
    }
    void State(RewardState& out) {
        long value = 0;
        if (Take() && Check(reply_.GetLong(index_, &value) != 0)) out = ToRewardState(value);
    }
    void Text(long max, std::string& out) {
        const char* value = Take() ? reply_.GetString(index_) : nullptr;
        // A null pointer fails here, whether the value is missing or an earlier one failed, so ok_
        // can't turn true again. A text of exactly max bytes still fits.
        if (Check(value && std::strlen(value) <= static_cast<size_t>(max))) out = value;
    }
    void Money(xmoney& out) {
        std::string text;
        Text(kRewardAmountMax, text);
        if (ok_) out = xmoney(text);
    }
    void List(std::vector<std::string>& out) {
        std::string text;
        Text(kRewardListMax, text);
        if (ok_) out = SplitRewardList(text.c_str());
    }
    void Texts(RewardTexts& out) {
        Text(kRewardTextMax, out.text1);
        Text(kRewardLongTextMax, out.longText);
        Text(kRewardTextMax, out.text2);
        Text(kRewardShortTextMax, out.shortText1);
        Text(kRewardShortTextMax, out.shortText2);
        Text(kRewardShortTextMax, out.shortText3);
    }
    void Amounts(RewardAmounts& out) {
        Money(out.first);
        Money(out.second);
        List(out.list);
    }

private:
    // Moves on to the next value; false once a value failed.
    bool Take() {
        if (!ok_) return false;
        index_ = next_++;
        return true;
    }
    // Overwrites ok_, so a true result may only be passed in after Take has succeeded.
    bool Check(bool read) {
        ok_ = read;
        return read;
    }

    CNDRX& reply_;
    long next_ = 0;
    long index_ = 0;
    bool ok_ = true;
};

}  // namespace

// The range is tested before the cast, so a number outside the known states becomes
// REWARDSTATE_OTHER.
RewardState ToRewardState(long value) {
    return value >= REWARDSTATE_0 && value <= REWARDSTATE_5 ? static_cast<RewardState>(value) : REWARDSTATE_OTHER;
}

std::vector<std::string> SplitRewardList(const char* text) {
    std::vector<std::string> list;
    if (!text || !*text) return list;
    for (const char* begin = text;; ++begin) {
        const char* comma = std::strchr(begin, ',');
        if (!comma) {
            list.emplace_back(begin);
            return list;
        }
        list.emplace_back(begin, comma);
        // The loop's increment then steps past the comma. Empty entries are kept: "a,,b," gives
        // "a", "", "b" and "".
        begin = comma;
    }
}

// The calls follow the positions in the item: numbers 0-1, texts 2-7, flag 8, code 9, amounts
// 10-12, list 13, state 14, last group 15-17. Adding or moving one shifts all that follow. On
// false the bag may be partly filled.
bool ReadBonusBag(CNDRX& reply, const char* item, BonusBag& bag) {
    if (!reply.FindItem(item)) return false;
    ValueReader read(reply);
    read.Number(bag.number1);
    read.Number(bag.number2);
    read.Texts(bag.texts);
    read.Flag(bag.flag);
    read.Text(kRewardCodeMax, bag.code);
    read.Money(bag.amount1);
    read.Money(bag.amount2);
    read.Money(bag.amount3);
    read.List(bag.list);
    read.State(bag.state);
    read.Amounts(bag.amounts);
    return read.ok();
}

bool ReadPendingBonusBag(CNDRX& reply, const char* item, PendingBonusBag& bag) {
    if (!reply.FindItem(item)) return false;
    ValueReader read(reply);
    read.Number(bag.number1);
    read.Number(bag.number2);
    read.Number(bag.number3);
    read.Texts(bag.texts);
    read.State(bag.state);
    int32_t kind = 0;
    read.Number(kind);
    // Kinds other than 0 and 1 are folded into 2, so 7 and -1 both give 2. After a failed read
    // bag.kind keeps its old value.
    if (read.ok()) bag.kind = kind == 0 || kind == 1 ? kind : 2;
    read.Text(kRewardCodeMax, bag.code);
    read.Money(bag.amount);
    read.List(bag.list);
    read.Amounts(bag.amounts1);
    read.Text(kRewardShortTextMax, bag.shortText4);
    read.Amounts(bag.amounts2);
    return read.ok();
}

}  // namespace common
