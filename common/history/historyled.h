#pragma once
// The last results of a table, newest first: a fixed number of places,
// each a symbol below the number of symbols; a place without a result yet
// holds the last symbol.

#include "common/export.h"

class COMMON_API CHistoryLed {
public:
    CHistoryLed() = default;
    CHistoryLed(const CHistoryLed&) = delete;
    CHistoryLed& operator=(const CHistoryLed&) = delete;
    virtual ~CHistoryLed() { Destroy(); }

    // Non-zero when the places were made.
    virtual int Create(unsigned long length, unsigned long symbols);
    virtual void Destroy();

    unsigned long GetLength() const { return length_; }
    unsigned long GetNumSymbols() const { return symbols_; }
    const unsigned long* GetHistory() const { return history_; }

protected:
    // Shifts every result one place back (the oldest drops off) and puts
    // the symbol first. 0 for a symbol out of range or a list without places.
    int UpdateWinHistory(unsigned long symbol);
    unsigned long* MutableHistory() { return history_; }

private:
    unsigned long length_ = 0;
    unsigned long symbols_ = 0;
    unsigned long* history_ = nullptr;
};
