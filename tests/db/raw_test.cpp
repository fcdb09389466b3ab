/*
 * Checks a file of variable-length entries, each a 40-byte header followed by its data, found by
 * user, text identifier and number. Lookups walk from entry to entry by the stored data size, so a
 * wrong size hides what comes after it. The tests write through the connection, compare or damage
 * the raw bytes, and then check that reads, writes and deletes stop without changing the file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/db/dbtest.h"

class RawDbTest : public DbTest {
protected:
    // A failed call and a result of 0 both come back as 0, so the tests that need the reason also
    // look in the log.
    long Write(unsigned long user, const char* type1, unsigned long type2, const std::string& data) {
        long result = -1;
        const long answer = db.WriteRaw(user, 0, const_cast<char*>(type1), type2,
                                        const_cast<char*>(data.data()), data.size(), result);
        return answer == 1 ? result : 0;
    }
    // The data, or "<none>" when the read fails.
    std::string Read(unsigned long user, const char* type1, unsigned long type2) {
        void* data = nullptr;
        unsigned long size = 0;
        long result = 0;
        if (db.ReadRaw(user, const_cast<char*>(type1), type2, data, size, result) != 1) {
            // A failed read must hand out no buffer, since nothing would free it here.
            EXPECT_EQ(data, nullptr);
            return "<none>";
        }
        std::string out(static_cast<char*>(data), size);
        // After a successful read the buffer belongs to the caller. It is freed as an array of
        // unsigned char, not through the void pointer.
        delete[] static_cast<unsigned char*>(data);
        return out;
    }
    // Three answers: 1 for found, 0 for not found, and -1 when the walk itself failed.
    long Exists(unsigned long user, const char* type1, unsigned long type2) {
        long exists = -1;
        return db.CheckExistingRaw(user, const_cast<char*>(type1), type2, exists) == 1 ? exists : -1;
    }
    long Delete(unsigned long user, const char* type1, unsigned long type2) {
        long result = 0;
        return db.DeleteRaw(user, const_cast<char*>(type1), type2, result) * result;
    }
    // This overload takes no number and deletes the user's entries with that identifier whatever
    // their number is.
    long DeleteAllKeys(unsigned long user, const char* type1) {
        long result = 0;
        return db.DeleteRaw(user, const_cast<char*>(type1), result) * result;
    }
};

TEST_F(RawDbTest, DeletedEntryKeepsOnlyItsMagicAndSize) {
    ASSERT_EQ(Write(5, "reconnectLog", 7, "abc"), 1);
    const Bytes written = FileBytes("c2dbraw.db");
    // The 40-byte header plus the three bytes of "abc". The magic is at 0, the in-use mark at 4,
    // the user at 8, the data size at 12, the identifier at 16 and the number at 36, with the low
    // byte first.
    ASSERT_EQ(written.size(), 43u);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 16),
              (Bytes{'R', 'W', 'D', 'B', 1, 0, 0, 0, 5, 0, 0, 0, 3, 0, 0, 0}));
    EXPECT_EQ(std::string(written.begin() + 16, written.begin() + 28), "reconnectLog");
    EXPECT_EQ(written[36], 7);
    ASSERT_EQ(Delete(5, "reconnectLog", 7), 1);
    // The size stays because a walk needs it to step over the dead entry: 40 + 3 leads to the next
    // header. The user, identifier, number and data become zero.
    Bytes erased(43, 0);
    std::memcpy(erased.data(), "RWDB", 4);
    erased[12] = 3;
    EXPECT_EQ(FileBytes("c2dbraw.db"), erased);
}

TEST_F(RawDbTest, WriteFindReadAndReplace) {
    EXPECT_EQ(Exists(5, "varStore", 1), 0);  // the missing file is created empty
    EXPECT_EQ(testenv::ReadFile("c2dbraw.db"), "");
    EXPECT_EQ(Read(5, "varStore", 1), "<none>");
    EXPECT_TRUE(Logged("ReadRaw: Unable to find identifier"));

    ASSERT_EQ(Write(5, "varStore", 1, "one"), 1);
    ASSERT_EQ(Write(5, "varStore", 2, "two"), 1);
    ASSERT_EQ(Write(6, "varStore", 1, "other"), 1);
    ASSERT_EQ(Write(5, "", 0, ""), 1);  // empty identifier, no data
    EXPECT_EQ(Read(5, "", 0), "");
    EXPECT_EQ(Read(5, "varStore", 2), "two");
    EXPECT_EQ(Exists(5, "VarStore", 1), 0);  // case counts

    const Bytes before = FileBytes("c2dbraw.db");
    // An existing key is not overwritten. To replace a value, the entry has to be deleted first,
    // as happens further down.
    EXPECT_EQ(Write(5, "varStore", 1, "again"), 0);
    EXPECT_TRUE(Logged("WriteRaw: Identifier already exists"));
    EXPECT_EQ(FileBytes("c2dbraw.db"), before);

    ASSERT_EQ(DeleteAllKeys(5, "varStore"), 1);
    EXPECT_EQ(Exists(5, "varStore", 1), 0);
    EXPECT_EQ(Exists(5, "varStore", 2), 0);
    EXPECT_EQ(Read(6, "varStore", 1), "other");
    ASSERT_EQ(Write(5, "varStore", 1, "again"), 1);
    EXPECT_EQ(Read(5, "varStore", 1), "again");
    // The new entry takes 40 + 5 bytes at the end. The deleted entries keep their place, so the
    // file grows.
    EXPECT_EQ(FileBytes("c2dbraw.db").size(), before.size() + 45);
    EXPECT_EQ(Delete(9, "none", 1), 1);  // nothing to delete still succeeds

    // Starts at 9 so that the 0 below must come from the call.
    unsigned long count = 9;
    long result = 0;
    EXPECT_EQ(db.CountUserRaw(5, const_cast<char*>("varStore"), count, result), 1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(db.DeleteRaw(5, result), 0);
}

TEST_F(RawDbTest, IdentifierLengthIsCheckedBeforeTheFileIsOpened) {
    // The identifier field runs from offset 16 to 35. Nineteen characters and a terminating zero
    // fill it; twenty would leave no room for the zero.
    const std::string nineteen(19, 'x');
    const std::string twenty(20, 'x');
    EXPECT_EQ(Write(1, nineteen.c_str(), 0, "d"), 1);
    EXPECT_EQ(Read(1, nineteen.c_str(), 0), "d");
    std::remove("c2dbraw.db");
    EXPECT_EQ(Write(1, twenty.c_str(), 0, "d"), 0);
    EXPECT_EQ(Read(1, twenty.c_str(), 0), "<none>");
    EXPECT_EQ(Exists(1, twenty.c_str(), 0), -1);
    EXPECT_EQ(Delete(1, twenty.c_str(), 0), 0);
    for (const char* op : {"WriteRaw", "ReadRaw", "CheckExistingRaw", "DeleteRawInternal"}) {
        EXPECT_TRUE(Logged(std::string(op) + ": Type1 identifier is to long")) << op;
    }
    EXPECT_FALSE(testenv::ReadFile("c2dbraw.db").size());
}

TEST_F(RawDbTest, DamagedFilesStopTheWalk) {
    ASSERT_EQ(Write(1, "a", 0, "0123456789"), 1);
    const Bytes good = FileBytes("c2dbraw.db");

    // A file that ends inside a header.
    Bytes torn = good;
    torn.insert(torn.end(), {'R', 'W', 'D', 'B', 1});
    WriteBytes("c2dbraw.db", torn);
    // User 2 has no entry, so the walk passes the good one and meets the five stray bytes. That is
    // an error (-1), not "not found" (0).
    EXPECT_EQ(Exists(2, "a", 0), -1);
    EXPECT_TRUE(Logged("CheckExistingRaw: Unable to read whole header"));
    EXPECT_EQ(Exists(1, "a", 0), 1);  // found before the damage

    // A header that is not one.
    Bytes corrupt = good;
    // Forty bytes make a complete header, so reading it succeeds and its content is what gets
    // refused.
    corrupt.insert(corrupt.end(), 40, 'z');
    WriteBytes("c2dbraw.db", corrupt);
    EXPECT_EQ(DeleteAllKeys(2, "a"), 0);
    EXPECT_TRUE(Logged("DeleteRawInternal: Corrupt header"));

    // A size past the end of the file: nothing is allocated for it, and a
    // delete writes nothing.
    Bytes huge = good;
    // The four size bytes, low byte first, now read 0x7FFFFFFF, which is 2147483647, in a file of
    // 50 bytes.
    huge[12] = 0xFF;
    huge[13] = 0xFF;
    huge[14] = 0xFF;
    huge[15] = 0x7F;
    WriteBytes("c2dbraw.db", huge);
    EXPECT_EQ(Read(1, "a", 0), "<none>");
    EXPECT_TRUE(Logged("ReadRaw: Unable to read all data required"));
    EXPECT_EQ(Delete(1, "a", 0), 0);
    EXPECT_EQ(FileBytes("c2dbraw.db"), huge);
}

// A damaged size in the middle of the file: the entries behind it are
// other players' records, which neither a delete nor a write may touch.
TEST_F(RawDbTest, ADamagedSizeChangesNoByteOfTheFile) {
    ASSERT_EQ(Write(1, "varStore", 1, "aaaa"), 1);
    ASSERT_EQ(Write(1, "varStore", 2, "bbbb"), 1);
    ASSERT_EQ(Write(2, "pendingCash", 0, "cccc"), 1);
    Bytes file = FileBytes("c2dbraw.db");
    ASSERT_EQ(file.size(), 3u * 44);
    // The size was 4, and 0x10 in its second byte adds 16 * 256 = 4096. The data starts at 84 and
    // would end at 4184, far behind the 132 bytes of the file.
    file[44 + 13] = 0x10;  // the second entry claims 4100 bytes
    WriteBytes("c2dbraw.db", file);

    EXPECT_EQ(Delete(1, "varStore", 2), 0);
    EXPECT_EQ(FileBytes("c2dbraw.db"), file);
    EXPECT_TRUE(Logged("DeleteRawInternal: The entry's data size runs past the end of the file; nothing is deleted"));
    // The matches have to be checked before the first one is erased. Deleting while walking would
    // already have cleared entry one when the damage in entry two showed up.
    EXPECT_EQ(DeleteAllKeys(1, "varStore"), 0);  // the first match is not deleted either
    EXPECT_EQ(FileBytes("c2dbraw.db"), file);
    EXPECT_EQ(Read(1, "varStore", 1), "aaaa");

    // The third entry is hidden, not gone: no second one is made for its key.
    EXPECT_EQ(Exists(2, "pendingCash", 0), 0);
    // The lookup answers "not found", yet the write refuses: with an entry of unknown extent in
    // the way, the key cannot be known to be free.
    EXPECT_EQ(Write(2, "pendingCash", 0, "dddd"), 0);
    EXPECT_EQ(FileBytes("c2dbraw.db"), file);
    EXPECT_TRUE(Logged("WriteRaw: An entry's data size runs past the end of the file; nothing is written"));

    // An entry before the damage is still deleted as usual.
    EXPECT_EQ(Delete(1, "varStore", 1), 1);
    // Erasing overwrites the entry in place, so the length stays at 132 and the bytes from 44 on,
    // the damaged size included, are unchanged.
    const Bytes after = FileBytes("c2dbraw.db");
    ASSERT_EQ(after.size(), file.size());
    EXPECT_EQ(after[4], 0);                                 // no longer used
    EXPECT_EQ(Bytes(after.begin() + 40, after.begin() + 44), Bytes(4, 0));
    EXPECT_EQ(Bytes(after.begin() + 44, after.end()), Bytes(file.begin() + 44, file.end()));
}
