/*
 * Drives CLList, a list of untyped data pointers with one cursor, and compares the returned flag,
 * the cursor's item and its index after each step. The fixture supplies letters whose addresses
 * are the items, so a result can be checked by identity as well as by value. Fill appends letters
 * to a list, the test then places the cursor itself, and Items spells the order out as a string
 * without disturbing that cursor. The last tests cover who frees data and nodes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basekit/foundation/containers/llist.h"

namespace {

// The list's items as a string of single-letter data, head to tail.
std::string Items(CLList& list) {
    // Push and Pop save and restore the cursor around the walk, so Items can be called in the
    // middle of a test. Each item must point to a char: a null item would be dereferenced here.
    std::string out;
    list.Push();
    for (short ok = list.First(); ok; ok = list.Next()) out += *static_cast<char*>(list.Get());
    list.Pop();
    return out;
}

class LListTest : public ::testing::Test {
protected:
    // The list only borrows these addresses, so the calls that free data must not be used on a
    // list made by Fill. Fill can take n up to 8.
    char letters[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    void Fill(CLList& list, int n) {
        for (int i = 0; i < n; ++i) list.InsertLast(&letters[i]);
    }
};

TEST_F(LListTest, EmptyListCursor) {
    CLList list;
    EXPECT_EQ(list.First(), 0);
    EXPECT_EQ(list.Last(), 0);
    // The index is 0 even with no item, so it can't tell an empty list from a cursor on the head;
    // Exists can.
    EXPECT_EQ(list.GetCurrNodeNr(), 0);
    EXPECT_EQ(list.Exists(), 0);
    EXPECT_EQ(list.Get(), nullptr);
    EXPECT_EQ(list.Next(), 0);
    EXPECT_EQ(list.Prev(), 0);
    EXPECT_EQ(list.Delete(1), 0);
    EXPECT_EQ(list.RemoveNode(), nullptr);
}

TEST_F(LListTest, WalkingBothWays) {
    CLList list;
    Fill(list, 3);
    EXPECT_EQ(list.Last(), 1);
    EXPECT_EQ(list.GetCurrNodeNr(), 2);
    EXPECT_EQ(list.Prev(), 1);
    EXPECT_EQ(list.GetCurrNodeNr(), 1);
    EXPECT_EQ(list.Get(), &letters[1]);
    list.First();
    list.Next();
    EXPECT_EQ(list.GetCurrNodeNr(), 1);
    EXPECT_EQ(list.Get(), &letters[1]);

    // Stepping past the tail parks the cursor one behind it: with three items the index becomes 3,
    // and a further Next leaves it there.
    list.Last();
    EXPECT_EQ(list.Next(), 0);
    EXPECT_EQ(list.Exists(), 0);
    EXPECT_EQ(list.GetCurrNodeNr(), 3);
    EXPECT_EQ(list.Next(), 0);
    EXPECT_EQ(list.GetCurrNodeNr(), 3);

    // Stepping back from the head gives index -1, so the two ends stay distinguishable.
    list.First();
    EXPECT_EQ(list.Prev(), 0);
    EXPECT_EQ(list.GetCurrNodeNr(), -1);

    // A number out of range parks the cursor at the item count, 3, and not at the 5 asked for.
    EXPECT_EQ(list.Get(5), nullptr);
    EXPECT_EQ(list.Exists(), 0);
    EXPECT_EQ(list.GetCurrNodeNr(), 3);
    EXPECT_EQ(list.Get(2), &letters[2]);
    EXPECT_EQ(list.GetCurrNodeNr(), 2);
}

// The index follows the current item as others go in ahead of it: C is at 0, then at 1 after A,
// then at 2 after B. Of the insertions into a filled list here, InsertAfter is the one that moves
// the cursor, to D at 3.
TEST_F(LListTest, InsertionsKeepTheCursorOnItsItem) {
    CLList list;
    EXPECT_EQ(list.InsertBefore(&letters[2]), 1);  // empty: only item, current
    EXPECT_EQ(list.Get(), &letters[2]);
    EXPECT_EQ(list.InsertFirst(&letters[0]), 1);
    EXPECT_EQ(list.Get(), &letters[2]);
    EXPECT_EQ(list.GetCurrNodeNr(), 1);
    EXPECT_EQ(list.InsertBefore(&letters[1]), 1);
    EXPECT_EQ(list.Get(), &letters[2]);
    EXPECT_EQ(list.GetCurrNodeNr(), 2);
    EXPECT_EQ(list.InsertAfter(&letters[3]), 1);  // cursor moves to the new item
    EXPECT_EQ(list.Get(), &letters[3]);
    EXPECT_EQ(list.GetCurrNodeNr(), 3);
    EXPECT_EQ(list.InsertLast(&letters[4]), 1);
    EXPECT_EQ(list.GetCurrNodeNr(), 3);
    EXPECT_EQ(Items(list), "ABCDE");
    EXPECT_EQ(list.GetNumNodes(), 5);
    list.First();
    list.InsertBefore(&letters[5]);  // before the head: new head
    EXPECT_EQ(Items(list), "FABCDE");
}

// A result of 0 means that nothing is left in the list, not that the cursor lost its item:
// deleting the tail of three returns 1 although Exists is then 0.
TEST_F(LListTest, DeleteReportsZeroForTheLastItem) {
    CLList list;
    Fill(list, 1);
    list.First();
    EXPECT_EQ(list.Delete(1), 0);
    EXPECT_EQ(list.GetNumNodes(), 0);
    EXPECT_EQ(list.First(), 0);

    Fill(list, 3);
    list.Last();
    EXPECT_EQ(list.Delete(1), 1);
    EXPECT_EQ(list.Exists(), 0);
    EXPECT_EQ(Items(list), "AB");
    // Reaching B through Last shows that the list's end was moved back when C went.
    list.Last();
    EXPECT_EQ(list.Get(), &letters[1]);

    list.First();
    EXPECT_EQ(list.Delete(1), 1);  // the head: cursor on the next item, index stays
    EXPECT_EQ(list.Get(), &letters[1]);
    EXPECT_EQ(list.GetCurrNodeNr(), 0);
}

TEST_F(LListTest, RemovedNodeMovesToAnotherListWithItsData) {
    CLList a, b;
    Fill(a, 3);
    a.Get(1);
    // The node leaves the chain together with its data pointer, and the cursor passes to C, the
    // item after it. InsertLast then links that same node into b.
    CNode* node = a.RemoveNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(a.Get(), &letters[2]);
    EXPECT_EQ(b.InsertLast(node, 1), 1);
    EXPECT_EQ(Items(a), "AC");
    EXPECT_EQ(Items(b), "B");
    b.First();
    EXPECT_EQ(b.Get(), &letters[1]);
}

TEST_F(LListTest, SearchesComparePointersOnly) {
    CLList list;
    Fill(list, 3);
    // Equal in value to letters[1] but at another address, so a search that compared contents
    // would wrongly find it.
    char sameValue = 'B';
    EXPECT_EQ(list.IsItemInList(&sameValue), 0);
    EXPECT_EQ(list.Exists(), 0);
    EXPECT_EQ(list.IsItemInList(&letters[1]), 1);
    EXPECT_EQ(list.Get(), &letters[1]);
    EXPECT_EQ(list.ItemExists(&letters[2]), 1);

    // The result 1 means that the item is in the list, not that it was added: A was there already
    // and the count stays 3.
    EXPECT_EQ(list.IfNotInsertLast(&letters[0]), 1);
    EXPECT_EQ(list.GetNumNodes(), 3);
    EXPECT_EQ(list.IfNotInsertFirst(&letters[3]), 1);
    EXPECT_EQ(Items(list), "DABC");

    EXPECT_EQ(list.DeleteItem(&sameValue), 0);
    EXPECT_EQ(list.DeleteItem(&letters[0]), 1);
    EXPECT_EQ(Items(list), "DBC");
}

TEST_F(LListTest, SavedPositionsStackThirtyTwoDeep) {
    CLList list;
    Fill(list, 3);
    list.Get(1);
    // The same position is saved 32 times; the 33rd Push is refused and must leave the earlier
    // ones intact.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(list.Push(), 1);
    EXPECT_EQ(list.Push(), 0);
    list.Last();
    EXPECT_EQ(list.Pop(), 1);
    EXPECT_EQ(list.Get(), &letters[1]);
    EXPECT_EQ(list.GetCurrNodeNr(), 1);
    // One position was taken back above, so 31 more empty the stack and the next Pop fails.
    for (int i = 0; i < 31; ++i) EXPECT_EQ(list.Pop(), 1);
    EXPECT_EQ(list.Pop(), 0);
}

// MoveFirst takes k items starting at the cursor and puts them before the head in their old order.
// With the cursor on C and k = 2, ABCDE becomes CDABE. It returns 0 and changes nothing when k is
// 0, when the cursor is on the head, or when fewer than k items remain.
TEST_F(LListTest, MoveFirstMovesARunToTheFront) {
    struct Case {
        int cursor;
        long k;
        long result;
        const char* items;
        const char* tail;
    } cases[] = {
        {2, 2, 1, "CDABE", "E"},
        {3, 2, 1, "DEABC", "C"},
        {0, 1, 0, "ABCDE", "E"},  // already the head
        {3, 3, 0, "ABCDE", "E"},  // not enough items
        {2, 0, 0, "ABCDE", "E"},
        {4, 1, 1, "EABCD", "D"},
    };
    for (const Case& c : cases) {
        CLList list;
        Fill(list, 5);
        list.Get(c.cursor);
        EXPECT_EQ(list.MoveFirst(c.k), c.result) << c.cursor << "/" << c.k;
        EXPECT_EQ(Items(list), c.items);
        // Items walks forward from the head and wouldn't notice a stale tail, so the end is
        // checked on its own.
        list.Last();
        EXPECT_EQ(*static_cast<char*>(list.Get()), c.tail[0]);
        if (c.result) {
            list.First();
            list.Last();
            list.Prev();
            list.Next();
            EXPECT_EQ(list.Next(), 0);  // the chain is consistent both ways
        }
    }
    // The cursor stays with its item: C goes from index 2 to 0.
    CLList list;
    Fill(list, 5);
    list.Get(2);
    list.MoveFirst(2);
    EXPECT_EQ(list.GetCurrNodeNr(), 0);
    EXPECT_EQ(list.Get(), &letters[2]);
}

TEST_F(LListTest, KillAllKeepsDataKillAllDataReleasesIt) {
    char* owned = new char[4]{'x', 'y', 'z', 0};
    CLList list;
    list.InsertLast(owned);
    // A null pointer counts as an item too, and KillAll has to cope with it.
    list.InsertLast(nullptr);
    list.KillAll();
    EXPECT_EQ(list.GetNumNodes(), 0);
    EXPECT_STREQ(owned, "xyz");  // still alive

    // Only now is the array given up: KillAllData frees it, and owned must not be read afterwards.
    list.InsertLast(owned);
    list.InsertLast(new char[16]);
    list.KillAllData();  // leak checking shows both arrays released
    EXPECT_EQ(list.GetNumNodes(), 0);
    EXPECT_EQ(list.Exists(), 0);

    list.InsertLast(::operator new(24));
    list.First();
    // The data goes but the node stays, with a null pointer in it. That is why a second call finds
    // nothing to release and returns 0.
    EXPECT_EQ(list.DeleteData(), 1);
    EXPECT_EQ(list.Get(), nullptr);
    EXPECT_EQ(list.DeleteData(), 0);
    EXPECT_EQ(list.GetNumNodes(), 1);
}

TEST_F(LListTest, AssignmentSharesTheChain) {
    CLList a;
    Fill(a, 2);
    {
        CLList b;
        // Both lists now lead to the same nodes. Assigning the empty list later makes b let go of
        // them without freeing, which the last check on a relies on.
        b = a;
        EXPECT_EQ(Items(b), "AB");
        // Only one of them may free the nodes: hand the chain back.
        CLList empty;
        b = empty;
    }
    EXPECT_EQ(Items(a), "AB");
}

} // namespace
