// Named and unnamed mutexes: per-thread recursive ownership, abandonment,
// presence across processes and the user's own object folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include "platform/error.h"
#include "platform/namedfile.h"
#include "platform/namedobjects.h"
#include "platform/shm.h"
#include "tests/platform/peers.h"
#include "tests/support/fulldisk.h"

using platform::Mutex;
using platform::WaitResult;

using peers::OnOtherThread;

namespace {

// The folder is asked for on each call, so the path follows the environment of the moment.
std::string ObjectFile(const std::string& name) {
    return platform::NamedObjectFolder() + "/" + platform::detail::EncodeObjectName('m', name);
}

bool FileExists(const std::string& path) {
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

// For a child process: a /dev/shm of its own (an empty tmpfs in a mount
// namespace of its own), so that what it puts there is seen by no one
// else. False when the system allows no mount namespace.
bool OwnDevShm() { return fulldisk::OwnMounts() && fulldisk::MountTmpfs("/dev/shm", "mode=1777"); }

} // namespace

// A file name is the kind letter, a dash and the object's name, with other bytes written as a
// percent sign and two upper-case hex digits: a backslash (0x5C) becomes %5C. The percent sign is
// itself encoded, so that a name containing "%2F" cannot meet the file of one containing a slash.
TEST(NamedObjectName, EncodesEveryByteOutsideThePlainSet) {
    struct Case {
        char kind;
        std::string name;
        std::string file;
    } cases[] = {
        {'m', "Setup_Instance", "m-Setup_Instance"},
        {'s', "SMS_{3A7E}-chat.x", "s-SMS_{3A7E}-chat.x"},
        {'m', "Global\\lobby run", "m-Global%5Clobby%20run"},
        {'m', "a/b%c", "m-a%2Fb%25c"},
        {'m', "\xC3\xA9", "m-%C3%A9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::detail::EncodeObjectName(c.kind, c.name), c.file) << c.name;
    }
    // With the two characters of the prefix, 253 makes 255, the usual Linux limit for a file name;
    // 254 would make 256 and yields an empty string, which Create reports as ENAMETOOLONG.
    EXPECT_EQ(platform::detail::EncodeObjectName('m', std::string(253, 'x')), "m-" + std::string(253, 'x'));
    EXPECT_EQ(platform::detail::EncodeObjectName('m', std::string(254, 'x')), "");
    EXPECT_EQ(Mutex::Create(std::string(300, 'x').c_str()), nullptr);
    EXPECT_EQ(platform::GetLastError(), ENAMETOOLONG);
}

TEST(NamedObjectFolder, IsTheUsersOwn) {
    std::string folder = platform::NamedObjectFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.find("/zr-" + std::to_string(geteuid())), std::string::npos);
    struct stat st{};
    // lstat does not follow links, so a symbolic link to a folder would fail the check below.
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    std::string name = peers::UniqueName("mode");
    // The handle has to stay open while the file is examined, since the file goes with the last
    // handle.
    auto m = Mutex::Create(name.c_str());
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(stat(ObjectFile(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The runtime folder is the user's alone and is used whenever it is set.
TEST(NamedObjectFolder, LivesInTheRuntimeFolderWhenItIsSet) {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // A copy, because the pointer from getenv may not survive the setenv below.
    const std::string saved = old ? old : "";
    char pattern[] = "/tmp/zr-runtime-XXXXXX";
    // mkdtemp makes the folder with mode 0700, private enough to be accepted until the chmod
    // further down opens it.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string runtime = pattern;
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    const std::string expected = runtime + "/zr-" + std::to_string(geteuid());
    EXPECT_EQ(platform::NamedObjectFolder(), expected);
    const std::string name = peers::UniqueName("runtime");
    {
        // The inner scope closes the mutex and so removes its file; rmdir below only removes an
        // empty folder.
        auto m = Mutex::Create(name.c_str());
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(FileExists(expected + "/" + platform::detail::EncodeObjectName('m', name)));
    }
    rmdir(expected.c_str());

    // A runtime folder that others can enter is not used.
    chmod(runtime.c_str(), 0755);
    // The refusal is final: there is no falling back to the home folder, and Create fails as well.
    EXPECT_EQ(platform::NamedObjectFolder(), "");
    EXPECT_EQ(platform::GetLastError(), EACCES);
    EXPECT_EQ(Mutex::Create(name.c_str()), nullptr);

    rmdir(runtime.c_str());
    // The variable belongs to the whole process and later tests read it, so one that was unset is
    // unset again, not left empty.
    if (old) {
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
}

// Without a runtime folder, the objects live in the user's home, where no
// other user can make the folder's name first. A shared folder such as
// /dev/shm is never used: there another user may have made it already.
TEST(NamedObjectFolder, WithoutARuntimeFolderLivesInTheHome) {
    char pattern[] = "/tmp/zr-home-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string home = pattern;
    const std::string expected = home + "/.cache/zr-" + std::to_string(geteuid());
    // The work is done in a child so that its mounts and environment changes end with it. Each
    // exit code from 10 to 16 names the step that failed.
    peers::Child child([&](peers::Child&) {
        if (!OwnDevShm()) return 10;
        // The name taken first: by another user where this one may give
        // the folder away, else open to everyone, which counts the same.
        const std::string taken = "/dev/shm/zr-" + std::to_string(geteuid());
        if (mkdir(taken.c_str(), 0700) != 0) return 11;
        if (chown(taken.c_str(), 65534, 65534) != 0 && chmod(taken.c_str(), 0777) != 0) return 12;
        unsetenv("XDG_RUNTIME_DIR");
        setenv("HOME", home.c_str(), 1);
        // The home is fresh and has no .cache yet, so that level has to be made on the way too.
        if (platform::NamedObjectFolder() != expected) return 13;
        const std::string name = peers::UniqueName("home");
        auto mutex = Mutex::Create(name.c_str());
        auto memory = platform::SharedMemory::Create(name.c_str(), 4096);
        if (!mutex || !memory || mutex->Wait(0) != WaitResult::kAcquired) return 14;
        struct stat st{};
        if (lstat(expected.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 0777) != 0700) return 15;
        // The mutex and the shared memory have the same name; the kind letters m and s keep their
        // files apart.
        return FileExists(expected + "/" + platform::detail::EncodeObjectName('m', name)) &&
                       FileExists(expected + "/" + platform::detail::EncodeObjectName('s', name))
                   ? 0
                   : 16;
    });
    ASSERT_TRUE(child.Started());
    // 10: no namespace for a /dev/shm of its own; 13: another folder.
    EXPECT_EQ(child.Wait(), 0);
    std::filesystem::remove_all(home);
}

// On a full disk (the runtime folder a full tmpfs) a new object fails with
// ENOSPC and leaves no file, whatever its kind; its room is taken when it is
// made, never found missing on its first write (a bus error). An object
// that others have open is attached as ever, and once there is room again
// new ones are made.
TEST(NamedObjectFolder, OnAFullDiskANewObjectFailsWithNoSpace) {
    char pattern[] = "/tmp/zr-full-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string runtime = pattern;
    peers::Child child([&](peers::Child&) {
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        std::unique_ptr<Mutex> kept;
        EXPECT_TRUE(fulldisk::MakeFull(runtime, "1m", [&] {
            // The mounted tmpfs hides the private folder made by mkdtemp, so its own root needs
            // mode 0700 to be accepted as a runtime folder. The kept mutex has to be made here,
            // while there is still room.
            if (chmod(runtime.c_str(), 0700) != 0) return false;
            kept = Mutex::Create("kept");
            return kept != nullptr;
        }));
        const std::string folder = platform::NamedObjectFolder();
        EXPECT_FALSE(folder.empty());
        const struct {
            const char* kind;
            std::function<bool()> create;
        } cases[] = {
            {"mutex", [] { return Mutex::Create("new") != nullptr; }},
            {"event", [] { return platform::NamedEvent::Create("new") != nullptr; }},
            {"shared memory", [] { return platform::SharedMemory::Create("new", 65536) != nullptr; }},
        };
        for (const auto& c : cases) {
            // Cleared first, so that ENOSPC is known to come from this attempt and not from the
            // one before.
            platform::SetLastError(0);
            EXPECT_FALSE(c.create()) << c.kind;
            EXPECT_EQ(platform::GetLastError(), ENOSPC) << c.kind;
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "only the kept mutex";
        bool existed = false;
        // Attaching uses the file that the kept mutex already has, so the full disk does not
        // matter.
        auto again = Mutex::Create("kept", &existed);
        EXPECT_TRUE(again && existed) << "attached";

        EXPECT_EQ(unlink((runtime + "/filler").c_str()), 0);
        for (const auto& c : cases) EXPECT_TRUE(c.create()) << c.kind << " with room again";
        // The child's failed expectations are recorded only in its own process; the exit code is
        // what carries them to the parent.
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.Wait(), 0) << "the child's checks failed (see above), or it died of a signal";
    std::filesystem::remove_all(runtime);
}

// An empty name makes an unnamed mutex, and both sorts must obey the same rules. The owner's waits
// are counted: two waits need two releases before another thread can get in, and a third release
// fails with EPERM.
TEST(PlatformMutex, OwnershipIsPerThreadAndRecursive) {
    for (bool named : {false, true}) {
        std::string name = named ? peers::UniqueName("rec") : std::string();
        auto m = Mutex::Create(name.c_str());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Wait(0), WaitResult::kAcquired);
        EXPECT_EQ(m->Wait(platform::kInfinite), WaitResult::kAcquired);
        // Asked from another thread, because the owner's own wait would succeed at once and raise
        // the count.
        EXPECT_EQ(OnOtherThread([&] { return m->Wait(0); }), WaitResult::kTimeout);
        EXPECT_EQ(OnOtherThread([&] { return m->Wait(1); }), WaitResult::kTimeout);
        // Another thread cannot release it.
        EXPECT_FALSE(OnOtherThread([&] { return m->Release(); }));
        EXPECT_TRUE(m->Release());
        EXPECT_EQ(OnOtherThread([&] { return m->Wait(0); }), WaitResult::kTimeout) << "still held once";
        EXPECT_TRUE(m->Release());
        EXPECT_FALSE(m->Release());
        EXPECT_EQ(platform::GetLastError(), EPERM);
        EXPECT_EQ(OnOtherThread([&] {
                      WaitResult r = m->Wait(0);
                      // Released on the thread that took it, before that thread ends; otherwise
                      // the mutex would count as abandoned.
                      m->Release();
                      return r;
                  }),
                  WaitResult::kAcquired);
    }
}

TEST(PlatformMutex, AThreadThatEndsOwningItAbandonsIt) {
    for (bool named : {false, true}) {
        std::string name = named ? peers::UniqueName("thr") : std::string();
        auto m = Mutex::Create(name.c_str());
        ASSERT_NE(m, nullptr);
        // After join the owner has surely ended, so the wait below needs no timeout.
        std::thread([&] { EXPECT_EQ(m->Wait(0), WaitResult::kAcquired); }).join();
        // kAbandoned still hands over the ownership, which is why the release after it succeeds.
        EXPECT_EQ(m->Wait(0), WaitResult::kAbandoned);
        EXPECT_TRUE(m->Release());
        EXPECT_EQ(m->Wait(0), WaitResult::kAcquired) << "abandoned only once";
        EXPECT_TRUE(m->Release());
    }
}

TEST(PlatformMutex, HandlesOfOneNameShareTheMutex) {
    std::string name = peers::UniqueName("share");
    // Here and below, existed starts as the opposite of the expected answer, so the check passes
    // only if Create writes it.
    bool existed = true;
    auto first = Mutex::Create(name.c_str(), &existed);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(existed);
    auto second = Mutex::Create(name.c_str(), &existed);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(existed);
    auto third = Mutex::Open(name.c_str());
    ASSERT_NE(third, nullptr);

    ASSERT_EQ(first->Wait(0), WaitResult::kAcquired);
    EXPECT_EQ(third->Wait(0), WaitResult::kAcquired) << "same thread, same mutex: recursive";
    EXPECT_EQ(OnOtherThread([&] { return second->Wait(0); }), WaitResult::kTimeout);
    // The count belongs to the mutex, not to a handle: what first and third acquired can be
    // released through second and first.
    EXPECT_TRUE(second->Release());
    EXPECT_TRUE(first->Release());
}

TEST(PlatformMutex, VanishesWithItsLastHandle) {
    std::string name = peers::UniqueName("vanish");
    EXPECT_EQ(Mutex::Open(name.c_str()), nullptr);
    EXPECT_EQ(platform::GetLastError(), ENOENT);
    {
        auto a = Mutex::Create(name.c_str());
        auto b = Mutex::Open(name.c_str());
        ASSERT_NE(b, nullptr);
        // The handle that created the mutex goes first; the opened one alone must keep the file in
        // place.
        a.reset();
        EXPECT_TRUE(FileExists(ObjectFile(name)));
    }
    EXPECT_FALSE(FileExists(ObjectFile(name)));
    EXPECT_EQ(Mutex::Open(name.c_str()), nullptr);
    bool existed = true;
    // This handle is a temporary and closes at the end of the statement. That existed comes back
    // false shows that nothing of the earlier mutex was left.
    EXPECT_NE(Mutex::Create(name.c_str(), &existed), nullptr);
    EXPECT_FALSE(existed);
}

TEST(PlatformMutex, HeldByAnotherProcess) {
    std::string name = peers::UniqueName("proc");
    auto mine = Mutex::Create(name.c_str());
    ASSERT_NE(mine, nullptr);
    // The child sends L once it owns the mutex and holds it until it receives R, so the parent's
    // two timeouts in between do not depend on timing.
    peers::Child child([&](peers::Child& self) {
        bool existed = false;
        auto m = Mutex::Create(name.c_str(), &existed);
        if (!m || !existed || m->Wait(0) != WaitResult::kAcquired) return 1;
        self.Send('L');
        if (self.Receive() != 'R') return 2;
        return m->Release() ? 0 : 3;
    });
    ASSERT_EQ(child.Receive(), 'L');
    EXPECT_EQ(mine->Wait(0), WaitResult::kTimeout);
    EXPECT_EQ(mine->Wait(1), WaitResult::kTimeout);
    child.Send('R');
    // R is already on its way, so this wait ends when the child releases. A proper release gives
    // kAcquired, where a death would give kAbandoned.
    EXPECT_EQ(mine->Wait(platform::kInfinite), WaitResult::kAcquired);
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_TRUE(mine->Release());
}

TEST(PlatformMutex, AProcessThatDiesOwningItAbandonsIt) {
    std::string name = peers::UniqueName("dies");
    auto mine = Mutex::Create(name.c_str());
    ASSERT_NE(mine, nullptr);
    peers::Child child([&](peers::Child& self) {
        auto m = Mutex::Open(name.c_str());
        if (!m || m->Wait(0) != WaitResult::kAcquired) return 1;
        self.Send('L');
        // Nothing is ever sent to this child: it stays here, owning the mutex, until it is killed.
        self.Receive();
        return 0;
    });
    ASSERT_EQ(child.Receive(), 'L');
    child.Kill();
    // The parent's handle kept the mutex alive through the child's death, so the next to wait
    // learns that the owner died.
    EXPECT_EQ(mine->Wait(platform::kInfinite), WaitResult::kAbandoned);
    EXPECT_TRUE(mine->Release());
}

// Unlike the test before, no handle outlives the child here, so the file left behind stands for
// nothing and its old state must not be taken over.
TEST(PlatformMutex, ObjectsLeftByACrashCountAsGone) {
    std::string name = peers::UniqueName("stale");
    peers::Child child([&](peers::Child& self) {
        auto m = Mutex::Create(name.c_str());
        if (!m || m->Wait(0) != WaitResult::kAcquired) return 1;
        self.Send('L');
        self.Receive();
        return 0;
    });
    ASSERT_EQ(child.Receive(), 'L');
    // This handle closes at the end of the statement, so the child is the only holder when it is
    // killed.
    EXPECT_NE(Mutex::Open(name.c_str()), nullptr) << "open while the child lives";
    child.Kill();
    EXPECT_TRUE(FileExists(ObjectFile(name))) << "a crash leaves the file";
    // Open finds the file but nobody alive behind it: it reports ENOENT and removes the file as
    // well.
    EXPECT_EQ(Mutex::Open(name.c_str()), nullptr);
    EXPECT_EQ(platform::GetLastError(), ENOENT);
    EXPECT_FALSE(FileExists(ObjectFile(name)));

    // The same crash again, but this time Create meets the leftover file itself, with no Open
    // before it to clear it away.
    peers::Child again([&](peers::Child& self) {
        auto m = Mutex::Create(name.c_str());
        if (!m || m->Wait(0) != WaitResult::kAcquired) return 1;
        self.Send('L');
        self.Receive();
        return 0;
    });
    ASSERT_EQ(again.Receive(), 'L');
    again.Kill();
    bool existed = true;
    auto fresh = Mutex::Create(name.c_str(), &existed);
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(existed);
    EXPECT_EQ(fresh->Wait(0), WaitResult::kAcquired) << "new, not abandoned";
    EXPECT_TRUE(fresh->Release());
}

TEST(PlatformMutex, AForkedChildDoesNotInheritHandles) {
    std::string name = peers::UniqueName("inherit");
    auto mine = Mutex::Create(name.c_str());
    ASSERT_NE(mine, nullptr);
    ASSERT_EQ(mine->Wait(0), WaitResult::kAcquired);
    peers::Child child([&](peers::Child&) {
        // The parent's thread owns it; the child is someone else.
        auto m = Mutex::Open(name.c_str());
        // Open succeeds because the parent holds the mutex, and the timeout shows that the
        // parent's ownership did not pass to the child with the copied memory.
        if (!m || m->Wait(0) != WaitResult::kTimeout) return 1;
        // Closes the child's only handle of its own before it exits; the file must stay, since the
        // parent still has the mutex open.
        m.reset();
        return 0;
    });
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_TRUE(FileExists(ObjectFile(name))) << "the child's close does not remove the parent's mutex";
    EXPECT_TRUE(mine->Release());
}
