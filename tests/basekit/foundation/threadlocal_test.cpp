/*
 * Checks the record that belongs to one thread: GlobalInit creates the key, LocalInit makes the
 * calling thread's record and LocalExit frees it. The init calls return 1 on success and 0 when
 * refused, and the getter gives null while key or record is absent. The fixture starts each test
 * with both in place, so some tests tear them down and rebuild them. Later tests cover what a
 * record carries: owned values, lists, a context with its own deleter, and an error text buffer.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "basekit/foundation/logging/errortext.h"
#include "basekit/foundation/containers/llist.h"
#include "basekit/foundation/threads/threadlocal.h"
#include "platform/error.h"
#include "tests/support/testenv.h"

namespace {

class ThreadLocalTest : public FoundationTest {};

// Adds one to the caller's counter when destroyed, so the counter must outlive the value.
struct CountedValue : ThreadLocalData::ValueBase {
    explicit CountedValue(int* deaths) : deaths_(deaths) {}
    ~CountedValue() override { ++*deaths_; }
    int* deaths_;
};

TEST_F(ThreadLocalTest, InitTwiceFailsAndKeepsWhatIsThere) {
    testenv::EnableLogging();
    SThreadGlobals* first = xThreadLocalData_Get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(xThreadLocalData_GlobalInit(), 0);
    EXPECT_EQ(xThreadLocalData_LocalInit(), 0);
    EXPECT_EQ(xThreadLocalData_Get(), first);
    std::string log = testenv::ReadFile("logs/log.txt");
    EXPECT_NE(log.find("syncronization.threadlocaldata - ERROR xThreadLocalData_GlobalInit: ThreadLocalData is "
                       "already initialized."),
              std::string::npos);
    EXPECT_NE(log.find("xThreadLocalData_LocalInit: Value is not NULL. LocalInit has already been run."),
              std::string::npos);
}

TEST_F(ThreadLocalTest, OtherThreadsHaveNoRecordUntilTheyMakeOne) {
    SThreadGlobals* mine = xThreadLocalData_Get();
    // Starts as the other record, so finding null later proves that the thread really stored its
    // own result.
    SThreadGlobals* seen = mine;
    SThreadGlobals* made = nullptr;
    int exitResult = -1;
    std::thread t([&] {
        seen = xThreadLocalData_Get();
        if (xThreadLocalData_LocalInit() == 1) made = xThreadLocalData_Get();
        exitResult = xThreadLocalData_LocalExit();
    });
    // The join must come before the checks, because the thread writes these variables without a
    // lock. By then its record is freed, so made serves as an address and is not dereferenced.
    t.join();
    EXPECT_EQ(seen, nullptr);
    EXPECT_NE(made, nullptr);
    EXPECT_NE(made, mine);
    EXPECT_EQ(exitResult, 1);
    EXPECT_EQ(xThreadLocalData_Get(), mine);
}

TEST_F(ThreadLocalTest, ExitWithoutRecordOrKeyFails) {
    EXPECT_EQ(xThreadLocalData_LocalExit(), 1);
    EXPECT_EQ(xThreadLocalData_LocalExit(), 0);
    EXPECT_EQ(xThreadLocalData_Get(), nullptr);
    EXPECT_EQ(xThreadLocalData_GlobalExit(), 1);
    EXPECT_EQ(xThreadLocalData_GlobalExit(), 1);  // nothing left to free
    EXPECT_EQ(xThreadLocalData_LocalInit(), 0);
    EXPECT_EQ(xThreadLocalData_Get(), nullptr);
}

TEST_F(ThreadLocalTest, ANewKeyDoesNotGiveTheRecordOfTheOldOne) {
    SThreadGlobals* old = xThreadLocalData_Get();
    ASSERT_NE(old, nullptr);
    // Dropping the key does not free the record. The old one stays allocated, which also keeps its
    // address from being reused and makes the comparison with the new record meaningful.
    EXPECT_EQ(xThreadLocalData_GlobalExit(), 1);
    EXPECT_EQ(xThreadLocalData_Get(), nullptr);
    ASSERT_EQ(xThreadLocalData_GlobalInit(), 1);
    EXPECT_EQ(xThreadLocalData_Get(), nullptr);
    ASSERT_EQ(xThreadLocalData_LocalInit(), 1);
    SThreadGlobals* made = xThreadLocalData_Get();
    EXPECT_NE(made, nullptr);
    EXPECT_NE(made, old);
    EXPECT_EQ(xThreadLocalData_LocalExit(), 1);
    EXPECT_EQ(xThreadLocalData_Get(), nullptr);
    // No key leads to this record any more, so the test frees it by hand, pools first because that
    // call still needs the record.
    xThreadLocalData_FreeNodePools(old);
    delete old;
}

TEST_F(ThreadLocalTest, ValueMapOwnsItsValues) {
    int deaths = 0;
    ThreadLocalData data;
    // Their addresses serve as keys; the integers themselves are never read.
    int k1, k2;
    data.SetValue(&k1, nullptr);  // absent key, null: nothing
    EXPECT_EQ(data.GetValue(&k1), nullptr);

    CountedValue* a = new CountedValue(&deaths);
    data.SetValue(&k1, a);
    EXPECT_EQ(data.GetValue(&k1), a);
    // Storing null under a present key deletes the value, so the count goes from 0 to 1.
    data.SetValue(&k1, nullptr);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(data.GetValue(&k1), nullptr);

    CountedValue* b = new CountedValue(&deaths);
    CountedValue* c = new CountedValue(&deaths);
    data.SetValue(&k2, b);
    data.SetValue(&k2, c);  // replaced value is the caller's to dispose of
    EXPECT_EQ(deaths, 1);
    delete b;
    EXPECT_EQ(deaths, 2);
    data.SetValue(&k1, new CountedValue(&deaths));
}

TEST_F(ThreadLocalTest, RecordReleasesItsValuesListsAndCommContext) {
    // Static, so that the lambda needs no capture, and reset below for a repeated run in one
    // process.
    static int released = 0;
    released = 0;
    xThreadLocalData_SetCommContextDeleter([](void* p) {
        ++released;
        delete static_cast<int*>(p);
    });
    int deaths = 0;
    SThreadGlobals* tg = xThreadLocalData_Get();
    tg->commContext = new int(5);
    tg->objPools = new CLList;
    tg->activeTimers = new CLList;
    tg->localData.SetValue(&deaths, new CountedValue(&deaths));
    EXPECT_EQ(xThreadLocalData_LocalExit(), 1);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(deaths, 1);
    xThreadLocalData_SetCommContextDeleter(nullptr);
}

TEST_F(ThreadLocalTest, ErrorTextsUseTheThreadBuffer) {
    std::string expected2 = "OSError:" + platform::ErrorText(ENOENT) + ":2";
    EXPECT_EQ(GetOSErrnoString(2), expected2);
    EXPECT_EQ(GetOSErrnoString(2), "OSError:No such file or directory:2");

    platform::SetLastError(5);
    char* text = Windows_GetLastErrorString();
    EXPECT_STREQ(text, ("OSError:" + platform::ErrorText(5) + ":5").c_str());
    EXPECT_EQ(text, xThreadLocalData_Get()->errorText);

    errno = EACCES;
    EXPECT_EQ(GetOSErrnoString(), "OSError:Permission denied:13");

    std::string onOtherThread;
    std::string plain;
    std::thread t([&] {
        // This thread has no record and thus no buffer: the first function yields an empty text,
        // the second the bare message without prefix and number.
        platform::SetLastError(5);
        onOtherThread = Windows_GetLastErrorString();
        plain = GetOSErrnoString(2);
    });
    t.join();
    EXPECT_EQ(onOtherThread, "");
    EXPECT_EQ(plain, "No such file or directory");
}

} // namespace
