// File64: open dispositions and sharing, reads, writes and seeks with
// their log lines, region locks between handles and between processes,
// and the exclusive write and append.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "basekit/foundation/files/file64.h"
#include "platform/fs.h"
#include "tests/platform/peers.h"
#include "tests/support/testenv.h"

namespace {

constexpr const char* kName = "data.bin";

// Turns logging on for each test, so that a test can check both the result of a call and the line
// it leaves in the log.
class File64Test : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        testenv::EnableLogging();
    }
    std::string Log() const { return testenv::ReadFile("logs/log.txt"); }
    // The line feed makes the match end where the log line ends, so extra text behind the message
    // fails; whatever stands before it on the line is ignored.
    bool Logged(const std::string& line) const { return Log().find(line + "\n") != std::string::npos; }
    static std::string Error(const std::string& message) { return "system.file64 - ERROR " + message; }
    // Takes its own copy of the text so that a writable pointer can be passed on. An empty text
    // goes out as null with size 0.
    static bool Write(File64& file, std::string text) {
        return file.WriteBuffer(text.empty() ? nullptr : &text[0], text.size());
    }
    // The result has n characters however many were read. After a short read only the front part
    // means anything, so callers cut it with substr.
    static std::string Read(File64& file, unsigned long n, bool& ok, bool& endOfFile) {
        std::string buffer(n, '\0');
        ok = file.ReadBuffer(&buffer[0], n, endOfFile);
        return buffer;
    }
};

} // namespace

// Runs each opening method with the file present or absent. A refused call must leave the disk as
// it was, which is why failing rows still expect "old" or no file.
TEST_F(File64Test, OpenCreateAndCreateOrOpen) {
    enum Op { kOpen, kCreate, kCreateOrOpen };
    // Emptying is combined with read and write access; the last two rows show that kTruncate is
    // refused without write access and the content survives.
    constexpr long kEmpty = File64::kReadWrite | File64::kTruncate;
    struct Case {
        Op op;
        long flags;
        bool exists;
        bool ok;
        const char* contentAfter;  // null: no file
    } cases[] = {
        {kOpen, 0, false, false, nullptr},
        {kOpen, 0, true, true, "old"},
        {kCreate, 0, true, false, "old"},
        {kCreate, 0, false, true, ""},
        {kCreateOrOpen, 0, false, true, ""},
        {kCreateOrOpen, 0, true, true, "old"},
        {kOpen, kEmpty, true, true, ""},
        {kOpen, kEmpty, false, false, nullptr},
        {kCreate, kEmpty, true, true, ""},
        {kCreate, kEmpty, false, true, ""},
        {kCreateOrOpen, kEmpty | File64::kSequentialScan, true, true, ""},
        {kOpen, File64::kRead | File64::kTruncate, true, false, "old"},  // emptying needs write access
        {kOpen, File64::kTruncate, true, false, "old"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i++);
        // Every row starts from a known state: either no file or one holding "old", whatever the
        // row before it left.
        std::remove(kName);
        if (c.exists) testenv::WriteFile(kName, "old");
        File64 file(kName);
        bool ok = c.op == kOpen ? file.Open(c.flags) : c.op == kCreate ? file.Create(c.flags) : file.CreateOrOpen(c.flags);
        EXPECT_EQ(ok, c.ok);
        // Closed before the check, so the content is read without this handle in the way and the
        // next row can start afresh.
        file.Close();
        if (c.contentAfter) {
            EXPECT_EQ(testenv::ReadFile(kName), c.contentAfter);
        } else {
            EXPECT_FALSE(platform::PathExists(kName));
        }
    }
    // The log gathers the lines of all rows. This one comes from opening an absent file (error 2),
    // the next from creating one that exists (error 17).
    EXPECT_TRUE(Logged(Error("File64::Open: File: data.bin Unable to open file. CreateFile failed: OSError:No such file "
                             "or directory:2")));
    EXPECT_TRUE(Logged(Error("File64::Create: File: data.bin Unable to create file. CreateFile failed: OSError:File "
                             "exists:17")));
    ASSERT_TRUE(platform::MakeDirectory("Sub"));
    // Backslashes count as folder separators, and "sub" finds the existing "Sub" instead of making
    // a second folder.
    File64 backslashed("sub\\Data.bin");
    EXPECT_TRUE(backslashed.CreateOrOpen(0)) << "folders matched without regard to case";
    EXPECT_TRUE(platform::PathExists("Sub/Data.bin"));
    // Only the file itself is created; absent folders on the way to it make the call fail.
    File64 nowhere("missing/dir/file.bin");
    EXPECT_FALSE(nowhere.CreateOrOpen(0));
    EXPECT_TRUE(Logged(Error("File64::CreateOrOpen: File: missing/dir/file.bin Unable to create or open file. "
                             "CreateFile failed: OSError:No such file or directory:2")));
}

TEST_F(File64Test, NoSharingKeepsOtherOpenersOut) {
    testenv::WriteFile(kName, "keep");
    File64 shared(kName), alone(kName), other(kName);
    ASSERT_TRUE(shared.Open(0));
    // kTruncate is added on purpose: sole access has to be won before the file is emptied, or the
    // refused call would destroy the content that the other opener is using.
    EXPECT_FALSE(alone.Open(File64::kNoSharing | File64::kTruncate)) << "another opener is there";
    EXPECT_EQ(testenv::ReadFile(kName), "keep") << "a refused open empties nothing";
    shared.Close();
    ASSERT_TRUE(alone.Open(File64::kNoSharing));
    // An opener that asks for nothing special is kept out as well, and so is one that only wants
    // to read.
    EXPECT_FALSE(other.Open(0));
    EXPECT_FALSE(other.Open(File64::kRead));
    EXPECT_TRUE(Logged(Error("File64::Open: File: data.bin Unable to open file. CreateFile failed: "
                             "OSError:Resource temporarily unavailable:11")));
    // If the old handle were still open, its own claim to sole access would refuse this call. The
    // new handle shares, so the other opener gets in afterwards.
    ASSERT_TRUE(alone.Open(0)) << "reopening closes the old handle first";
    EXPECT_TRUE(other.Open(File64::kRead));
}

TEST_F(File64Test, ReadWriteSeekAndSize) {
    File64 file(kName);
    ASSERT_TRUE(file.Create(0));
    ASSERT_TRUE(Write(file, "hello world"));
    uint64_t value = 99;
    ASSERT_TRUE(file.GetSize(value));
    EXPECT_EQ(value, 11u);
    ASSERT_TRUE(file.GetFilePosition(value));
    EXPECT_EQ(value, 11u);

    // Starts as true so that the check below proves a successful read clears it.
    bool ok = false, endOfFile = true;
    ASSERT_TRUE(file.SetFilePosition(6, value, XFILESEEK_START));
    EXPECT_EQ(value, 6u);
    EXPECT_EQ(Read(file, 5, ok, endOfFile), "world");
    EXPECT_TRUE(ok);
    EXPECT_FALSE(endOfFile);
    EXPECT_EQ(Log(), "");

    // The position is now 11, the size of the file, so not a single byte is left: the read fails
    // and reports the end.
    Read(file, 5, ok, endOfFile);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(endOfFile);
    EXPECT_TRUE(Logged(Error("File64::ReadFile: File: data.bin: We are at the end of the file. ")));

    // The offset is unsigned in the signature but works as a signed distance: the wrapped -3
    // counted from the end gives 11 - 3 = 8.
    ASSERT_TRUE(file.SetFilePosition(static_cast<uint64_t>(-3), value, XFILESEEK_END));
    EXPECT_EQ(value, 8u);
    // Five bytes are asked for and three are left. That is a failure but not an end of file, and
    // the three bytes are still delivered.
    EXPECT_EQ(Read(file, 5, ok, endOfFile).substr(0, 3), "rld");
    EXPECT_FALSE(ok);
    EXPECT_FALSE(endOfFile);
    EXPECT_TRUE(Logged(Error("File64::ReadFile: File: data.bin: Unable to read from file. ")));
    // The short read moved the position on to 11, so five back gives 6.
    ASSERT_TRUE(file.SetFilePosition(static_cast<uint64_t>(-5), value, XFILESEEK_CURRENT));
    EXPECT_EQ(value, 6u);

    // An unknown seek mode fails and also sets the reported position to 0, so callers cannot go on
    // using the earlier value 6.
    EXPECT_FALSE(file.SetFilePosition(0, value, static_cast<SEEKMODE>(4)));
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(Logged(Error("File64::SetFilePosition: File: data.bin: Invalid seek method (valid are "
                             "XFILESEEK_START, XFILESEEK_CURRENT and XFILESEEK_END). ")));
    // Counted from the start, the wrapped -100 is a negative position, which the system refuses
    // with error 22.
    EXPECT_FALSE(file.SetFilePosition(static_cast<uint64_t>(-100), value, XFILESEEK_START));
    EXPECT_TRUE(Logged(Error("File64::SetFilePosition: File: data.bin: Unable to set fileposition. SetFilePointer "
                             "failed: OSError:Invalid argument:22")));

    // Positions and sizes past 4 GiB.
    const uint64_t far = (uint64_t{5} << 30) + 7;
    // 5 GiB + 7 is 5368709127; cut to 32 bits it would become 1073741831, so a narrow type
    // anywhere on the way shows up here.
    ASSERT_TRUE(file.SetFilePosition(far, value, XFILESEEK_START));
    EXPECT_EQ(value, far);
    ASSERT_TRUE(Write(file, "!"));
    ASSERT_TRUE(file.GetSize(value));
    // Writing one byte beyond the old end stretches the file, and the size counts the gap as well.
    EXPECT_EQ(value, far + 1);
    ASSERT_TRUE(file.SetFilePosition(far, value, XFILESEEK_START));
    EXPECT_EQ(Read(file, 1, ok, endOfFile), "!");
}

TEST_F(File64Test, ClosedAndReadOnlyFilesFail) {
    File64 file(kName);
    char byte = 'x';
    // Set to true beforehand so that the failing read is seen to clear it.
    bool flag = true;
    uint64_t value = 0;
    EXPECT_FALSE(file.ReadBuffer(&byte, 1, flag));
    EXPECT_FALSE(flag);
    EXPECT_FALSE(file.WriteBuffer(&byte, 1));
    EXPECT_FALSE(file.SetFilePosition(0, value, XFILESEEK_START));
    EXPECT_FALSE(file.GetSize(value));
    EXPECT_FALSE(file.LockRegionNonBlockingShared(0, 10, flag));
    EXPECT_FALSE(file.UnlockRegion(0, 10));
    // Appending begins by asking for the position, so without a handle it already fails there and
    // logs that step instead of the write.
    EXPECT_FALSE(file.ExclusiveAppend(&byte, 1));
    // The wording and punctuation differ from method to method, so each line has to match exactly
    // as written.
    for (const char* line : {"File64::ReadFile: File: data.bin, no open handle.",
                             "File64::WriteBuffer File: data.bin, no open handle.",
                             "File64::SetFilePosition File: data.bin, no open handle.",
                             "File64::GetSize File: data.bin, no open handle.",
                             "File64::Internal_LockRegion File: data.bin Pos: 0 Length: 10. No open handle.",
                             "Unlock: File: data.bin Pos: 0 Length: 10. No open handle.",
                             "Get fileposition failed. File64Base::ExclusiveAppend"}) {
        EXPECT_TRUE(Logged(Error(line))) << line;
    }

    testenv::WriteFile(kName, "abc");
    ASSERT_TRUE(file.Open(File64::kRead));
    EXPECT_FALSE(file.WriteBuffer(&byte, 1));
    EXPECT_TRUE(Logged(Error("File64::WriteBuffer: File: data.bin: Unable to write to file. WriteFile failed: "
                             "OSError:Bad file descriptor:9.")));
    // A shared lock needs only read access, and the range may reach past the end of the file: ten
    // bytes are locked in a file of three.
    EXPECT_TRUE(file.LockRegionNonBlockingShared(0, 10, flag));
    // An exclusive lock needs write access. The flag stays false because waiting would not help,
    // which sets this failure apart from a busy range.
    EXPECT_FALSE(file.LockRegionNonBlockingExclusive(20, 10, flag));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(Logged(Error("File64::Internal_LockRegion File: data.bin Pos: 20 Length: 10: When trying to lock "
                             "fileregion(nonblocking), unable to set lock. LockFileEx failed: OSError:Bad file "
                             "descriptor:9.")));
    // The blocking form returns with the error too instead of waiting; its log line differs only
    // by lacking "(nonblocking)".
    EXPECT_FALSE(file.LockRegionBlockingExclusive(20, 10));
    EXPECT_TRUE(Logged(Error("File64::Internal_LockRegion File: data.bin Pos: 20 Length: 10: When trying to lock "
                             "fileregion, unable to set lock. LockFileEx failed: OSError:Bad file descriptor:9.")));
}

// Locks belong to the handle and not to the process, so two File64 objects in one process get in
// each other's way just as two programs would.
TEST_F(File64Test, RegionLocksBetweenHandles) {
    File64 mine(kName), other(kName);
    ASSERT_TRUE(mine.Create(0));
    ASSERT_TRUE(other.Open(0));
    bool wouldBlock = false;
    // The arguments are start and length: this takes bytes 10 to 19.
    ASSERT_TRUE(mine.LockRegionNonBlockingExclusive(10, 10, wouldBlock));
    EXPECT_FALSE(other.LockRegionNonBlockingExclusive(15, 10, wouldBlock));
    EXPECT_TRUE(wouldBlock);
    // Byte 19 is the last one held, so even a one-byte shared lock on it is refused.
    EXPECT_FALSE(other.LockRegionNonBlockingShared(19, 1, wouldBlock));
    EXPECT_TRUE(wouldBlock);
    // Byte 20 is the first one beyond the held range, so neighbouring locks do not collide.
    EXPECT_TRUE(other.LockRegionNonBlockingExclusive(20, 10, wouldBlock));
    EXPECT_FALSE(wouldBlock);
    EXPECT_EQ(Log(), "") << "a busy range is no error";

    // A lock can only be given back with the start and length it was taken with. Bytes 10 to 14
    // lie inside the held range, yet the call fails and the lock stays whole.
    EXPECT_FALSE(mine.UnlockRegion(10, 5));
    EXPECT_TRUE(Logged(Error("Unlock region. File: data.bin Pos: 10 Length: 5: When trying to unlock fileregion, "
                             "unable to unlock. UnlockFileEx failed: OSError:No locks available:37")));
    EXPECT_TRUE(mine.UnlockRegion(10, 10));
    EXPECT_TRUE(other.LockRegionNonBlockingShared(10, 10, wouldBlock));

    // From 100 to the largest offset: covers whatever is appended later.
    ASSERT_TRUE(mine.LockRegionBlockingShared_ToEndOfFile(100));
    // Byte 2^40 lies far beyond the file's end, but the open-ended shared lock covers it and keeps
    // a writer out.
    EXPECT_FALSE(other.LockRegionNonBlockingExclusive(uint64_t{1} << 40, 1, wouldBlock));
    EXPECT_TRUE(wouldBlock);
    // Shared locks go together, so both handles can hold the bytes from 200 on.
    EXPECT_TRUE(other.LockRegionNonBlockingShared_ToEndOfFile(200, wouldBlock));
    // Bytes 50 to 99 are free, but from 100 on the range overlaps the other handle's shared lock,
    // and one overlap refuses the whole request.
    EXPECT_FALSE(other.LockRegionNonBlockingExclusive_ToEndOfFile(50, wouldBlock));
    EXPECT_TRUE(wouldBlock);
    mine.Close();  // closing releases every lock of the handle
    // Gives back this handle's own shared range first; the lock from 50 on then succeeds only
    // because the closed handle holds nothing any more.
    EXPECT_TRUE(other.UnlockRegion_ToEndOfFile(200));
    EXPECT_TRUE(other.LockRegionNonBlockingExclusive_ToEndOfFile(50, wouldBlock));
}

TEST_F(File64Test, VerboseLogsLocksAndTransfers) {
    File64 file(kName);
    ASSERT_TRUE(file.Create(0));
    // Without this setting, successful locks and transfers leave no line; the INFO lines checked
    // below depend on it.
    file.SetVerbose(1);
    bool wouldBlock = false;
    ASSERT_TRUE(file.LockRegionNonBlockingExclusive(0, 10, wouldBlock));
    ASSERT_TRUE(file.UnlockRegion(0, 10));
    // A shared blocking lock, so that the log shows the other value of both the mode and the type.
    ASSERT_TRUE(file.LockRegionBlockingShared(5, 1));
    ASSERT_TRUE(Write(file, "abc"));
    EXPECT_TRUE(Logged("system.file64 - INFO Lock region. File: data.bin Pos: 0 Length: 10 Mode: NonBlocking Type: "
                       "WriteOnly(exclusive)"));
    EXPECT_TRUE(Logged("system.file64 - INFO Unlock region. File: data.bin Pos: 0 Length: 10."));
    EXPECT_TRUE(Logged("system.file64 - INFO Lock region. File: data.bin Pos: 5 Length: 1 Mode: Blocking Type: "
                       "SharedRead"));
    EXPECT_TRUE(Logged("system.file64 - INFO File64::WriteBuffer: File: data.bin: Wrote 3 of 3 bytes."));

    File64 quiet("quiet.bin");
    quiet.SetVerbose(2);  // only exactly 1 counts
    ASSERT_TRUE(quiet.Create(0));
    ASSERT_TRUE(quiet.LockRegionBlockingShared(0, 1));
    // Searches the whole log for the file name, so a line from any step of the quiet handle would
    // be found.
    EXPECT_EQ(Log().find("quiet.bin"), std::string::npos);
}

TEST_F(File64Test, ExclusiveWriteAtThePositionReleasesItsLock) {
    testenv::WriteFile(kName, "0123456789");
    File64 file(kName), other(kName);
    ASSERT_TRUE(file.Open(0));
    ASSERT_TRUE(other.Open(0));
    uint64_t position = 0;
    ASSERT_TRUE(file.SetFilePosition(4, position, XFILESEEK_START));
    char text[] = "ab";
    // Writes at the current position and not at the end: two characters at offset 4 replace "45",
    // and the length stays 10.
    ASSERT_TRUE(file.ExclusiveWriteBuffer(text, 2));
    EXPECT_EQ(testenv::ReadFile(kName), "0123ab6789");
    bool wouldBlock = false;
    // Asks for the whole file from byte 0 through another handle, which would be refused if any
    // part were still locked.
    EXPECT_TRUE(other.LockRegionNonBlockingExclusive_ToEndOfFile(0, wouldBlock)) << "lock released";


    File64 reader(kName);
    ASSERT_TRUE(reader.Open(File64::kRead));
    // The other handle still holds the whole file here. A handle without write access must be
    // turned away at once; waiting for that lock would hang the test.
    EXPECT_FALSE(reader.ExclusiveWriteBuffer(text, 2));
    EXPECT_FALSE(reader.ExclusiveAppend(text, 2));
    EXPECT_TRUE(Logged(Error("Lock failed. File64Base::ExclusiveWriteBuffer")));
    EXPECT_TRUE(Logged(Error("Lock failed. File64Base::ExclusiveAppend")));
    EXPECT_EQ(testenv::ReadFile(kName), "0123ab6789");
}

// A non-blocking lock on a range that another process holds fails at once;
// once released it can be had.
TEST_F(File64Test, LocksBetweenProcesses) {
    // The file has to exist before the child starts, because the child uses Open, which does not
    // create it.
    File64 creator(kName);
    ASSERT_TRUE(creator.Create(0));
    creator.Close();
    // The two sides take turns by single letters: L when the locks are held, U to ask for the
    // release, R when it is done and E to finish. The child's exit code from 1 to 4 names the step
    // that failed.
    peers::Child child([](peers::Child& self) {
        File64 file(kName);
        if (!file.Open(0) || !file.LockRegionBlockingExclusive(10, 10) ||
            !file.LockRegionBlockingShared_ToEndOfFile(1000)) {
            return 1;
        }
        self.Send('L');
        if (self.Receive() != 'U') return 2;
        if (!file.UnlockRegion(10, 10)) return 3;
        self.Send('R');
        return self.Receive() == 'E' ? 0 : 4;
    });
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Receive(), 'L');
    File64 file(kName);
    ASSERT_TRUE(file.Open(0));
    bool wouldBlock = false;
    // The child holds bytes 10 to 19 exclusively and everything from 1000 on as shared. Hence byte
    // 15 is refused in both modes and byte 5000 only for writing, while 0 to 9 and 20 to 999 fit
    // exactly into the gaps.
    struct Probe {
        uint64_t start, length;
        bool exclusive, ok;
    } held[] = {{15, 1, true, false}, {15, 1, false, false}, {0, 10, true, true},
                {5000, 1, true, false}, {5000, 1, false, true}, {20, 980, true, true}};
    for (const Probe& p : held) {
        bool ok = p.exclusive ? file.LockRegionNonBlockingExclusive(p.start, p.length, wouldBlock)
                              : file.LockRegionNonBlockingShared(p.start, p.length, wouldBlock);
        EXPECT_EQ(ok, p.ok) << p.start;
        // The flag has to be right in both directions: set on a refusal and cleared again by the
        // next success.
        EXPECT_EQ(wouldBlock, !p.ok) << p.start;
        // Given back at once, so that each probe starts with no lock held by this handle.
        if (ok) file.UnlockRegion(p.start, p.length);
    }
    EXPECT_EQ(Log(), "");
    child.Send('U');
    ASSERT_EQ(child.Receive(), 'R');
    // The child is still running and waits for E, so the range became free through its unlock and
    // not through the end of the process.
    EXPECT_TRUE(file.LockRegionNonBlockingExclusive(15, 1, wouldBlock));
    child.Send('E');
    EXPECT_EQ(child.Wait(), 0);
}

// Two processes append records at the same time: every record arrives
// whole, none overwrites another.
TEST_F(File64Test, ConcurrentExclusiveAppendsKeepWholeRecords) {
    constexpr int kRecords = 150;
    constexpr size_t kRecordSize = 3000;
    File64 creator(kName);
    ASSERT_TRUE(creator.Create(0));
    creator.Close();
    // Runs in both processes, each with a handle of its own, since the lock has to hold between
    // them.
    auto append = [](char tag) {
        File64 file(kName);
        if (!file.Open(0)) return false;
        std::string record(kRecordSize, tag);
        for (int i = 0; i < kRecords; ++i) {
            std::string number = std::to_string(i);
            // Replaces as many characters as it writes, so the record stays 3000 long: "9:CCC..."
            // becomes "10:CC...". The numbers never get shorter, so no digit of an earlier one is
            // left behind.
            record.replace(0, number.size() + 1, number + ":");
            if (!file.ExclusiveAppend(&record[0], record.size())) return false;
        }
        return true;
    };
    peers::Child child([&](peers::Child& self) {
        // Sent before the first append, so that the parent starts its own loop while the child is
        // busy.
        self.Send('S');
        return append('C') ? 0 : 1;
    });
    ASSERT_TRUE(child.Started());
    ASSERT_EQ(child.Receive(), 'S');
    EXPECT_TRUE(append('P'));
    ASSERT_EQ(child.Wait(), 0);

    std::string content = testenv::ReadFile(kName);
    // Comes to 900000 bytes. Had one process written over a record of the other, the file would be
    // shorter.
    ASSERT_EQ(content.size(), 2 * kRecords * kRecordSize);
    // Holds the number each writer's next record must carry. The writers may alternate in any
    // order, but each one's own records have to stay in sequence.
    std::map<char, int> next{{'P', 0}, {'C', 0}};
    for (size_t at = 0; at < content.size(); at += kRecordSize) {
        std::string record = content.substr(at, kRecordSize);
        // The number sits at the front, so the last character is sure to be the writer's tag.
        char tag = record.back();
        ASSERT_TRUE(next.count(tag)) << at;
        std::string number = std::to_string(next[tag]++);
        ASSERT_EQ(record.compare(0, number.size() + 1, number + ":"), 0) << at;
        // Behind the number only the tag may occur; any other character means that two records
        // were mixed.
        ASSERT_EQ(record.find_first_not_of(tag, number.size() + 1), std::string::npos) << "mixed record at " << at;
    }
    EXPECT_EQ(next['P'], kRecords);
    EXPECT_EQ(next['C'], kRecords);
    // Waiting for the other process to finish its append is normal and logs nothing.
    EXPECT_EQ(Log(), "");
}
