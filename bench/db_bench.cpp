// The file database: a lookup of the last of 1,000 users and cash updates
// per second, beside the floor of every write (one 2104-byte write through
// to the disk); a raw-record walk over 10,000 deleted entries.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "bench/tempfolder.h"
#include "db/dbconn.h"
#include "platform/file.h"

namespace {

// 1,000 users written straight into the file (hashing 1,000 passwords
// would only measure the hash).
void WriteUsers(int count) {
    std::string file;
    unsigned char record[c2dbUser::kSize];
    for (int i = 1; i <= count; ++i) {
        c2dbUser user;
        user.id = static_cast<uint32_t>(i);
        std::snprintf(user.userName, sizeof user.userName, "user%d", i);
        userrecord::Encode(user, record);
        file.append(reinterpret_cast<const char*>(record), sizeof record);
    }
    platform::File f = platform::File::Open("c2user.db", platform::File::kWrite, platform::File::kCreate);
    if (!f.WriteAll(file.data(), file.size())) std::abort();
}

void BM_GetUserIdOfLastOf1000(benchmark::State& state) {
    bench::Folder folder("db-bench");
    WriteUsers(1000);
    CDBConn db;
    db.Init();
    char name[] = "user1000";
    for (auto _ : state) {
        unsigned long id = 0;
        long result = 0;
        if (!db.GetUserId(name, id, result) || id != 1000) state.SkipWithError("lookup failed");
    }
}
BENCHMARK(BM_GetUserIdOfLastOf1000)->Unit(benchmark::kMillisecond);

void BM_IncUserCash(benchmark::State& state) {
    bench::Folder folder("db-bench");
    WriteUsers(10);
    CDBConn db;
    db.Init();
    for (auto _ : state) {
        long result = 0;
        db.IncUserCash(5, 0, 0, xmoney(1), 0, result, nullptr, nullptr, nullptr, "", false, false);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IncUserCash)->Unit(benchmark::kMicrosecond);

// The floor under IncUserCash: one record written through to the disk.
void BM_BareWriteThrough2104(benchmark::State& state) {
    bench::Folder folder("db-bench");
    platform::File f = platform::File::Open("floor.db", platform::File::kReadWrite,
                                            platform::File::kCreate | platform::File::kWriteThrough);
    unsigned char record[c2dbUser::kSize] = {};
    for (auto _ : state) {
        if (!f.Seek(0, platform::File::Whence::kStart) || !f.WriteAll(record, sizeof record)) {
            state.SkipWithError("write failed");
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareWriteThrough2104)->Unit(benchmark::kMicrosecond);

// After 10,000 write/delete pairs, finding that a key is absent walks
// every deleted entry's header.
void BM_RawWalkAfter10000Deletes(benchmark::State& state) {
    bench::Folder folder("db-bench");
    {
        // Built directly: 10,000 deleted entries of 64 bytes each.
        std::string file;
        for (int i = 0; i < 10000; ++i) {
            unsigned char header[40] = {'R', 'W', 'D', 'B'};
            header[12] = 64;
            file.append(reinterpret_cast<const char*>(header), sizeof header);
            file.append(64, '\0');
        }
        platform::File f = platform::File::Open("c2dbraw.db", platform::File::kWrite, platform::File::kCreate);
        if (!f.WriteAll(file.data(), file.size())) std::abort();
    }
    CDBConn db;
    char key[] = "varStore";
    for (auto _ : state) {
        long exists = 0;
        if (!db.CheckExistingRaw(1, key, 1, exists) || exists) state.SkipWithError("walk failed");
    }
}
BENCHMARK(BM_RawWalkAfter10000Deletes)->Unit(benchmark::kMillisecond);

} // namespace
