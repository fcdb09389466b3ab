#pragma once
// common::CurrencyIsoXrs: the ISO code of the brand's currency, the first
// value of CURRENCY_ISO in the chunk "CurrencyIso" of
// "xrs/config_currency_iso.xrs":
//
//   { = CurrencyIso
//    CURRENCY_ISO = EUR
//   }
//
// Read on first use; a failed read is logged on "common.currencyisoxrs"
// and tried again by the next call. Main thread only.
#include <string>

#include "lobbykit/export.h"

namespace common {

class LOBBYKIT_API CurrencyIsoXrs {
public:
    // The shared instance, made on first use, destroyed at exit.
    static CurrencyIsoXrs& Instance();

    CurrencyIsoXrs() = default;
    virtual ~CurrencyIsoXrs();

    // Reads the file unless it has been read; whether the code is loaded.
    bool Load();
    // The code; empty when the file cannot be read.
    std::string GetCurrencyIso();

private:
    bool m_loaded = false;
    std::string m_currencyIso;
};

} // namespace common
