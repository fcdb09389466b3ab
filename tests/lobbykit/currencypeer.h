#pragma once
// Puts the process-wide currency style back to "not loaded", so that each
// test reads its own file.
#include <new>

#include "lobbykit/format/currencyformatxrs.h"

namespace common {

class CurrencyFormatXrsTestPeer {
public:
    static void Reset() {
        CurrencyFormatXrs& format = CurrencyFormatXrs::Instance();
        format.~CurrencyFormatXrs();
        new (&format) CurrencyFormatXrs;
    }
};

} // namespace common
