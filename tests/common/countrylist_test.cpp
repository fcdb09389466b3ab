/*
 * Exercises the static country list: reading its cache file, looking entries up by name or code,
 * and fetching a newer list through an application server request. The fixture couples a real
 * request object to a scripted loop-back server, so a test sets the server's answer, calls
 * Request, then lets Scan poll ScanResponse until the request is over. Results are read back
 * through the list itself, the cache file and the log. The list, its size limit and the file
 * outlive a single call, so the order of steps within a test matters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/update/countrylist.h"
#include "tests/common/testtable.h"
#include "tests/wirekit/testappserver.h"
#include "wirekit/appserver/appserverrequest.h"

namespace {

using namespace testappserver;

// Keeps the zero bytes inside a literal and drops only the terminating one. Built from a plain
// char pointer, kTwo would stop at its first flag byte, after 11 of its 25 bytes.
template <size_t N>
std::string LiteralBytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

// An entry is the name, 0x01, the code, 0x01, a flag byte and a closing 0x00. The literals are
// split after \x01 because a following A or B would be read as another hex digit of the escape.
const std::string kTwo = LiteralBytes("Austria\x01" "AT\x01\x00\x00" "Bhutan\x01" "BT\x01\x01\x00");
const char kTwoChecksum[] = "1266165965";  // CRC-32/BZIP2 of kTwo

struct Entry {
    std::string name, code;
    bool hidden;
    bool operator==(const Entry& o) const { return name == o.name && code == o.code && hidden == o.hidden; }
};

// Walks the list with its own cursor, hidden entries included, and copies the fields into strings,
// so a result stays valid after the list is loaded again.
std::vector<Entry> Entries() {
    std::vector<Entry> out;
    CLList& list = CCountryList::GetCountryList();
    for (short more = list.First(); more; more = list.Next()) {
        const auto* e = static_cast<const CountryEntry*>(list.Get());
        out.push_back({e->name, e->isoCode, e->hidden});
    }
    return out;
}

class CountryListTest : public CommonTest {
protected:
    void SetUp() override {
        CommonTest::SetUp();
        // Made once the test's clock is installed: a request takes its ticks
        // when it is made.
        request.reset(new AppServerRequest);
        server.reset(new LoopBackServer);
        AppServerConnectInfo info;
        ASSERT_TRUE(info.Init("127.0.0.1", 1));
        ASSERT_TRUE(request->Init(info));
        ASSERT_TRUE(server->Init(kResponseTemplate, "POST", "\r\n\r\n", false));
        ASSERT_TRUE(request->RegisterLoopBack(server.get()));
        ASSERT_TRUE(server->RegisterLoopBack(request.get()));
    }
    void TearDown() override {
        // The list and its size limit are static, so both are put back here; otherwise one test's
        // entries or lowered limit would carry over into the next.
        CCountryList::DumpList();
        request.reset();
        server.reset();
        CCountryList::SetMaxListSize(16ul * 1024 * 1024);
        CommonTest::TearDown();
    }
    // Polls as the sign-up form does, once a frame.
    int Scan(int polls = 100) {
        for (int i = 0; i < polls && CCountryList::IsRequesting(); ++i) {
            CCountryList::ScanResponse(*request);
            clock.Advance(10);
        }
        return CCountryList::IsRequesting();
    }
    // The server answers with this raw part (none when empty).
    void AnswerWith(const std::string& raw) {
        // The script captures raw by value because it runs later, during the polling, when the
        // caller's string may be gone. The reply's root is taken from the request it answers.
        server->script = [raw](const std::string& xml) {
            return std::vector<Reply>{{Answer(RootOf(xml), "<Result>0</Result>"), raw}};
        };
    }

    std::unique_ptr<AppServerRequest> request;
    std::unique_ptr<LoopBackServer> server;
};

TEST_F(CountryListTest, CacheFileEntries) {
    // An entry counts once its flag byte has been read: a missing closing byte is tolerated, while
    // a tail cut earlier is dropped and the load still returns 1. Names are cut to 50 characters
    // and codes to 2.
    const struct {
        const char* what;
        std::string bytes;
        std::vector<Entry> entries;
    } cases[] = {
        {"two entries", kTwo, {{"Austria", "AT", false}, {"Bhutan", "BT", true}}},
        {"any flag byte but 0 hides", LiteralBytes("X\x01XX\x01\x7f\x00"), {{"X", "XX", true}}},
        {"trailing bytes without separator", kTwo + "Chad", {{"Austria", "AT", false}, {"Bhutan", "BT", true}}},
        {"cut before the second separator", kTwo + "Chad\x01" "TD", {{"Austria", "AT", false}, {"Bhutan", "BT", true}}},
        {"cut before the flag", kTwo + "Chad\x01" "TD\x01", {{"Austria", "AT", false}, {"Bhutan", "BT", true}}},
        {"end byte missing", LiteralBytes("Chad\x01TD\x01\x00"), {{"Chad", "TD", false}}},
        {"long name and code cut", std::string(60, 'n') + "\x01" "ABC\x01" + std::string(2, '\0'),
         {{std::string(50, 'n'), "AB", false}}},
        {"empty fields", LiteralBytes("\x01\x01\x00\x00"), {{"", "", false}}},
    };
    // Each load must replace the entries of the case before, since nothing clears the list between
    // rounds.
    for (const auto& c : cases) {
        testenv::WriteFile("countries.lst", c.bytes);
        EXPECT_EQ(CCountryList::LoadFromFile(), 1) << c.what;
        EXPECT_EQ(Entries(), c.entries) << c.what;
        EXPECT_EQ(CCountryList::NumberOfCountries(), c.entries.size()) << c.what;
    }

    // A failed load leaves the list empty.
    testenv::WriteFile("countries.lst", "");
    EXPECT_EQ(CCountryList::LoadFromFile(), 0);
    EXPECT_TRUE(Logged("CCountryList::LoadFromFile: File size is zero."));
    std::remove("countries.lst");
    EXPECT_EQ(CCountryList::LoadFromFile(), 0);
    EXPECT_TRUE(Logged("CCountryList::LoadFromFile: Failed to open chache file for reading."));
    // The last case left one entry, so a count of 0 shows that failing to load cleared it.
    EXPECT_EQ(CCountryList::NumberOfCountries(), 0u);
}

TEST_F(CountryListTest, LookupsIgnoreCaseAndTakeTheFirstMatch) {
    // The third entry differs from the first only in case and code: looking up the name must give
    // AT, while XX still reaches the later entry.
    testenv::WriteFile("countries.lst", kTwo + LiteralBytes("austria\x01" "XX\x01\x00\x00"));
    ASSERT_EQ(CCountryList::LoadFromFile(), 1);
    char code[3] = "??";
    char name[51] = "??";
    EXPECT_EQ(CCountryList::GetISOCode("AUSTRIA", code), 1);
    EXPECT_STREQ(code, "AT");
    EXPECT_EQ(CCountryList::GetISOCode("bhutan", code), 1);  // hidden entries are found
    EXPECT_STREQ(code, "BT");
    EXPECT_EQ(CCountryList::GetCountryName("at", name), 1);
    EXPECT_STREQ(name, "Austria");
    EXPECT_EQ(CCountryList::GetCountryName("XX", name), 1);
    EXPECT_STREQ(name, "austria");

    // A failed lookup empties the caller's buffer, which still held BT from the lookup before.
    EXPECT_EQ(CCountryList::GetISOCode("Atlantis", code), 0);
    EXPECT_STREQ(code, "");
    EXPECT_EQ(CCountryList::GetCountryName("ZZ", name), 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(CCountryList::GetISOCode("", code), 0);
    EXPECT_TRUE(Logged("CCountryList::GetISOCode: No name."));
    EXPECT_EQ(CCountryList::GetCountryName(nullptr, name), 0);
    EXPECT_TRUE(Logged("CCountryList::GetCountryName: No ISO code."));
}

TEST_F(CountryListTest, StaysRequestingUntilAnAnswerComes) {
    // With no replies scripted, 20 polls pass 200 ticks; the request must stay open and not be
    // sent a second time.
    server->script = [](const std::string&) { return std::vector<Reply>{}; };
    ASSERT_EQ(CCountryList::Request(*request, "countrydb"), 1);
    EXPECT_EQ(Scan(20), 1);
    EXPECT_EQ(server->requests.size(), 1u);
}

TEST_F(CountryListTest, ANewListReplacesTheCacheAndIsLoaded) {
    // Without a cache the checksum is all ones.
    EXPECT_EQ(CCountryList::LoadFromFile(), 0);
    AnswerWith(Compressed(kTwo));
    ASSERT_EQ(CCountryList::Request(*request, "countrydb"), 1);
    EXPECT_EQ(CCountryList::IsRequesting(), 1);
    EXPECT_EQ(Scan(), 0);
    ASSERT_EQ(server->requests.size(), 1u);
    EXPECT_EQ(RootOf(server->requests[0]), "APPMODUser.GetCountries");
    EXPECT_NE(server->requests[0].find("<DBConnection>countrydb</DBConnection>"), std::string::npos);
    EXPECT_NE(server->requests[0].find("<CountriesChecksum>4294967295</CountriesChecksum>"), std::string::npos)
        << server->requests[0];
    // The file receives the uncompressed bytes, and the list is filled from the answer without the
    // test calling LoadFromFile again.
    EXPECT_EQ(testenv::ReadFile("countries.lst"), kTwo);
    EXPECT_EQ(Entries(), (std::vector<Entry>{{"Austria", "AT", false}, {"Bhutan", "BT", true}}));

    // The next request names the cache's checksum; an answer without a list
    // leaves cache and list as they are.
    AnswerWith("");
    ASSERT_EQ(CCountryList::Request(*request, "countrydb"), 1);
    EXPECT_EQ(Scan(), 0);
    EXPECT_NE(server->requests.back().find(std::string("<CountriesChecksum>") + kTwoChecksum), std::string::npos);
    EXPECT_EQ(testenv::ReadFile("countries.lst"), kTwo);
    EXPECT_EQ(CCountryList::NumberOfCountries(), 2u);
}

TEST_F(CountryListTest, ABadListLeavesCacheAndListAsTheyWere) {
    testenv::WriteFile("countries.lst", kTwo);
    ASSERT_EQ(CCountryList::LoadFromFile(), 1);
    const std::string bigger = kTwo + LiteralBytes("Chad\x01TD\x01\x00\x00");
    // The limit is set to the 25 bytes of kTwo; the added entry takes 10 more, so the answer
    // unpacks to 35 and is refused.
    CCountryList::SetMaxListSize(kTwo.size());
    const struct {
        std::string raw;
        const char* message;
    } cases[] = {
        {Compressed(bigger), "CCountryList::ScanResponse: Uncompressed size 35 exceeds the limit of 25 bytes."},
        {std::string(4, '\0'), "CCountryList::ScanResponse: Failed to get uncompressed buffer size."},
    };
    for (const auto& c : cases) {
        AnswerWith(c.raw);
        ASSERT_EQ(CCountryList::Request(*request, "countrydb"), 1);
        // A refused list also ends the request, which lets the next case start its own.
        EXPECT_EQ(Scan(), 0);
        EXPECT_TRUE(Logged(c.message)) << c.message;
        EXPECT_EQ(testenv::ReadFile("countries.lst"), kTwo);
        EXPECT_EQ(CCountryList::NumberOfCountries(), 2u);
    }
}

} // namespace
