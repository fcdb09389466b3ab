#pragma once
// The limits of a slot machine: its selectable coin values and the jackpot
// numbers it feeds or pays. The server side reads them from the machine's
// limits file (a resource file whose chunk "Data" holds them) and sends them
// in its table information; the client side receives them from there.
//
// Limits file items: "NUM_COIN_VALUES" (unsigned), "NUM_JACKPOT_INDEXES"
// (unsigned; default the number of coin values), "COIN_VALUES" (amounts),
// "JACKPOT_INDEXES" (numbers), "CurrencyShortBitmapWidth" and
// "CurrencyLongBitmapWidth" (optional). The sent list carries
// "NUM_COIN_VALUES", "COIN_VALUES", "COIN_VALUE_INDEX" (the default coin
// value index), "NUM_JACKPOT_INDEXES", "JACKPOT_INDEXES" and the two widths,
// in this order. Counts above CNDRX::kMaxArrayItems are refused.
#include <string>
#include <vector>

#include "basekit/foundation/formats/ndrx.h"
#include "basekit/foundation/formats/xmoney.h"
#include "common/export.h"

class COMMON_API CSlotLimits {
public:
    // The path of the limits file (the client side may give any).
    explicit CSlotLimits(const char* fileName);
    // Copies have arrays of their own.
    CSlotLimits(const CSlotLimits&) = default;
    CSlotLimits& operator=(const CSlotLimits&) = default;
    virtual ~CSlotLimits() = default;

    // Loads the limits file; 0 when it cannot be loaded or lacks a required item.
    int Read();
    // Appends the list of items; 0 for null or when an item cannot be added.
    virtual int Send(CNDRX* items);
    // Reads the list of items from the first item of the current chunk on;
    // 0 for null or when a required item is missing.
    virtual int Recieve(CNDRX* items);

    // 0 for an index outside the coin values.
    xmoney GetCoinValue(long index) const;
    unsigned long GetNumJackpotIndexes() const { return static_cast<unsigned long>(jackpotIndexes.size()); }
    // 0 for an index outside the jackpot indexes.
    long GetJackpotIndex(long index) const;
    // An index at or above the number of coin values (or negative) becomes
    // the last one; 0 without coin values.
    void SetDefaultCoinValueIndex(long index);
    unsigned long GetDefaultCoinValueIndex() const { return defaultCoinValueIndex; }
    long GetCurrencyBitmapWidth(bool longSymbol) const { return longSymbol ? currencyLongWidth : currencyShortWidth; }

protected:
    // Reads the file's items from the cursor on; 0 for null or when a
    // required item is missing.
    virtual int ReadLimits(CNDRX* items);

private:
    // Reads both counts and makes the arrays (of zeros) that size.
    bool ReadCounts(CNDRX& items);
    // The two widths; a missing one keeps its value and warns.
    void ReadBitmapWidths(CNDRX& items);

    std::string fileName;
    std::vector<xmoney> coinValues;
    std::vector<long> jackpotIndexes;
    unsigned long defaultCoinValueIndex = 0;
    long currencyShortWidth = 1;
    long currencyLongWidth = 1;
};

// The whole coins an amount buys at a coin value. The usual coin values
// (0.01, 0.02, 0.05, 0.10, 0.20, 0.25, 0.50, 1, 2, 5, 10, 100) multiply
// exactly; another divides through floating point and logs an error. The
// fraction is cut; 0 for a coin value of 0 or below, or a negative amount.
COMMON_API unsigned long GetCalculateCredits(const xmoney& amount, const xmoney& coinValue);
