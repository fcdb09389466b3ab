// CAvlBinaryTree: order, balance after every change (checked against
// std::multiset), equal keys, walks, copies and the per-thread node pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "basekit/foundation/containers/avltree.h"
#include "basekit/foundation/containers/objpool.h"
#include "basekit/foundation/threads/threadlocal.h"
#include "tests/support/testenv.h"

namespace {

// The tree under test stores pointers to these items and orders them by key; seq takes no part in
// the comparison, so a test can tell equal keys apart.
struct AvlItem {
    int key;
    int seq;  // insertion order
};

// Tests the two orders separately rather than returning x - y, which could overflow for distant
// keys. A probe with the right key and seq -1 therefore equals any stored item with that key.
long CompareItems(void* a, void* b) {
    int x = static_cast<AvlItem*>(a)->key, y = static_cast<AvlItem*>(b)->key;
    return x < y ? -1 : x > y ? 1 : 0;
}

// Height of the subtree; -1 where a balance is out of range or does not
// match the heights.
int CheckedHeight(const CAvlBinaryTreeNode* n) {
    // An empty subtree counts as height 0, so a leaf must have balance 0 and gets height 1.
    if (!n) return 0;
    int left = CheckedHeight(n->m_left);
    int right = CheckedHeight(n->m_right);
    // A failed child is tested first and passed up, so the result at the root speaks for the whole
    // tree. Without that, left -1 and right 0 would give a difference of 1 and could match a
    // balance of 1.
    if (left < 0 || right < 0 || n->m_balance != right - left || std::abs(n->m_balance) > 1) return -1;
    return 1 + std::max(left, right);
}

// The walk's position is kept in the tree itself, so calling this disturbs a full traversal
// already under way on the same tree. Init must come first, and Exists is asked before Get on each
// round.
std::vector<AvlItem*> Walk(CAvlBinaryTree& tree) {
    std::vector<AvlItem*> items;
    for (tree.FullTraversal_Init(); tree.FullTraversal_Exists(); tree.FullTraversal_Next()) {
        items.push_back(static_cast<AvlItem*>(tree.FullTraversal_Get()));
    }
    tree.FullTraversal_Exit();
    return items;
}

// The walk holds the model's keys in order, equal keys in insertion order.
void ExpectMatches(CAvlBinaryTree& tree, const std::multiset<int>& model) {
    std::vector<AvlItem*> items = Walk(tree);
    std::vector<int> keys;
    for (size_t i = 0; i < items.size(); ++i) {
        keys.push_back(items[i]->key);
        if (i > 0 && items[i]->key == items[i - 1]->key) {
            // An ASSERT leaves just this function, not the test. A caller that must stop as well
            // wraps the call in ASSERT_NO_FATAL_FAILURE.
            ASSERT_LT(items[i - 1]->seq, items[i]->seq);
        }
    }
    // A multiset iterates in ascending order with repeats, so one comparison covers the order, the
    // number of equal keys and lost or extra items.
    ASSERT_EQ(keys, std::vector<int>(model.begin(), model.end()));
    ASSERT_GE(CheckedHeight(tree.GetRoot()), 0);
}

// Values are compared as pointers, so both trees must refer to the same items. The a != b test
// makes a node shared by both trees a failure; two null subtrees match, a null and a node do not.
bool SameShape(const CAvlBinaryTreeNode* a, const CAvlBinaryTreeNode* b) {
    if (!a || !b) return a == b;
    return a != b && a->m_value == b->m_value && a->m_balance == b->m_balance && SameShape(a->m_left, b->m_left) &&
           SameShape(a->m_right, b->m_right);
}

class AvlTreeTest : public FoundationTest {
protected:
    void SetUp() override {
        FoundationTest::SetUp();
        SetUsingObjectPools(true);
    }
    // Some tests switch the pools off, so the setting is put back before the base class tears
    // down.
    void TearDown() override {
        SetUsingObjectPools(true);
        FoundationTest::TearDown();
    }
    std::string Log() const { return testenv::ReadFile("logs/log.txt"); }

    // Items 0..n-1 with key = index.
    std::vector<AvlItem> Items(int n) {
        // Trees keep the addresses of these elements, so the vector must not be resized, and must
        // stay alive while a tree's items are still read.
        std::vector<AvlItem> items(n);
        for (int i = 0; i < n; ++i) items[i] = {i, i};
        return items;
    }
};

} // namespace

TEST_F(AvlTreeTest, AscendingOneToSevenIsPerfectlyBalanced) {
    // Eight items make index and key agree for 1 to 7; key 0 stays out of the tree and serves
    // later as the missing key. Seven nodes exactly fill three levels, which puts 4 at the root.
    std::vector<AvlItem> items = Items(8);
    CAvlBinaryTree tree(CompareItems);
    EXPECT_EQ(tree.IsEmpty(), 1);
    for (int i = 1; i <= 7; ++i) ASSERT_EQ(tree.AddItem(&items[i]), 1);
    EXPECT_EQ(tree.IsEmpty(), 0);
    EXPECT_EQ(static_cast<AvlItem*>(tree.GetRoot()->m_value)->key, 4);
    EXPECT_EQ(CheckedHeight(tree.GetRoot()), 3);
    // Walks the nodes with an explicit stack. Null children are pushed too and dropped when
    // popped.
    std::vector<const CAvlBinaryTreeNode*> pending{tree.GetRoot()};
    while (!pending.empty()) {
        const CAvlBinaryTreeNode* n = pending.back();
        pending.pop_back();
        if (!n) continue;
        EXPECT_EQ(n->m_balance, 0);
        pending.push_back(n->m_left);
        pending.push_back(n->m_right);
    }
    void* found = nullptr;
    AvlItem key{5, -1};
    EXPECT_EQ(tree.Find(&key, found), 1);
    EXPECT_EQ(found, &items[5]);
    key.key = 0;
    // Pointing found at a known non-null address first makes a write on a miss visible, even a
    // write of null.
    found = &key;
    EXPECT_EQ(tree.Find(&key, found), 0);
    EXPECT_EQ(found, &key) << "a miss leaves the out value alone";
    EXPECT_EQ(tree.Includes(&key), 0);
    tree.DeleteTree();
    EXPECT_EQ(tree.IsEmpty(), 1);
}

TEST_F(AvlTreeTest, EqualKeysAreAllKeptAndRemovedOneAtATime) {
    AvlItem a{7, 0}, b{7, 1}, c{7, 2}, other{3, 3};
    CAvlBinaryTree tree(CompareItems);
    EXPECT_EQ(tree.RemoveNode(&a), 0) << "empty tree";
    for (AvlItem* item : {&a, &other, &b, &c}) ASSERT_EQ(tree.AddItem(item), 1);
    EXPECT_EQ(Walk(tree), (std::vector<AvlItem*>{&other, &a, &b, &c}));
    void* found = nullptr;
    ASSERT_EQ(tree.Find(&a, found), 1);
    // With three equal items in the tree the test relies on the key alone, not on which of them
    // Find returns.
    EXPECT_EQ(static_cast<AvlItem*>(found)->key, 7);

    AvlItem key{7, -1};
    // The variable left is the number of 7s expected after the removal: 2, 1, then 0. Which of the
    // equal items goes first is not checked.
    for (int left = 2; left >= 0; --left) {
        ASSERT_EQ(tree.RemoveNode(&key), 1);
        std::vector<AvlItem*> walk = Walk(tree);
        EXPECT_EQ(std::count_if(walk.begin(), walk.end(), [](AvlItem* i) { return i->key == 7; }), left);
        EXPECT_GE(CheckedHeight(tree.GetRoot()), 0);
    }
    EXPECT_EQ(tree.RemoveNode(&key), 0);
    EXPECT_EQ(Walk(tree), std::vector<AvlItem*>{&other});
    tree.DeleteTree();
}

// Random inserts and removes over few keys (so that many are equal),
// compared with std::multiset after every change, with and without pools.
TEST_F(AvlTreeTest, RandomChangesMatchMultisetAndStayBalanced) {
    // Few keys give long chains of equal items; 1000 keys give many removals that find nothing.
    struct Case {
        unsigned seed;
        int keys;
        int steps;
        bool pools;
    } cases[] = {{1, 8, 600, true}, {2, 50, 1500, true}, {3, 1000, 1500, false}, {4, 3, 400, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed));
        SetUsingObjectPools(c.pools);
        std::mt19937 random(c.seed);
        // Sized for the full run before the first insert, because the tree holds element addresses
        // that a growing vector would invalidate. Using step as seq gives equal keys a rising
        // order.
        std::vector<AvlItem> items(c.steps);
        std::multiset<int> model;
        CAvlBinaryTree tree(CompareItems);
        for (int step = 0; step < c.steps; ++step) {
            AvlItem probe{static_cast<int>(random() % c.keys), -1};
            // Grows for the first two thirds, then mostly shrinks to empty.
            bool insert = random() % 3 < (step < c.steps * 2 / 3 ? 2u : 0u);
            // With 600 steps, steps 0 to 399 insert about two times in three. From step 400 the
            // limit is 0, which no remainder is below, so the rest are removals.
            if (insert) {
                items[step] = {probe.key, step};
                ASSERT_EQ(tree.AddItem(&items[step]), 1);
                model.insert(probe.key);
            } else {
                auto at = model.find(probe.key);
                ASSERT_EQ(tree.RemoveNode(&probe), at == model.end() ? 0 : 1);
                // Erasing through the iterator takes out one entry, as RemoveNode does; erasing by
                // key would drop all the equal ones.
                if (at != model.end()) model.erase(at);
            }
            ASSERT_EQ(tree.Includes(&probe), model.count(probe.key) ? 1 : 0);
            ASSERT_NO_FATAL_FAILURE(ExpectMatches(tree, model));
        }
        // Frees this case's nodes before the next case changes the pool setting, so no node is
        // made under one setting and released under the other.
        tree.DeleteTree();
    }
}

TEST_F(AvlTreeTest, ManualWalkAndItsLogLines) {
    testenv::EnableLogging();
    std::vector<AvlItem> items = Items(3);
    CAvlBinaryTree tree(CompareItems);
    tree.Traversal_Init();
    EXPECT_EQ(tree.Traversal_Get(), nullptr);
    for (AvlItem& item : items) tree.AddItem(&item);

    tree.Traversal_Init();
    // Adding keys 0, 1, 2 in order rotates 1 to the top, and the manual walk starts at the root.
    EXPECT_EQ(tree.Traversal_Get(), &items[1]);
    EXPECT_EQ(tree.Traversal_AbleToGoLeft(), 1);
    EXPECT_EQ(tree.Traversal_GoRight(), 1);
    EXPECT_EQ(tree.Traversal_Get(), &items[2]);
    EXPECT_EQ(tree.Traversal_AbleToGoLeft(), 0);
    EXPECT_EQ(tree.Traversal_AbleToGoRight(), 0);
    // Stepping off a leaf still succeeds and leaves the walk on null. It is the next call from
    // null that returns 0 and logs, hence the empty log checked just below.
    EXPECT_EQ(tree.Traversal_GoLeft(), 1) << "from a leaf: to null";
    EXPECT_EQ(tree.Traversal_Get(), nullptr);
    EXPECT_EQ(Log(), "");

    EXPECT_EQ(tree.Traversal_GoLeft(), 0);
    EXPECT_EQ(tree.Traversal_GoRight(), 0);
    EXPECT_EQ(tree.Traversal_AbleToGoLeft(), 0);
    EXPECT_EQ(tree.Traversal_AbleToGoRight(), 0);
    std::string log = Log();
    for (const char* line :
         {"container.binarytree - ERROR CAvlBinaryTree::Traversal_GoLeft: Unable to go left, the traversal node is "
          "NULL.\n",
          "container.binarytree - ERROR CAvlBinaryTree::Traversal_GoRight: Unable to go right, the traversal node is "
          "NULL.\n",
          "container.binarytree - ERROR CAvlBinaryTree::Traversal_AbleToGoLeft: Unable to go find current node, the "
          "traversal node is NULL.\n",
          "container.binarytree - ERROR CAvlBinaryTree::Traversal_AbleToGoRight: Unable to go find current node, the "
          "traversal node is NULL.\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }

    // Init puts the walk back on the root, item 1, which is the very node removed next.
    tree.Traversal_Init();
    EXPECT_EQ(tree.RemoveNode(&items[1]), 1) << "removing the walk's node ends the walk";
    EXPECT_EQ(tree.Traversal_Get(), nullptr);
    tree.DeleteTree();

    CAvlBinaryTree empty(CompareItems);
    empty.FullTraversal_Init();
    EXPECT_EQ(empty.FullTraversal_Exists(), 0);
    EXPECT_EQ(empty.FullTraversal_Get(), nullptr);
}

TEST_F(AvlTreeTest, DuplicateCopiesShapeAndItems) {
    std::vector<AvlItem> items = Items(1000);
    // A fixed seed keeps the run repeatable, while the mixed order gives a less regular shape than
    // ascending inserts.
    std::shuffle(items.begin(), items.end(), std::mt19937(5));
    CAvlBinaryTree tree(CompareItems);
    for (AvlItem& item : items) tree.AddItem(&item);
    AvlItem extra{-5, -5};
    CAvlBinaryTree copy(CompareItems);
    copy.AddItem(&extra);  // replaced by the copy

    ASSERT_EQ(copy.Duplicate(&tree), 1);
    EXPECT_TRUE(SameShape(tree.GetRoot(), copy.GetRoot()));
    // Equal walks also show that the extra item with key -5 is gone from the copy.
    EXPECT_EQ(Walk(copy), Walk(tree));
    EXPECT_EQ(copy.Duplicate(&copy), 1);
    EXPECT_TRUE(SameShape(tree.GetRoot(), copy.GetRoot())) << "a copy of itself changes nothing";

    // Changing the copy leaves the original alone.
    copy.RemoveNode(&items[0]);
    EXPECT_EQ(Walk(tree).size(), 1000u);
    EXPECT_EQ(Walk(copy).size(), 999u);

    CAvlBinaryTree empty(CompareItems);
    // Copying an empty tree succeeds and empties the target, so copy needs no DeleteTree of its
    // own at the end.
    EXPECT_EQ(copy.Duplicate(&empty), 1);
    EXPECT_EQ(copy.IsEmpty(), 1);
    tree.DeleteTree();
}

TEST_F(AvlTreeTest, NodesOutliveTheTreeAndReturnToTheThreadPool) {
    std::vector<AvlItem> items = Items(10);
    CAvlBinaryTreeNode* root = nullptr;
    {
        CAvlBinaryTree tree(CompareItems);
        for (AvlItem& item : items) tree.AddItem(&item);
        // The root has to be fetched while the tree object exists. GetRoot gives a const pointer,
        // and the cast allows the nodes to be released by hand below.
        root = const_cast<CAvlBinaryTreeNode*>(tree.GetRoot());
    }
    // The destructor left the nodes: they are still readable.
    EXPECT_EQ(static_cast<AvlItem*>(root->m_value)->key, 3);
    // Deleting below the root and then freeing the root itself returns 9 + 1 = 10 nodes, the count
    // expected from the pool. That exact figure needs a thread pool with no ready nodes at the
    // start.
    root->DeleteTree();
    CAvlBinaryTreeNode::FreeNode(root);

    CObjPool* pool = xThreadLocalData_Get()->treeNodePool;
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->GetReadyCount(), 10u);
    CAvlBinaryTree tree(CompareItems);
    for (int i = 0; i < 4; ++i) tree.AddItem(&items[i]);
    // Four of the ten ready nodes are taken again instead of new ones being allocated, leaving 6.
    EXPECT_EQ(pool->GetReadyCount(), 6u);
    tree.DeleteTree();
    EXPECT_EQ(pool->GetReadyCount(), 10u);
}

TEST_F(AvlTreeTest, WithoutPoolsNodesComeFromTheAllocator) {
    SetUsingObjectPools(false);
    AvlItem item{1, 1};
    CAvlBinaryTree tree(CompareItems);
    tree.AddItem(&item);
    tree.DeleteTree();
    // Neither adding nor deleting may create the pool when pools are off. The check also needs a
    // thread that has no pool left from an earlier test.
    EXPECT_EQ(xThreadLocalData_Get()->treeNodePool, nullptr);
}
