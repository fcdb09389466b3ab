/*
 * Checks how configuration text is read: typed values and defaults, arrays, the search position in
 * a chunk, the monitor interval, change detection and the two-layer setup. Tests write small files
 * under relative paths, load them, and read through the main chunk; the Load helper's text ends up
 * in t.cfg. Lookups can move a position kept inside the chunk, so the order of calls is part of
 * what is checked. serverglobals.cfg is read separately, and its symbols then serve files loaded
 * later.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "basekit/foundation/threads/tick.h"
#include "tests/wirekit/configtest.h"
#include "wirekit/config/globalsymbols.h"

namespace {

using configtest::Load;
using configtest::StoreError;
using zr2::config::CConfigFile;
using zr2::config::CConfigLayers;
using zr2::config::IArray;
using zr2::config::IChunk;

class ConfigAccessTest : public FoundationTest {};

TEST_F(ConfigAccessTest, ConvertsTextValues) {
    // A key holds a comma-separated list and the index picks one value, so good and bad spellings
    // of a type share a line.
    auto file = Load(
        "b = Yes, TRUE, 1, no, False, 0, off\n"
        "l = -5, 12ab, 2147483647, -2147483648, 2147483648, -2147483649, abc\n"
        "u = 7x, 4294967295, -1, 4294967296, 99999999999999999999, x\n"
        "d = 2.5, -1e3, x\n"
        "m = 12.34, -0.5, abc\n"
        "s = \"a\\tb\", path\\n, \"x\\\"y\", a\\\\b, plain, \"\"\n");
    IChunk& c = *file->GetMainChunk();
    const bool bools[] = {true, true, true, false, false, false};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(c.GetBool("b", i), bools[i]) << i;
    // Index 6 is "off", which is not among the accepted words and is an error, not false.
    EXPECT_TRUE(StoreError([&] { c.GetBool("b", 6); }));

    EXPECT_EQ(c.GetLong("l", 0), -5);
    // Reading stops at the first character that is not part of the number, so "12ab" gives 12.
    // Without any leading digits, as in "abc", or one past the 32-bit range, as in 2147483648, it
    // is an error.
    EXPECT_EQ(c.GetLong("l", 1), 12);
    EXPECT_EQ(c.GetLong("l", 2), INT32_MAX);
    EXPECT_EQ(c.GetLong("l", 3), INT32_MIN);
    for (uint32_t i : {4u, 5u, 6u}) EXPECT_TRUE(StoreError([&] { c.GetLong("l", i); })) << i;

    EXPECT_EQ(c.GetULong("u", 0), 7u);
    EXPECT_EQ(c.GetULong("u", 1), UINT32_MAX);
    EXPECT_EQ(c.GetULong("u", 2), UINT32_MAX);  // as the 32-bit build read it
    for (uint32_t i : {3u, 4u, 5u}) EXPECT_TRUE(StoreError([&] { c.GetULong("u", i); })) << i;

    EXPECT_EQ(c.GetDouble("d", 0), 2.5);
    EXPECT_EQ(c.GetDouble("d", 1), -1000.0);
    EXPECT_TRUE(StoreError([&] { c.GetDouble("d", 2); }));

    xmoney m;
    c.GetMoney(m, "m", 0);
    EXPECT_TRUE(m == xmoney("12.34"));
    c.GetMoney(m, "m", 1);
    EXPECT_TRUE(m == xmoney("-0.5"));
    EXPECT_TRUE(StoreError([&] { c.GetMoney(m, "m", 2); }));

    // The doubled backslashes above are C++ escapes; the file itself holds a backslash and a
    // letter, which the reader turns into a tab or newline. This works without quotes too, as
    // path\n shows.
    const char* strings[] = {"a\tb", "path\n", "x\"y", "a\\b", "plain", ""};
    std::string s;
    for (uint32_t i = 0; i < 6; ++i) {
        c.GetString(s, "s", i);
        EXPECT_EQ(s, strings[i]) << i;
    }
    char* copy = c.GetStringCopy("s", 0);
    EXPECT_STREQ(copy, "a\tb");
    // The copy belongs to the caller and has to be released with delete[].
    delete[] copy;
}

TEST_F(ConfigAccessTest, DefaultsStandOnlyForMissingItems) {
    auto file = Load("x = abc, {1}\n");
    IChunk& c = *file->GetMainChunk();
    EXPECT_EQ(c.GetLong("missing", 0, 7), 7);
    // The index plays no part when the name itself is missing: index 3 gives the default just as
    // index 0 does.
    EXPECT_EQ(c.GetULong("missing", 3, 8u), 8u);
    EXPECT_EQ(c.GetBool("missing", 0, true), true);
    EXPECT_EQ(c.GetDouble("missing", 0, 1.5), 1.5);
    std::string s;
    c.GetString(s, "missing", 0, "dflt");
    EXPECT_EQ(s, "dflt");
    xmoney m;
    c.GetMoney(m, "missing", 0, xmoney(3));
    EXPECT_TRUE(m == xmoney(3));
    // Present but malformed, of the wrong kind or without that index.
    EXPECT_TRUE(StoreError([&] { c.GetLong("x", 0, 7); }));
    EXPECT_TRUE(StoreError([&] { c.GetString(s, "x", 1, "d"); }));
    EXPECT_TRUE(StoreError([&] { c.GetString(s, "x", 2, "d"); }));
    EXPECT_TRUE(StoreError([&] { c.GetArray("x", 0); }));
    // Without a default a missing item is an error.
    EXPECT_TRUE(StoreError([&] { c.GetLong("missing", 0); }));
    EXPECT_TRUE(StoreError([&] { c.GetString(s, "missing", 0); }));
    EXPECT_TRUE(StoreError([&] { c.GetArray("missing", 0); }));
    EXPECT_TRUE(StoreError([&] { c.GetChunk("missing"); }));
    // The Has calls answer false where the getters raise an error. An item does not count as a
    // chunk, and names match regardless of case.
    EXPECT_FALSE(c.HasItem("missing"));
    EXPECT_FALSE(c.HasChunk("x"));
    EXPECT_TRUE(c.HasItem("X"));
}

TEST_F(ConfigAccessTest, ReadsArrays) {
    auto file = Load("a = 1, { \"q\", -4, 4294967295, yes, 2.5, 1.25, {x, y} }\n");
    // Index 0 of "a" is the plain 1; the array is the second value.
    IArray& a = *file->GetMainChunk()->GetArray("a", 1);
    EXPECT_EQ(a.GetCount(), 7u);
    std::string s;
    a.GetString(s, 0);
    EXPECT_EQ(s, "\"q\"");  // as written
    EXPECT_EQ(a.GetLong(1), -4);
    EXPECT_EQ(a.GetULong(2), UINT32_MAX);
    EXPECT_TRUE(a.GetBool(3));
    EXPECT_EQ(a.GetDouble(4), 2.5);
    xmoney m;
    a.GetMoney(m, 5);
    EXPECT_TRUE(m == xmoney("1.25"));
    IArray& inner = *a.GetArray(6);
    inner.GetString(s, 1);
    EXPECT_EQ(s, "y");
    // Element 6 is the nested array, so it has no text; 7 is one past the end of the seven;
    // element 0 is text, not an array.
    EXPECT_TRUE(StoreError([&] { a.GetString(s, 6); }));
    EXPECT_TRUE(StoreError([&] { a.GetString(s, 7); }));
    EXPECT_TRUE(StoreError([&] { a.GetArray(0); }));
}

TEST_F(ConfigAccessTest, LookupsFollowTheSearchPosition) {
    auto file = Load("q = 1\nother = 0\nq = 2\n{ = A\n}\nz = 0\n{ = B\n}\n{ = C\n}\n");
    IChunk& c = *file->GetMainChunk();
    EXPECT_EQ(c.GetLong("q", 0), 1);
    EXPECT_EQ(c.GetLong("q", 0), 1);
    // From here on a lookup starts after the previous hit. The call also rewinds, so "q" gives 1,
    // then 2, and then no third one is left.
    c.SetSearchFromStart(false);
    EXPECT_EQ(c.GetLong("q", 0), 1);
    EXPECT_EQ(c.GetLong("Q", 0), 2);
    EXPECT_EQ(c.GetLong("q", 0, 9), 9);  // none after the last one
    EXPECT_EQ(c.GetLong("z", 0), 0);     // the failed lookup put the position back
    // Rewinds again although the mode is already false; otherwise "q" would not be found after
    // "z".
    c.SetSearchFromStart(false);
    EXPECT_EQ(c.GetLong("q", 0), 1);
    c.SetSearchFromStart(true);

    // Child chunks one after another, and after a named one.
    std::string name, names;
    while (c.HasNextChunk()) {
        c.GetNextChunk()->GetName(name);
        names += name;
    }
    EXPECT_EQ(names, "ABC");
    EXPECT_TRUE(StoreError([&] { c.GetNextChunk(); }));
    // More than a question: a hit also moves the position for GetNextChunk to B, so the next child
    // is C.
    EXPECT_TRUE(c.HasChunk("b"));
    c.GetNextChunk()->GetName(name);
    EXPECT_EQ(name, "C");
}

TEST_F(ConfigAccessTest, GetChunkWalksItsChildrenFromTheFirst) {
    auto file = Load("{ = queues\n{ = 1\n}\nx = 1\n{ = 2\n}\n}\n");
    IChunk& c = *file->GetMainChunk();
    for (int round = 0; round < 2; ++round) {
        // Fetching the chunk again sets its child position back to the start. Without that, the
        // second round would find no children and collect an empty string. The item x between the
        // two children is passed over.
        IChunk* queues = c.GetChunk("queues");
        std::string name, names;
        while (queues->HasNextChunk()) {
            queues->GetNextChunk()->GetName(name);
            names += name;
        }
        EXPECT_EQ(names, "12") << round;
    }
}

TEST_F(ConfigAccessTest, MonitorIntervalComesFromServerGlobals) {
    CConfigFile file;
    EXPECT_EQ(file.GetMonitorInterval(), 60u);
    // A first check is due at once.
    EXPECT_EQ(file.GetLastCheck().GetValue(), Tick(true).GetValue() - 60000u);
    // A missing serverglobals.cfg is an error, whereas an empty one, the first case below, leaves
    // the interval at 60.
    EXPECT_TRUE(StoreError([&] { file.ReadMonitorInterval(); }));

    struct Case {
        const char* text;
        uint32_t interval;  // 0: the store error
    } cases[] = {{"", 60}, {"other = 1\n", 60}, {"MonitorInterval = 30\n", 30}, {"monitorinterval = abc\n", 0}};
    for (const Case& c : cases) {
        testenv::WriteFile("serverglobals.cfg", c.text);
        // A new object per case, so that an interval read earlier cannot hide a wrong result. A
        // malformed value fails instead of falling back to 60.
        CConfigFile f;
        if (c.interval) {
            f.ReadMonitorInterval();
            EXPECT_EQ(f.GetMonitorInterval(), c.interval) << c.text;
        } else {
            EXPECT_TRUE(StoreError([&] { f.ReadMonitorInterval(); })) << c.text;
        }
    }

    // Its symbol definitions serve the files read afterwards, and reading
    // it again drops them silently.
    testenv::EnableLogging();
    testenv::WriteFile("serverglobals.cfg", "%HostA1 = example.org\n");
    CConfigFile first, second;
    first.ReadMonitorInterval();
    second.ReadMonitorInterval();
    // Both objects read the same definition, so a repeat would be logged here. Logging has to be
    // on before the reads, or this check would pass whatever happened.
    EXPECT_EQ(testenv::ReadFile("logs/log.txt").find("already defined"), std::string::npos);
    testenv::WriteFile("t.cfg", "host = <--HostA1-->\n");
    // Load takes the name without the .cfg extension.
    second.Load("t");
    std::string host;
    second.GetMainChunk()->GetString(host, "host", 0);
    EXPECT_EQ(host, "example.org");
}

TEST_F(ConfigAccessTest, MonitorNoticesChangedFiles) {
    namespace fs = std::filesystem;
    auto file = Load("a = 1\n");
    ASSERT_NE(file->GetMonitor(), nullptr);
    EXPECT_FALSE(file->GetMonitor()->HasChanged());
    // The time is moved by five seconds explicitly, because a quick rewrite could fall within the
    // file system's time resolution and go unnoticed.
    fs::last_write_time("t.cfg", fs::last_write_time("t.cfg") + std::chrono::seconds(5));
    EXPECT_TRUE(file->GetMonitor()->HasChanged());
    // Reporting a change also remembers the new state, so the same change is reported once. A
    // removed file counts as a change as well.
    EXPECT_FALSE(file->GetMonitor()->HasChanged());
    fs::remove("t.cfg");
    EXPECT_TRUE(file->GetMonitor()->HasChanged());
}

TEST_F(ConfigAccessTest, LayersAreTwoSeparateFiles) {
    namespace fs = std::filesystem;
    fs::create_directories("operations");
    fs::create_directories("deployment");
    testenv::WriteFile("operations/app.operations", "a = ops\n");
    testenv::WriteFile("deployment/app.deployment", "b = dep\n");
    EXPECT_TRUE(StoreError([] { CConfigLayers::Create("app"); }));  // no serverglobals.cfg
    testenv::WriteFile("serverglobals.cfg", "monitorinterval = 5\n");

    std::unique_ptr<CConfigLayers> layers = CConfigLayers::Create("app");
    EXPECT_EQ(layers->GetName(), "app");
    IChunk& ops = *layers->GetOperations().GetMainChunk();
    IChunk& dep = *layers->GetDeployment().GetMainChunk();
    // The layers are not merged: an item from one file cannot be found through the other.
    EXPECT_TRUE(ops.HasItem("a"));
    EXPECT_FALSE(ops.HasItem("b"));
    EXPECT_TRUE(dep.HasItem("b"));
    EXPECT_FALSE(dep.HasItem("a"));
    EXPECT_EQ(layers->GetDeployment().GetMonitorInterval(), 5u);

    // Both files are required. The operations file is still there, yet creating the layers fails.
    fs::remove("deployment/app.deployment");
    EXPECT_TRUE(StoreError([] { CConfigLayers::Create("app"); }));
    EXPECT_TRUE(StoreError([] { CConfigLayers::Create("other"); }));
}

} // namespace
