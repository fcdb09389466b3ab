/*
 * Keeps a fixed-length list of results, newest first, which Create fills with the highest symbol
 * as the marker for an empty place.
 */
#include "common/history/historyled.h"

#include <new>

int CHistoryLed::Create(unsigned long length, unsigned long symbols) {
    // Only the list goes: a derived board keeps what it built around it.
    CHistoryLed::Destroy();
    length_ = length;
    symbols_ = symbols;
    history_ = new (std::nothrow) unsigned long[length > 0 ? length : 1];
    if (!history_) return 0;
    for (unsigned long i = 0; i < length; ++i) history_[i] = symbols - 1;
    return 1;
}

void CHistoryLed::Destroy() {
    delete[] history_;
    history_ = nullptr;
    length_ = 0;
    symbols_ = 0;
}

int CHistoryLed::UpdateWinHistory(unsigned long symbol) {
    if (symbol >= symbols_ || !history_ || length_ == 0) return 0;
    // Runs from the back so that no entry is overwritten before it has moved: 3, 1, 4 with 2 added
    // becomes 2, 3, 1.
    for (unsigned long i = length_ - 1; i > 0; --i) history_[i] = history_[i - 1];
    history_[0] = symbol;
    return 1;
}
