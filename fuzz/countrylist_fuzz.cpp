// The country cache file from outside: arbitrary bytes read as its entries,
// then looked up by name and code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/update/countrylist.h"
#include "tests/support/threadrecord.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    EnsureThreadRecord();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CCountryList::DumpList();
    CCountryList::ReadEntries(data, static_cast<unsigned long>(size));
    CLList& list = CCountryList::GetCountryList();
    for (short more = list.First(); more; more = list.Next()) {
        const auto* entry = static_cast<const CountryEntry*>(list.Get());
        if (std::strlen(entry->name) > 50 || std::strlen(entry->isoCode) > 2) std::abort();
    }
    char name[51], code[3];
    CCountryList::GetISOCode("Austria", code);
    CCountryList::GetCountryName("at", name);
    CCountryList::DumpList();
    return 0;
}
