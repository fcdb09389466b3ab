#pragma once
// The countries a player may name when signing up, with their ISO codes:
// one process-wide list kept in the cache file "countries.lst" and refreshed
// from an application server with "APPMODUser.GetCountries". The server
// sends the list (compressed) only when the checksum of the cache differs.
//
// "countries.lst" is a sequence of entries without header or terminator:
// name, 0x01, ISO code, 0x01, hidden flag (0: offered), one end byte.
#include <string>

#include "basekit/foundation/containers/llist.h"
#include "common/export.h"

class AppServerRequest;

// One country, read directly by the callers of GetCountryList.
struct COMMON_API CountryEntry {
    char name[51];
    char isoCode[3];
    bool hidden;  // not offered for selection; lookups still find it
};

class COMMON_API CCountryList {
public:
    static constexpr const char* kCacheFile = "countries.lst";

    virtual ~CCountryList();

    // Empties the list and reads the cache file; 1 on success.
    static int LoadFromFile();
    // Reads entries from the bytes of a cache file into the list (after what
    // it holds). An entry cut short at the end is dropped.
    static void ReadEntries(const unsigned char* data, unsigned long size);
    // Queues the request with the cache's checksum; 1 when it was queued.
    static int Request(AppServerRequest& request, const std::string& dbConnection);
    // Polls the outstanding request; call it while IsRequesting() is 1. A new
    // list replaces the cache file and is loaded.
    static void ScanResponse(AppServerRequest& request);
    static int IsRequesting() { return m_bRequesting; }
    static CLList& GetCountryList() { return m_listCountries; }
    static unsigned long NumberOfCountries();
    // The first entry whose ISO code (name) equals the argument without
    // regard to case: its name (51 bytes) or ISO code (3 bytes). 1 when found.
    static int GetCountryName(const char* isoCode, char* name);
    static int GetISOCode(const char* name, char* isoCode);
    static void DumpList();

    // The largest list an answer may expand to.
    static void SetMaxListSize(unsigned long bytes) { m_maxListSize = bytes; }

protected:
    CCountryList() = default;
    CCountryList(const CCountryList&) {}
    CCountryList& operator=(const CCountryList&) { return *this; }

private:
    static CLList m_listCountries;
    static int m_bRequesting;
    static unsigned long m_maxListSize;
    static CCountryList m_instance;
};
