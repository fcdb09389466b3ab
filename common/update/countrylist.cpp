/*
 * Keeps a list of countries in memory, backed by a cache file, and translates between country
 * names and ISO codes. Request sends the checksum of the cache file to the server; ScanResponse is
 * then called until the answer is there, expands a newer list, replaces the cache file and loads
 * it again through LoadFromFile. The lookups search whatever was loaded last and find nothing
 * before the first load. List, request flag and size limit are static, so all callers share them
 * and one request is tracked at a time.
 */
#include "common/update/countrylist.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "basekit/foundation/files/fileutil.h"
#include "basekit/foundation/formats/xstring.h"
#include "basekit/foundation/logging/log.h"
#include "common/update/listcache.h"
#include "platform/file.h"
#include "wirekit/appserver/appserverrequest.h"
#include "xml/paramio.h"

namespace {

ZR_MODULE_LOG(Logger, "common.countrylist")

const char kService[] = "APPMODUser.GetCountries";
constexpr unsigned char kSeparator = 0x01;

void CopyCut(char* to, const unsigned char* from, size_t length, size_t max) {
    const size_t n = std::min(length, max);
    std::memcpy(to, from, n);
    to[n] = '\0';
}

// The first entry that match accepts; null when none does.
template <class Match>
const CountryEntry* FindEntry(CLList& list, Match match) {
    // The position of the walk is held in the list itself, so match must not walk the same list.
    // With duplicates the first entry wins.
    for (short more = list.First(); more; more = list.Next()) {
        const auto* entry = static_cast<const CountryEntry*>(list.Get());
        if (match(*entry)) return entry;
    }
    return nullptr;
}

} // namespace

// Defined in this order: the instance goes first at exit and frees the list.
CLList CCountryList::m_listCountries;
int CCountryList::m_bRequesting = 0;
unsigned long CCountryList::m_maxListSize = listcache::kDefaultMaxExpandedSize;
CCountryList CCountryList::m_instance;

// The list is static, so the end of any object of this class empties it for everyone.
CCountryList::~CCountryList() { DumpList(); }

void CCountryList::DumpList() {
    for (short more = m_listCountries.First(); more; more = m_listCountries.Next()) {
        // The entries are deleted before KillAll, which drops the nodes that lead to them.
        delete static_cast<CountryEntry*>(m_listCountries.Get());
    }
    m_listCountries.KillAll();
}

unsigned long CCountryList::NumberOfCountries() { return static_cast<unsigned long>(m_listCountries.GetNumNodes()); }

int CCountryList::LoadFromFile() {
    // The old list goes first, so every failure below leaves the list empty rather than outdated.
    DumpList();
    platform::File file = platform::File::Open(kCacheFile, platform::File::kRead);
    if (!file.IsOpen()) return Logger().Error("CCountryList::LoadFromFile: Failed to open chache file for reading.");
    uint64_t size = 0;
    if (!file.Size(size)) return Logger().Error("CCountryList::LoadFromFile: Failed to get file size.");
    if (size == 0) return Logger().Error("CCountryList::LoadFromFile: File size is zero.");
    // A file above the limit gets no buffer and ends in the same message as a failed allocation.
    std::unique_ptr<unsigned char[]> buffer(size <= m_maxListSize ? new (std::nothrow) unsigned char[size] : nullptr);
    if (!buffer) return Logger().Error("CCountryList::LoadFromFile: Out of memory.");
    size_t got = 0;
    if (!file.ReadAll(buffer.get(), size, got) || got != size) {
        return Logger().Error("CCountryList::LoadFromFile: Failed to read from cache.");
    }
    ReadEntries(buffer.get(), static_cast<unsigned long>(size));
    return 1;
}

void CCountryList::ReadEntries(const unsigned char* data, unsigned long size) {
    const unsigned char* end = data + size;
    const unsigned char* at = data;
    // A record is name, separator, code, separator, one flag byte and one more byte that is
    // skipped. With Malta and MT the separators are at 5 and 8, the flag at 9, and the next record
    // starts at 11.
    while (at < end) {
        const auto* first = static_cast<const unsigned char*>(std::memchr(at, kSeparator, end - at));
        if (!first) break;
        const auto* second = static_cast<const unsigned char*>(std::memchr(first + 1, kSeparator, end - first - 1));
        if (!second || second + 1 >= end) break;  // cut short: no code or no flag
        CountryEntry* entry = new (std::nothrow) CountryEntry;
        // An entry that can't be allocated or inserted is left out and reading goes on, so the
        // list may be shorter than the file.
        if (entry) {
            CopyCut(entry->name, at, first - at, sizeof entry->name - 1);
            CopyCut(entry->isoCode, first + 1, second - first - 1, sizeof entry->isoCode - 1);
            entry->hidden = second[1] != 0;
            if (!m_listCountries.InsertLast(entry)) delete entry;
        }
        // The last record may end right after its flag; the position then stops at the end of the
        // data.
        at = second + 3 <= end ? second + 3 : end;
    }
}

int CCountryList::Request(AppServerRequest& request, const std::string& dbConnection) {
    unsigned long checksum = 0;
    // The checksum tells the server which list is cached here, and it answers without raw data
    // when that one is current.
    xCalcFileCrc(kCacheFile, checksum);  // all ones without a cache
    zr::xml::ParamIO document(":");
    if (!document.write("APPMODUser.GetCountries:DBConnection", dbConnection)) {
        return Logger().Error("CCountryList::Request: Failed to write DB connection name.");
    }
    if (!document.write("APPMODUser.GetCountries:CountriesChecksum", checksum)) {
        return Logger().Error("CCountryList::Request: Failed to write countries checksum.");
    }
    if (!request.Ask(document, nullptr, false)) return Logger().Error("CCountryList::Request: Ask failed.");
    // Set only once the question is on its way; without it ScanResponse does nothing.
    m_bRequesting = 1;
    return 1;
}

void CCountryList::ScanResponse(AppServerRequest& request) {
    if (!m_bRequesting) return;
    AppServerCommData answer;
    const AppServerRequest::E_ASK_RESULT result = request.AskTicker(kService, &answer, false);
    if (result == AppServerRequest::ASK_RESULT_WORKING) return;
    // The request is over from here on, whatever the result: after a failure a new Request is
    // needed. The failures up to the cache replacement leave the loaded list as it was.
    m_bRequesting = 0;
    if (result != AppServerRequest::ASK_RESULT_DONE) {
        Logger().Error("CCountryList::ScanResponse: AskTicker failed.");
        return;
    }
    if (!answer.HasXML()) {
        Logger().Error("CCountryList::ScanResponse: No XML in answer.");
        return;
    }
    if (!answer.HasRaw()) return;  // the cache is current
    unsigned char* raw = nullptr;
    unsigned long rawSize = 0;
    answer.GetRaw(raw, rawSize);
    std::unique_ptr<unsigned char[]> list;
    unsigned long size = 0;
    // The limit is the one LoadFromFile applies, so a list accepted here is not too large to be
    // loaded from the cache.
    switch (listcache::Expand(raw, rawSize, m_maxListSize, list, size)) {
    case listcache::ExpandResult::kOk: break;
    case listcache::ExpandResult::kEmpty:
        Logger().Error("CCountryList::ScanResponse: Failed to get uncompressed buffer size.");
        return;
    case listcache::ExpandResult::kTooLarge:
        Logger().Error("CCountryList::ScanResponse: Uncompressed size %lu exceeds the limit of %lu bytes.", size,
                       m_maxListSize);
        return;
    case listcache::ExpandResult::kOutOfMemory:
        Logger().Error("CCountryList::ScanResponse: Out of memory (uncompressed buffer).");
        return;
    case listcache::ExpandResult::kFailed:
        Logger().Error("CCountryList::ScanResponse: Error decompressing data.");
        return;
    }
    switch (listcache::Replace(kCacheFile, list.get(), size)) {
    // The entries are read back from the file, not from the expanded buffer, so memory and cache
    // hold the same list.
    case listcache::ReplaceResult::kOk: LoadFromFile(); break;
    case listcache::ReplaceResult::kOpenFailed: Logger().Error("CCountryList::ScanResponse: Failed to open cache file."); break;
    case listcache::ReplaceResult::kWriteFailed:
        Logger().Error("CCountryList::ScanResponse: Failed to write to cache file.");
        break;
    }
}

int CCountryList::GetCountryName(const char* isoCode, char* name) {
    if (name) *name = '\0';
    if (!isoCode || !*isoCode) return Logger().Error("CCountryList::GetCountryName: No ISO code.");
    if (!name) return 0;
    // Hidden countries are found too, as the flag isn't looked at.
    const CountryEntry* entry =
        FindEntry(m_listCountries, [&](const CountryEntry& e) { return xStricmp(e.isoCode, isoCode) == 0; });
    if (!entry) return 0;
    // No length is passed, so the caller's buffer must be as large as the name field of
    // CountryEntry; CopyCut has ended the text within that size.
    std::strcpy(name, entry->name);
    return 1;
}

int CCountryList::GetISOCode(const char* name, char* isoCode) {
    if (isoCode) *isoCode = '\0';
    if (!name || !*name) return Logger().Error("CCountryList::GetISOCode: No name.");
    if (!isoCode) return 0;
    // Names were cut to their field when loaded, so a longer name passed in full matches nothing.
    const CountryEntry* entry =
        FindEntry(m_listCountries, [&](const CountryEntry& e) { return xStricmp(e.name, name) == 0; });
    if (!entry) return 0;
    std::strcpy(isoCode, entry->isoCode);
    return 1;
}
