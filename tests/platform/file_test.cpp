/*
 * Runs the platform file layer against the real file system and checks each result through a
 * second route, such as a raw POSIX call, a path lookup or a fresh read. The FileTest cases use
 * relative names inside the fixture's temporary folder, so they build their own files and folders
 * first. A failure shows as false or as a File or Folder that is not open, with the reason in
 * platform::GetLastError, which is read before the next platform call can replace it. Within a
 * case the steps build on each other: later checks rely on the contents, names and file positions
 * that earlier ones left.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "platform/error.h"
#include "platform/file.h"
#include "platform/fileidentity.h"
#include "platform/folder.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/random.h"
#include "tests/support/testenv.h"

namespace {

using platform::File;

class FileTest : public TempDirTest {};

// F_GETFD changes nothing and fails for a number that is not open. It cannot tell which file the
// number belongs to, so a later open that reuses the number would also count as open.
bool DescriptorIsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST_F(FileTest, OpenFlagsCreateExclusiveTruncateAppend) {
    EXPECT_FALSE(File::Open("missing", File::kRead).IsOpen());
    EXPECT_EQ(platform::GetLastError(), ENOENT);

    File f = File::Open("a", File::kWrite, File::kCreate | File::kExclusive, 0600);
    ASSERT_TRUE(f.IsOpen());
    ASSERT_TRUE(f.WriteAll("hello", 5));
    ASSERT_TRUE(f.Close());
    platform::FileStatus st;
    ASSERT_TRUE(platform::StatPath("A", st));  // resolved without regard to case
    // 0600 has no group or other bits for a usual umask to clear, so the exact mode can be
    // compared.
    EXPECT_EQ(st.permissions & 0777, 0600u);
    EXPECT_TRUE(st.regular);
    EXPECT_EQ(st.size, 5u);

    // An exclusive create refuses the existing name instead of opening it; the five bytes must
    // survive this for the size check below.
    EXPECT_FALSE(File::Open("a", File::kWrite, File::kCreate | File::kExclusive).IsOpen());
    EXPECT_EQ(platform::GetLastError(), EEXIST);

    // Read-write, created when missing, never truncated, written through.
    File kept = File::Open("a", File::kReadWrite, File::kCreate | File::kWriteThrough);
    ASSERT_TRUE(kept.IsOpen());
    uint64_t size = 0;
    ASSERT_TRUE(kept.Size(size));
    EXPECT_EQ(size, 5u);
    kept.Close();

    // Without kAppend the write would start at offset 0 and leave "!ello".
    File app = File::Open("a", File::kWrite, File::kAppend);
    ASSERT_TRUE(app.WriteAll("!", 1));
    app.Close();
    EXPECT_EQ(testenv::ReadFile("a"), "hello!");

    // The cut happens at the open itself: the size is 0 before anything is written.
    File trunc = File::Open("a", File::kWrite, File::kTruncate);
    ASSERT_TRUE(trunc.Size(size));
    EXPECT_EQ(size, 0u);
}

TEST_F(FileTest, OwnershipMovesAndClosesOnce) {
    File a = File::Open("f", File::kWrite, File::kCreate);
    // The number is kept apart from its owner so that it can be followed through each move.
    const int fd = a.Descriptor();
    ASSERT_TRUE(DescriptorIsOpen(fd));

    // Reading a after the move is intended: a moved-from File must count as closed, and closing it
    // must not touch the descriptor that b now holds.
    File b(std::move(a));
    EXPECT_FALSE(a.IsOpen());
    EXPECT_TRUE(a.Close());  // nothing to close
    EXPECT_TRUE(DescriptorIsOpen(fd));

    File c;
    c = std::move(b);
    EXPECT_EQ(c.Descriptor(), fd);
    {
        // d is the last owner, so leaving the block closes the descriptor.
        File d = std::move(c);
    }
    EXPECT_FALSE(DescriptorIsOpen(fd));

    File e = File::Open("f", File::kRead);
    // Release gives up ownership without closing, so the test has to close raw itself.
    const int raw = e.Release();
    EXPECT_FALSE(e.IsOpen());
    EXPECT_TRUE(DescriptorIsOpen(raw));
    ::close(raw);
}

TEST_F(FileTest, ReadWriteSeekStatTruncateSync) {
    File f = File::Open("f", File::kReadWrite, File::kCreate);
    ASSERT_TRUE(f.WriteAll("0123456789", 10));
    uint64_t at = 0;
    // Four back from the end of ten bytes is offset 6, which leaves "6789" to read.
    ASSERT_TRUE(f.Seek(-4, File::Whence::kEnd, &at));
    EXPECT_EQ(at, 6u);
    char buf[16] = {};
    size_t got = 0;
    // Sixteen bytes are asked for and four are left. Reaching the end still counts as success, so
    // a caller who needs a full buffer must compare got with the size asked for.
    ASSERT_TRUE(f.ReadAll(buf, sizeof buf, got));  // ends at the end of the file
    EXPECT_EQ(std::string(buf, got), "6789");
    ASSERT_TRUE(f.Position(at));
    EXPECT_EQ(at, 10u);
    // From position 10 this would lead to -10, and an offset below zero is refused.
    EXPECT_FALSE(f.Seek(-20, File::Whence::kCurrent));
    EXPECT_EQ(platform::GetLastError(), EINVAL);

    ASSERT_TRUE(f.Truncate(3));
    ASSERT_TRUE(f.Sync());
    platform::FileStatus st;
    ASSERT_TRUE(f.Stat(st));
    EXPECT_EQ(st.size, 3u);
    EXPECT_TRUE(st.ownerWritable);
    f.Advise(File::Pattern::kSequential);

    File readOnly = File::Open("f", File::kRead);
    // 99 is a marker: finding 0 afterwards proves that the count is set on failure too, not left
    // as it was.
    size_t written = 99;
    EXPECT_FALSE(readOnly.WriteAll("x", 1, &written));
    EXPECT_EQ(platform::GetLastError(), EBADF);
    EXPECT_EQ(written, 0u);
}

TEST_F(FileTest, AFullDeviceIsAnErrorNotAShortSuccess) {
    // This Linux device can be opened for writing, but every write to it fails with ENOSPC, so no
    // disk has to be filled.
    File full = File::Open("/dev/full", File::kWrite);
    ASSERT_TRUE(full.IsOpen());
    std::string block(4096, 'x');
    size_t written = 99;
    EXPECT_FALSE(full.WriteAll(block.data(), block.size(), &written));
    EXPECT_EQ(platform::GetLastError(), ENOSPC);
    EXPECT_EQ(written, 0u);
}

// An empty handler is still needed: the default action of SIGUSR1 would end the process, and an
// ignored signal would not interrupt the read.
void NoOp(int) {}

// A read blocked in the kernel is interrupted by a signal whose handler does
// not restart calls; ReadAll goes on and returns the whole buffer.
TEST_F(FileTest, InterruptedReadsAreRetried) {
    struct sigaction action {};
    // Signal handlers belong to the whole process, so the old one is kept and put back at the end.
    struct sigaction previous {};
    action.sa_handler = NoOp;  // no SA_RESTART
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    File reader(fds[0]);
    File writer(fds[1]);

    // Zero means the thread has not reported yet, as no thread has that id. Only tid is atomic;
    // ok, got and buf are read after the join, which orders them.
    std::atomic<long> tid{0};
    bool ok = false;
    size_t got = 0;
    char buf[4] = {};
    std::thread t([&] {
        tid = ::syscall(SYS_gettid);
        ok = reader.ReadAll(buf, sizeof buf, got);
    });
    while (tid == 0) std::this_thread::yield();
    // Waits until the reader sleeps in read(2).
    const std::string statPath = "/proc/self/task/" + std::to_string(tid.load()) + "/stat";
    for (;;) {
        std::ifstream in(statPath);
        std::string line;
        std::getline(in, line);
        // The thread's name stands in brackets and may itself hold spaces or brackets, so the last
        // ')' is taken. In "123 (file_test) S 1" it is at index 14 and the state letter at 16.
        const size_t close = line.rfind(')');
        // 'S' is an interruptible sleep. The length check covers a line that is empty or cut
        // short.
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S') break;
        std::this_thread::yield();
    }
    // The signal goes to the reader's thread, since one sent to the process could be handled by
    // another. It comes before the writes, while the pipe is empty, so the read has no data to
    // return instead.
    ASSERT_EQ(::pthread_kill(t.native_handle(), SIGUSR1), 0);
    // A pipe read returns what is there, so the reader may get "ab" alone and must ask again for
    // the other two bytes.
    ASSERT_TRUE(writer.WriteAll("ab", 2));
    ASSERT_TRUE(writer.WriteAll("cd", 2));
    t.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::string(buf, got), "abcd");
}

TEST_F(FileTest, ReadWholeFile) {
    testenv::WriteFile("w", "content");
    std::string out;
    ASSERT_TRUE(platform::ReadWholeFile("w", out));
    EXPECT_EQ(out, "content");
    // The limit of 6 is one less than the seven bytes of "content"; a file over the limit is an
    // error, not a shortened result.
    EXPECT_FALSE(platform::ReadWholeFile("w", out, 6));
    EXPECT_EQ(platform::GetLastError(), EFBIG);
    ASSERT_EQ(::mkdir("sub", 0700), 0);
    EXPECT_FALSE(platform::ReadWholeFile("sub", out));
    EXPECT_EQ(platform::GetLastError(), EISDIR);
    EXPECT_FALSE(platform::ReadWholeFile("none", out));
    EXPECT_EQ(platform::GetLastError(), ENOENT);
}

TEST_F(FileTest, StatOfLinksAndListingOfFolders) {
    ASSERT_EQ(::mkdir("Sub", 0700), 0);
    testenv::WriteFile("Sub/one", "1");
    testenv::WriteFile("Sub/two", "22");
    // A link's target is relative to the folder that holds it, so "one" means Sub/one.
    ASSERT_EQ(::symlink("one", "Sub/link"), 0);

    std::vector<std::string> names;
    ASSERT_TRUE(platform::ListDirectory("sub", names));
    // Folders list their entries in no fixed order, so the names are sorted before comparing. The
    // "." and ".." entries are not among them.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"link", "one", "two"}));
    EXPECT_FALSE(platform::ListDirectory("none", names));
    EXPECT_EQ(platform::GetLastError(), ENOENT);

    platform::FileStatus st;
    ASSERT_TRUE(platform::StatPath("Sub/link", st));
    EXPECT_TRUE(st.regular);
    // The size is that of the file behind the link; the link itself would give 3, the length of
    // "one".
    EXPECT_EQ(st.size, 1u);
    ASSERT_TRUE(platform::StatPath("Sub/link", st, false));
    EXPECT_TRUE(st.symlink);
    ASSERT_TRUE(platform::StatPath("Sub", st));
    EXPECT_TRUE(st.directory);
}

TEST_F(FileTest, SecondNamesShareTheFile) {
    testenv::WriteFile("one", "1");
    ASSERT_TRUE(platform::MakeHardLink("ONE", "one.prev")) << "the existing name is resolved";
    // Only the second name moves: "one" stays and shares its file with "two".
    ASSERT_TRUE(platform::RenameOver("one.prev", "two"));
    EXPECT_EQ(testenv::ReadFile("two"), "1");
    // Unlike RenameOver, a hard link never replaces a name that exists.
    EXPECT_FALSE(platform::MakeHardLink("one", "two"));
    EXPECT_EQ(platform::GetLastError(), EEXIST);
    EXPECT_FALSE(platform::MakeHardLink("none", "three"));
    EXPECT_EQ(platform::GetLastError(), ENOENT);
    EXPECT_TRUE(platform::SyncFolder(""));
    EXPECT_FALSE(platform::SyncFolder("none"));
    EXPECT_TRUE(platform::SyncFileSystem("."));
}

// An open folder is the folder it opened: its path renamed and swapped for
// a link to another folder, its calls still change its own names. A name
// is found without regard to case, a link under it is never followed (it
// counts as itself), and a name that would leave the folder is refused.
TEST_F(FileTest, AnOpenFolderKeepsToItselfAndToItsOwnNames) {
    ASSERT_EQ(::mkdir("art", 0700), 0);
    ASSERT_EQ(::mkdir("elsewhere", 0700), 0);
    platform::Folder art = platform::Folder::Open("ART");
    ASSERT_TRUE(art.IsOpen());
    // Path keeps the caller's spelling, although the folder on disk is "art".
    EXPECT_EQ(art.Path(), "ART");
    ASSERT_EQ(::rename("art", "art.moved"), 0);
    // From here on the path "art" leads to elsewhere, so a call that looked the path up again
    // would change the wrong folder.
    ASSERT_EQ(::symlink("elsewhere", "art"), 0);
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) {
        // Here each file holds its own name, while its twin in the other folder holds "elsewhere";
        // the contents thus show later which file was moved and whether the other folder was
        // touched.
        testenv::WriteFile(std::string("art.moved/") + name, name);
        testenv::WriteFile(std::string("elsewhere/") + name, "elsewhere");
    }
    ASSERT_EQ(::symlink("../elsewhere/c.bmp", "art.moved/link.bmp"), 0);

    // The link comes first: it keeps the old a.bmp alive under a second name when the next line
    // replaces it.
    EXPECT_TRUE(art.MakeHardLink("A.BMP", "a.bmp.prev"));
    // The target is matched to the existing a.bmp, so no separate "A.bmp" appears.
    EXPECT_TRUE(art.RenameOver("b.bmp", "A.bmp"));
    EXPECT_TRUE(art.Remove("C.bmp"));
    EXPECT_TRUE(art.Remove("link.bmp"));
    EXPECT_FALSE(platform::File::OpenIn(art, "b.bmp", File::kRead).IsOpen());
    EXPECT_EQ(platform::GetLastError(), ENOENT);
    File made = File::OpenIn(art, "new.bmp", File::kWrite, File::kCreate | File::kExclusive, 0600);
    ASSERT_TRUE(made.IsOpen());
    ASSERT_TRUE(made.WriteAll("new", 3));
    // Changes the mode through the open file, from the 0600 it was made with.
    EXPECT_TRUE(made.SetPermissions(0640));
    made.Close();
    EXPECT_TRUE(art.Sync());
    EXPECT_TRUE(art.SyncFileSystem());
    std::vector<std::string> names;
    ASSERT_TRUE(art.List(names));
    std::sort(names.begin(), names.end());
    // Four entries at the start, plus the hard link and new.bmp, less b.bmp, C.bmp and link.bmp,
    // leave three.
    EXPECT_EQ(names, (std::vector<std::string>{"a.bmp", "a.bmp.prev", "new.bmp"}));
    EXPECT_EQ(testenv::ReadFile("art.moved/a.bmp"), "b.bmp");
    EXPECT_EQ(testenv::ReadFile("art.moved/a.bmp.prev"), "a.bmp");
    platform::FileStatus st;
    ASSERT_TRUE(platform::StatPath("art.moved/new.bmp", st));
    EXPECT_EQ(st.permissions, 0640u);
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
        EXPECT_EQ(testenv::ReadFile(std::string("art/") + name), "elsewhere");
    std::string real;
    ASSERT_TRUE(art.RealPath(real));
    std::string moved;
    ASSERT_TRUE(platform::RealPath("art.moved", moved));
    EXPECT_EQ(real, moved);

    // One file, two names: one identity.
    platform::FileStatus kept;
    ASSERT_TRUE(platform::StatEntry(art, "A.BMP.PREV", kept));
    ASSERT_TRUE(platform::StatPath("art.moved/a.bmp", st));
    // a.bmp is now the former b.bmp, so it differs from the kept file. Inode numbers are unique
    // only within one device, which is why the device is compared too.
    EXPECT_NE(kept.inode, st.inode);
    ASSERT_TRUE(platform::StatPath("art.moved/a.bmp.prev", st));
    EXPECT_EQ(kept.device, st.device);
    EXPECT_EQ(kept.inode, st.inode);

    // A link under a name is itself.
    ASSERT_EQ(::symlink("../elsewhere/a.bmp", "art.moved/out.bmp"), 0);
    ASSERT_TRUE(platform::StatEntry(art, "out.bmp", st));
    EXPECT_TRUE(st.symlink);
    EXPECT_FALSE(File::OpenIn(art, "out.bmp", File::kWrite).IsOpen());
    EXPECT_EQ(platform::GetLastError(), ELOOP);
    EXPECT_TRUE(art.MakeHardLink("out.bmp", "out.bmp.prev"));
    ASSERT_TRUE(platform::StatPath("art.moved/out.bmp.prev", st, false));
    EXPECT_TRUE(st.symlink);
    EXPECT_EQ(testenv::ReadFile("elsewhere/a.bmp"), "elsewhere");

    // These are not plain names of one entry. Even "sub/a.bmp", which would stay below the folder,
    // is refused with EINVAL and not ENOENT, so the form of the name decides.
    for (const char* name : {"", ".", "..", "../elsewhere/a.bmp", "sub/a.bmp", "/etc/passwd"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(art.Remove(name));
        EXPECT_EQ(platform::GetLastError(), EINVAL);
        EXPECT_FALSE(File::OpenIn(art, name, File::kRead).IsOpen());
        EXPECT_FALSE(platform::StatEntry(art, name, st));
        EXPECT_FALSE(art.RenameOver("a.bmp", name));
        EXPECT_EQ(platform::GetLastError(), EINVAL);
    }
    EXPECT_EQ(testenv::ReadFile("elsewhere/a.bmp"), "elsewhere");
    EXPECT_FALSE(platform::Folder::Open("art.moved/a.bmp").IsOpen());
    EXPECT_EQ(platform::GetLastError(), ENOTDIR);
    EXPECT_FALSE(platform::Folder::Open("none").IsOpen());
    EXPECT_EQ(platform::GetLastError(), ENOENT);
}

TEST(ProcessAndRandom, IdAndKernelBytes) {
    EXPECT_EQ(platform::CurrentProcessId(), static_cast<unsigned long>(::getpid()));
    unsigned char a[64] = {}, b[64] = {};
    ASSERT_TRUE(platform::RandomBytes(a, sizeof a));
    ASSERT_TRUE(platform::RandomBytes(b, sizeof b));
    // Both buffers start as zeros, so a call that succeeds without filling them fails here. Two
    // random blocks of 512 bits are not equal by chance in practice.
    EXPECT_NE(std::string(reinterpret_cast<char*>(a), sizeof a), std::string(reinterpret_cast<char*>(b), sizeof b));
    EXPECT_TRUE(platform::RandomBytes(a, 0));
}

} // namespace
