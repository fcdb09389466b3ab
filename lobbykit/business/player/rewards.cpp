// common::Rewards: the readers of the bonus-bag items of a rewards reply.
#include "lobbykit/business/player/rewards.h"

#include <cstring>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/xstring.h"

namespace common {
namespace {

// Reads the values of the current item in order. The first value that is
// missing or does not fit ends the read: it and every later target keep
// what they held.
class ValueReader {
public:
    explicit ValueReader(CNDRX& reply) : reply_(reply) {}

    bool ok() const { return ok_; }

    void Number(int32_t& out) {
        long value = 0;
        if (Take() && Check(reply_.GetLong(index_, &value) != 0)) out = static_cast<int32_t>(value);
    }
    void Flag(bool& out) {
        int32_t value = 0;
        Number(value);
        if (ok_) out = value == 1;
    }
    void State(RewardState& out) {
        long value = 0;
        if (Take() && Check(reply_.GetLong(index_, &value) != 0)) out = ToRewardState(value);
    }
    void Text(long max, std::string& out) {
        const char* value = Take() ? reply_.GetString(index_) : nullptr;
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
    bool Check(bool read) {
        ok_ = read;
        return read;
    }

    CNDRX& reply_;
    long next_ = 0;
    long index_ = 0;
    bool ok_ = true;
};

// The bags of one kind: their records, and whether each was read.
template <typename Bag>
struct BagSlots {
    BagSlots(const char* prefix, uint32_t count, bool (*read)(CNDRX&, Bag&))
        : prefix(prefix), bags(count), read(count), reader(read) {}

    // The bag that keyword names: n of "<prefix><n>", 1 to the count, n in
    // decimal without leading zeros; 0 for any other keyword.
    size_t Number(const char* keyword) const {
        const size_t length = std::strlen(prefix);
        if (xStrnicmp(keyword, prefix, length) != 0) return 0;
        const char* digits = keyword + length;
        if (*digits < '1' || *digits > '9' || std::strlen(digits) > 10) return 0;
        uint64_t n = 0;
        for (const char* c = digits; *c; ++c) {
            if (*c < '0' || *c > '9') return 0;
            n = n * 10 + static_cast<uint64_t>(*c - '0');
        }
        return n <= bags.size() ? static_cast<size_t>(n) : 0;
    }
    // Reads the current item into its bag when it names one not seen yet.
    void Offer(CNDRX& reply, const char* keyword) {
        const size_t n = Number(keyword);
        if (n == 0 || Seen(n)) return;
        read[n - 1] = reader(reply, bags[n - 1]) ? kRead : kUnreadable;
    }
    bool Seen(size_t n) const { return read[n - 1] != kMissing; }
    // Appends every bag; the names of those not read go to unreadable.
    bool Hand(std::vector<Bag>& out, std::vector<std::string>& unreadable) {
        bool all = true;
        for (size_t i = 0; i < bags.size(); ++i) {
            if (read[i] != kRead) {
                unreadable.push_back(prefix + std::to_string(i + 1));
                all = false;
            }
            out.push_back(std::move(bags[i]));
        }
        return all;
    }

    enum : char { kMissing, kRead, kUnreadable };
    const char* prefix;
    std::vector<Bag> bags;
    std::vector<char> read;
    bool (*reader)(CNDRX&, Bag&);
};

}  // namespace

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
        begin = comma;
    }
}

bool ReadBonusBag(CNDRX& reply, BonusBag& bag) {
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

bool ReadPendingBonusBag(CNDRX& reply, PendingBonusBag& bag) {
    ValueReader read(reply);
    read.Number(bag.number1);
    read.Number(bag.number2);
    read.Number(bag.number3);
    read.Texts(bag.texts);
    read.State(bag.state);
    int32_t kind = 0;
    read.Number(kind);
    if (read.ok()) bag.kind = kind == 0 || kind == 1 ? kind : 2;
    read.Text(kRewardCodeMax, bag.code);
    read.Money(bag.amount);
    read.List(bag.list);
    read.Amounts(bag.amounts1);
    read.Text(kRewardShortTextMax, bag.shortText4);
    read.Amounts(bag.amounts2);
    return read.ok();
}

// Every item is looked at once: finding each bag by name would search the
// whole reply for every bag that is missing or out of order.
bool ReadRewardBags(CNDRX& reply, uint32_t granted, uint32_t pending, Rewards& rewards,
                    std::vector<std::string>& unreadable) {
    BagSlots<BonusBag> grantedBags("BonusBag", granted, &ReadBonusBag);
    BagSlots<PendingBonusBag> pendingBags("PendingBonusBag", pending, &ReadPendingBonusBag);
    reply.MainChunk();
    for (long more = reply.FirstItem(); more; more = reply.NextItem(0)) {
        const char* keyword = reply.GetKeyword();
        if (!keyword) continue;
        grantedBags.Offer(reply, keyword);
        pendingBags.Offer(reply, keyword);
    }
    const bool all = grantedBags.Hand(rewards.bonusBags, unreadable);
    return pendingBags.Hand(rewards.pendingBonusBags, unreadable) && all;
}

}  // namespace common
