// Named shared memory: creating, attaching, views and lifetime.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/error.h"
#include "platform/namedfile.h"
#include "platform/shm.h"
#include "tests/platform/peers.h"

using platform::SharedMemory;

namespace {
// Looks for the backing file with stat, under the encoded name in the object folder, so the check
// attaches to nothing and cannot itself keep an object alive.
bool ObjectExists(const std::string& name) {
    struct stat st{};
    std::string path = platform::NamedObjectFolder() + "/" + platform::detail::EncodeObjectName('s', name);
    return stat(path.c_str(), &st) == 0;
}
} // namespace

TEST(SharedMemory, CreatedZeroFilledAndSharedWithOpeners) {
    std::string name = peers::UniqueName("shm");
    // Starts as true so that the false expected below must come from Create.
    bool existed = true;
    auto created = SharedMemory::Create(name.c_str(), 2 * 65536, &existed);
    ASSERT_NE(created, nullptr);
    EXPECT_FALSE(existed);
    EXPECT_EQ(created->Size(), 2u * 65536);
    auto view = created->Map(65536, 65536);
    ASSERT_NE(view, nullptr);
    for (size_t i = 0; i < view->Size(); i += 4096) ASSERT_EQ(view->Data()[i], 0) << i;

    auto opened = SharedMemory::Open(name.c_str());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->Size(), 2u * 65536);
    auto other = opened->Map(0, 2 * 65536);
    ASSERT_NE(other, nullptr);
    std::memcpy(view->Data(), "xyz", 3);
    // The first view begins at byte 65536 of the object, so its byte 0 is byte 65536 of the
    // whole-object mapping.
    EXPECT_EQ(std::memcmp(other->Data() + 65536, "xyz", 3), 0);

    // Attaching keeps the existing size.
    auto again = SharedMemory::Create(name.c_str(), 65536, &existed);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(existed);
    EXPECT_EQ(again->Size(), 2u * 65536);
}

TEST(SharedMemory, ViewsMustLieInsideTheObject) {
    std::string name = peers::UniqueName("range");
    auto shm = SharedMemory::Create(name.c_str(), 3 * 65536);
    ASSERT_NE(shm, nullptr);
    // The object is 196608 bytes long. A length may be odd, such as 20, but offset 4096 is refused
    // where multiples of 65536 pass. The last case has offset 2^64 - 65536, so offset + length
    // wraps to 0 and a plain test of the sum against the size would let it through.
    struct Case {
        uint64_t offset;
        size_t length;
        bool ok;
    } cases[] = {
        {0, 20, true},          {0, 3 * 65536, true},  {2 * 65536, 65536, true},
        {0, 3 * 65536 + 1, false}, {65536, 2 * 65536 + 1, false}, {4096, 20, false},
        {3 * 65536, 1, false},  {0, 0, false},          {~0ull - 65535, 65536, false},
    };
    for (const Case& c : cases) {
        auto view = shm->Map(c.offset, c.length);
        EXPECT_EQ(view != nullptr, c.ok) << c.offset << "+" << c.length;
        if (!c.ok) {
            EXPECT_EQ(platform::GetLastError(), EINVAL);
        }
    }
}

TEST(SharedMemory, LivesWhileAHandleOrViewIsOpen) {
    std::string name = peers::UniqueName("life");
    EXPECT_EQ(SharedMemory::Open(name.c_str()), nullptr);
    EXPECT_EQ(platform::GetLastError(), ENOENT);
    EXPECT_EQ(SharedMemory::Create(name.c_str(), 0), nullptr);

    auto shm = SharedMemory::Create(name.c_str(), 65536);
    ASSERT_NE(shm, nullptr);
    auto view = shm->Map(0, 65536);
    ASSERT_NE(view, nullptr);
    view->Data()[100] = 7;
    shm.reset();
    auto reopened = SharedMemory::Open(name.c_str());
    ASSERT_NE(reopened, nullptr) << "the view keeps it";
    reopened.reset();
    // With both handles gone the view is the last holder, and dropping it must remove the backing
    // file too.
    view.reset();
    EXPECT_FALSE(ObjectExists(name));
    EXPECT_EQ(SharedMemory::Open(name.c_str()), nullptr);

    bool existed = true;
    auto fresh = SharedMemory::Create(name.c_str(), 65536, &existed);
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(existed);
    // The byte set to 7 above reads 0, so the name now leads to new memory and not to the old
    // object.
    EXPECT_EQ(fresh->Map(0, 65536)->Data()[100], 0);
}

TEST(SharedMemory, ACrashedCreatorLeavesNothingToOpen) {
    std::string name = peers::UniqueName("crash");
    peers::Child child([&](peers::Child& self) {
        auto shm = SharedMemory::Create(name.c_str(), 65536);
        if (!shm) return 1;
        shm->Map(0, 65536)->Data()[0] = 9;
        self.Send('C');
        // Waits here holding the handle; the parent sends nothing and kills the child instead, so
        // no destructor runs.
        self.Receive();
        return 0;
    });
    ASSERT_EQ(child.Receive(), 'C');
    {
        // Scoped so that the parent's own handle and view are closed before the kill; an open one
        // would keep the object alive.
        auto open = SharedMemory::Open(name.c_str());
        ASSERT_NE(open, nullptr);
        EXPECT_EQ(open->Map(0, 65536)->Data()[0], 9);
    }
    child.Kill();
    EXPECT_EQ(SharedMemory::Open(name.c_str()), nullptr);
    EXPECT_FALSE(ObjectExists(name));
}
