/*
 * Exercises a linked list and an array that hold pointers to items, with the stress on order,
 * positions outside the range and who deletes the items. Items count their own destruction in a
 * shared counter, which shows when a container has deleted them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "basekit/foundation/containers/barray.h"
#include "basekit/foundation/containers/blist.h"

namespace {

// Counts its own destructions, so ownership shows.
struct ListItem {
    explicit ListItem(int v, int* deaths = nullptr) : value(v), deaths(deaths) {}
    ~ListItem() {
        if (deaths) ++*deaths;
    }
    int value;
    int* deaths;
};

std::vector<int> Values(const BList<ListItem>& list) {
    std::vector<int> out;
    for (ListItem* item : list) out.push_back(item->value);
    return out;
}

} // namespace

TEST(BListTest, InsertsAtBothEndsAndWalksFromTheHead) {
    // These items live on the stack, so the list must be one that does not delete them.
    ListItem a(1), b(2), c(3);
    BList<ListItem> list;
    EXPECT_EQ(list.InsertLast(&b), 1);
    EXPECT_EQ(list.InsertFirst(&a), 1);
    EXPECT_EQ(list.InsertLast(&c), 1);
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.GetHead()->item, &a);
    EXPECT_EQ(list.GetTail()->item, &c);
    EXPECT_EQ(list.GetAt(2), &c);
    EXPECT_EQ(list.GetAt(3), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);

    EXPECT_EQ(list.First(), &a);
    EXPECT_EQ(list.Next(), &b);
    EXPECT_TRUE(list.Remove(&b));  // the cursor moves on past a removed node
    EXPECT_EQ(list.GetCurrent(), &c);
    EXPECT_EQ(list.Next(), nullptr);
    // Items are found by address, and b has already been taken out.
    EXPECT_FALSE(list.Remove(&b));
    EXPECT_TRUE(list.Remove(&c));
    EXPECT_EQ(list.GetTail()->item, &a);
    EXPECT_EQ(Values(list), (std::vector<int>{1}));
}

TEST(BListTest, DeletesItemsOnlyWhenAsked) {
    int deaths = 0;
    {
        BList<ListItem> owning(true);
        // Items for an owning list must come from new, because its destructor deletes them.
        owning.InsertLast(new ListItem(1, &deaths));
        owning.InsertLast(new ListItem(2, &deaths));
    }
    EXPECT_EQ(deaths, 2);

    // Declared after deaths, so the counter still exists when this item is destroyed at the end of
    // the test.
    ListItem kept(3, &deaths);
    BList<ListItem> list;
    list.InsertLast(&kept);
    list.RemoveAll(false);
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetHead(), nullptr);

    list.InsertLast(new ListItem(4, &deaths));
    // The argument decides, not the constructor: this list was made without ownership, yet it
    // deletes item 4.
    list.RemoveAll(true);
    EXPECT_EQ(deaths, 3);
    EXPECT_TRUE(list.IsEmpty());
}

TEST(BArrayTest, AppendsAndAnswersByPosition) {
    ListItem a(1), b(2);
    BArray<ListItem> array;
    EXPECT_EQ(array.GetCount(), 0);
    // Append returns the position of the new item, starting at 0.
    EXPECT_EQ(array.Append(&a), 0);
    EXPECT_EQ(array.Append(&b), 1);
    EXPECT_EQ(array.GetCount(), 2);
    EXPECT_EQ(array[1], &b);
    EXPECT_EQ(array.GetAt(2), nullptr);
    EXPECT_EQ(array.GetAt(-1), nullptr);
}
