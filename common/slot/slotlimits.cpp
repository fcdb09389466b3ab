// Slot limits: the limits file, the list of items between server and
// client, and the conversion of money into coins.
#include "common/slot/slotlimits.h"

#include <cstdint>

#include "basekit/foundation/logging/log.h"
#include "basekit/resources/resdata.h"

namespace {
ZR_MODULE_LOG(Logger, "game.general.slotlimits")

constexpr char kNumCoinValues[] = "NUM_COIN_VALUES";
constexpr char kNumJackpotIndexes[] = "NUM_JACKPOT_INDEXES";
constexpr char kCoinValues[] = "COIN_VALUES";
constexpr char kCoinValueIndex[] = "COIN_VALUE_INDEX";
constexpr char kJackpotIndexes[] = "JACKPOT_INDEXES";
constexpr char kShortWidth[] = "CurrencyShortBitmapWidth";
constexpr char kLongWidth[] = "CurrencyLongBitmapWidth";

// Whole coins of a non-negative amount, at most 32 bits.
unsigned long WholeCoins(xmoney amount) {
    // Works on the by-value copy, so the caller's amount keeps its fraction; 12.7 becomes 12.
    amount.Truncate(0, xmoney::ROUND_NONE);
    const double whole = amount.ToDouble();
    // Written as a negated comparison, so that a value that is not a number gives 0 as well as
    // zero and negative ones.
    if (!(whole > 0)) return 0;
    // The cap comes before the cast, because converting a double that is too large for the target
    // type is undefined.
    return whole >= 4294967295.0 ? 4294967295ul : static_cast<unsigned long>(whole);
}

// The magnitude of an amount in its smallest units (10^-10), exactly.
unsigned __int128 Units(const xmoney& amount) {
    unsigned char form[xmoney::GetMemoryFormSize()];
    amount.GetMemoryForm(form);
    unsigned __int128 units = 0;
    // The form holds 20 decimal digits as values 0 to 9, highest first. 0.25 gives 2500000000.
    // Twenty digits can exceed 64 bits, hence the 128-bit type.
    for (int i = 0; i < 20; ++i) units = units * 10 + form[i];
    return units;
}

// Whole coins of the amount at the coin value (above zero), divided in exact
// units; a negative amount has none.
unsigned long DividedCoins(const xmoney& amount, const xmoney& coinValue) {
    // Units drops the sign, so without this test a negative amount would buy coins like a positive
    // one.
    if (amount <= 0) return 0;
    // 1.00 at 0.03 is 10000000000 / 300000000 = 33 coins. A coin value of zero would divide by
    // zero; GetCalculateCredits turns it away beforehand.
    const unsigned __int128 coins = Units(amount) / Units(coinValue);
    return coins >= 4294967295u ? 4294967295ul : static_cast<unsigned long>(coins);
}

} // namespace

CSlotLimits::CSlotLimits(const char* name) : fileName(name ? name : "") {}

int CSlotLimits::Read() {
    CResData data;
    if (!data.Load(fileName.c_str()) || !data.EnterDataChunk()) {
        return Logger().Error("Unable to read limits file %s", fileName.c_str());
    }
    // ReadLimits is virtual, so a derived class can read further items while the data chunk is
    // still entered.
    if (!ReadLimits(&data)) return 0;
    data.ExitDataChunk();
    return 1;
}

bool CSlotLimits::ReadCounts(CNDRX& items) {
    unsigned long coins = 0;
    if (!items.GetItem(kNumCoinValues, KULONG, &coins, KEND)) return false;
    unsigned long jackpots = coins;
    // The default is assigned again after a failed read, so it does not depend on what GetItem
    // left in the variable.
    if (!items.GetItem(kNumJackpotIndexes, KULONG, &jackpots, KEND)) jackpots = coins;
    // The counts come from outside: nothing is made for more than a list holds.
    const unsigned long limit = static_cast<unsigned long>(CNDRX::kMaxArrayItems);
    if (coins > limit || jackpots > limit) {
        return Logger().Error("CSlotLimits: Too many coin values (%lu) or jackpot indexes (%lu)", coins, jackpots);
    }
    // Both arrays must have their final size before the values are read, since GetItem writes
    // straight into them. Former contents are gone from here on, even if a later item turns out to
    // be missing.
    coinValues.assign(coins, xmoney(0));
    jackpotIndexes.assign(jackpots, 0);
    return true;
}

void CSlotLimits::ReadBitmapWidths(CNDRX& items) {
    if (!items.GetItem(kShortWidth, KLONG, &currencyShortWidth, KEND)) {
        Logger().Warning("Could not read CurrencyShortBitmapWidth");
    }
    if (!items.GetItem(kLongWidth, KLONG, &currencyLongWidth, KEND)) {
        Logger().Warning("Could not read CurrencyLongBitmapWidth");
    }
}

// The counts come first because they size the arrays. The default coin value index is not read
// from the file and keeps its value.
int CSlotLimits::ReadLimits(CNDRX* items) {
    if (!items || !ReadCounts(*items)) return 0;
    if (!items->GetItem(kCoinValues, KMONEYARRAY, static_cast<long>(coinValues.size()), coinValues.data(), KEND) ||
        !items->GetItem(kJackpotIndexes, KLONGARRAY, static_cast<long>(jackpotIndexes.size()), jackpotIndexes.data(),
                        KEND)) {
        return 0;
    }
    ReadBitmapWidths(*items);
    return 1;
}

// Unlike the file, the received list must also hold the default coin value index. Without the
// return to the first item before each search, an item placed ahead of the cursor's position would
// not be found.
int CSlotLimits::Recieve(CNDRX* items) {
    if (!items) return 0;
    items->FirstItem();
    if (!ReadCounts(*items)) return 0;
    // Received lists never wrap: each item is searched from the first one.
    items->FirstItem();
    if (!items->GetItem(kCoinValues, KMONEYARRAY, static_cast<long>(coinValues.size()), coinValues.data(), KEND)) {
        return 0;
    }
    items->FirstItem();
    if (!items->GetItem(kCoinValueIndex, KULONG, &defaultCoinValueIndex, KEND)) return 0;
    items->FirstItem();
    if (!items->GetItem(kJackpotIndexes, KLONGARRAY, static_cast<long>(jackpotIndexes.size()), jackpotIndexes.data(),
                        KEND)) {
        return 0;
    }
    items->FirstItem();
    ReadBitmapWidths(*items);
    return 1;
}

int CSlotLimits::Send(CNDRX* items) {
    if (!items) return 0;
    const unsigned long coins = static_cast<unsigned long>(coinValues.size());
    const unsigned long jackpots = static_cast<unsigned long>(jackpotIndexes.size());
    // The chain stops at the first item that cannot be added; those added before it stay in the
    // list. The counts are taken from the arrays, so they match what follows.
    return ndrx::NewItem(*items, kNumCoinValues, coins) && ndrx::NewItem(*items, kCoinValues, coinValues) &&
                   ndrx::NewItem(*items, kCoinValueIndex, defaultCoinValueIndex) &&
                   ndrx::NewItem(*items, kNumJackpotIndexes, jackpots) &&
                   ndrx::NewItem(*items, kJackpotIndexes, jackpotIndexes) &&
                   ndrx::NewItem(*items, kShortWidth, currencyShortWidth) &&
                   ndrx::NewItem(*items, kLongWidth, currencyLongWidth)
               ? 1
               : 0;
}

xmoney CSlotLimits::GetCoinValue(long index) const {
    // The zero for a bad index is also a coin value that GetCalculateCredits refuses, so such a
    // lookup ends in 0 credits.
    if (index < 0 || static_cast<unsigned long>(index) >= coinValues.size()) return xmoney(0);
    return coinValues[static_cast<size_t>(index)];
}

long CSlotLimits::GetJackpotIndex(long index) const {
    // A stored 0 looks the same as a bad index; callers that must tell them apart check against
    // GetNumJackpotIndexes.
    if (index < 0 || static_cast<unsigned long>(index) >= jackpotIndexes.size()) return 0;
    return jackpotIndexes[static_cast<size_t>(index)];
}

// With 5 coin values, 3 stays 3, while 7 and -1 both become 4. Call it once the coin values are
// loaded, since with an empty list every index becomes 0.
void CSlotLimits::SetDefaultCoinValueIndex(long index) {
    const unsigned long count = static_cast<unsigned long>(coinValues.size());
    if (index >= 0 && static_cast<unsigned long>(index) < count) defaultCoinValueIndex = static_cast<unsigned long>(index);
    else defaultCoinValueIndex = count ? count - 1 : 0;
}

unsigned long GetCalculateCredits(const xmoney& amount, const xmoney& coinValue) {
    // Coin value and factor; equal amounts compare equal (0.10 is 0.1).
    static const xmoney kMultipliers[][2] = {
        {xmoney("0.01"), xmoney(100)}, {xmoney("0.02"), xmoney(50)}, {xmoney("0.05"), xmoney(20)},
        {xmoney("0.10"), xmoney(10)},  {xmoney("0.20"), xmoney(5)},  {xmoney("0.25"), xmoney(4)},
        {xmoney("0.50"), xmoney(2)},   {xmoney(1), xmoney(1)},       {xmoney(2), xmoney("0.5")},
        {xmoney(5), xmoney("0.2")},    {xmoney(10), xmoney("0.1")},  {xmoney(100), xmoney("0.01")},
    };
    // Must come before the division below, which needs a coin value above zero.
    if (coinValue <= 0) {
        Logger().Error("GetCalculateCredits: We cant calculate with this coinvalue");
        return 0;
    }
    for (const auto& m : kMultipliers) {
        // Multiplying by the factor replaces the division: 3.10 at 0.25 is 3.10 * 4 = 12.4, so 12
        // coins, and 7 at 2 is 7 * 0.5 = 3.5, so 3.
        if (coinValue == m[0]) return WholeCoins(amount * m[1]);
    }
    // An unlisted coin value such as 0.03 is logged as an error but still gives a usable result,
    // divided in exact units.
    Logger().Error("GetCalculateCredits: We cant calculate with this coinvalue");
    return DividedCoins(amount, coinValue);
}
