/*
 * An AVL tree of untyped item pointers, ordered by a caller's compare function that every node
 * carries itself. CAvlBinaryTree holds the root and the cursors and hands the work to recursive
 * node functions, which return the possibly new root of the subtree they changed, so each caller
 * must store the result. The flags grew and shrank carry height changes back up the recursion and
 * stop the rebalancing once a height is unchanged. Nodes come from a per-thread pool, with
 * xAllocMem as the fallback. The tree frees its nodes but leaves the items alone.
 */
#include "basekit/foundation/containers/avltree.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "basekit/foundation/logging/log.h"
#include "basekit/foundation/containers/memory.h"
#include "basekit/foundation/containers/objpool.h"
#include "basekit/foundation/threads/threadlocal.h"

namespace {

using Node = CAvlBinaryTreeNode;

ZR_MODULE_LOG(Logger, "container.binarytree")

void* CreateNode() { return xAllocMem(sizeof(Node)); }
void DestroyNode(void* node) { xFreeMem(node); }
void ZeroNode(void* node) { std::memset(node, 0, sizeof(Node)); }
// A node given back keeps its item pointer.
void ClearNode(void* node) {
    Node* n = static_cast<Node*>(node);
    void* value = n->m_value;
    std::memset(node, 0, sizeof(Node));
    n->m_value = value;
}

// The calling thread's node pool (made on its first node when create is set).
CObjPool* ThreadNodePool(bool create) {
    return xThreadNodePool(&SThreadGlobals::treeNodePool, create, CreateNode, DestroyNode, ZeroNode, ClearNode);
}

// Rotations keep the balances exact for every balance they meet, not only
// the +-1 cases of an insertion.
Node* RotateLeft(Node* a) {
    // A balance is the right height minus the left height. The new balance of a must be computed
    // first, since that of b depends on it. With a at 2 and b at 1 both end at 0; with b at 0,
    // which only a removal produces, a ends at 1 and b at -1.
    Node* b = a->m_right;
    a->m_right = b->m_left;
    b->m_left = a;
    a->m_balance = a->m_balance - 1 - std::max(b->m_balance, 0);
    b->m_balance = b->m_balance - 1 + std::min(a->m_balance, 0);
    return b;
}

Node* RotateRight(Node* a) {
    Node* b = a->m_left;
    a->m_left = b->m_right;
    b->m_right = a;
    a->m_balance = a->m_balance + 1 - std::min(b->m_balance, 0);
    b->m_balance = b->m_balance + 1 + std::max(a->m_balance, 0);
    return b;
}

// Brings a node with balance +-2 back into range; returns the subtree's root.
Node* Rebalance(Node* n) {
    // A right child leaning left is first rotated right, because a single left rotation would only
    // move the excess height to the other side. With balances 2, -1 and a grandchild at 0, the
    // inner rotation gives the grandchild 1, and the outer one leaves all three at 0.
    if (n->m_balance > 1) {
        if (n->m_right->m_balance < 0) n->m_right = RotateRight(n->m_right);
        return RotateLeft(n);
    }
    if (n->m_balance < -1) {
        if (n->m_left->m_balance > 0) n->m_left = RotateLeft(n->m_left);
        return RotateRight(n);
    }
    return n;
}

// Links fresh into the subtree of n; grew tells whether its height rose.
Node* Insert(Node* n, Node* fresh, bool& grew) {
    // The new item is the first argument and the stored item the second, the same order in which
    // Find and Remove pass their key.
    if (n->m_compare(fresh->m_value, n->m_value) < 0) {
        if (n->m_left) {
            n->m_left = Insert(n->m_left, fresh, grew);
        } else {
            n->m_left = fresh;
            grew = true;
        }
        if (grew) --n->m_balance;
    } else {  // equal items go right, after the ones already there
        if (n->m_right) {
            n->m_right = Insert(n->m_right, fresh, grew);
        } else {
            n->m_right = fresh;
            grew = true;
        }
        if (grew) ++n->m_balance;
    }
    if (!grew) return n;
    // Balance 0 here means the new node filled up the shorter side, so the height is as before and
    // the ancestors keep their balances.
    if (n->m_balance == 0) {
        grew = false;
        return n;
    }
    if (n->m_balance == 1 || n->m_balance == -1) return n;
    grew = false;  // a rotation after an insertion restores the old height
    return Rebalance(n);
}

// After the left subtree of n lost height; shrank then tells whether n's did.
Node* LeftShrank(Node* n, bool& shrank) {
    ++n->m_balance;
    // From 0 to 1 the right side still sets the height, so nothing shrank; from -1 to 0 the taller
    // side came down, so the subtree did.
    if (n->m_balance < 2) {
        shrank = n->m_balance == 0;
        return n;
    }
    // If the right child had balance 0, the rotation leaves the root at -1 and the height
    // unchanged. Otherwise the root ends at 0, one level lower.
    Node* root = Rebalance(n);
    shrank = root->m_balance == 0;
    return root;
}

// Mirror image of LeftShrank, also used by Remove once the successor has been taken out of the
// right subtree.
Node* RightShrank(Node* n, bool& shrank) {
    --n->m_balance;
    if (n->m_balance > -2) {
        shrank = n->m_balance == 0;
        return n;
    }
    Node* root = Rebalance(n);
    shrank = root->m_balance == 0;
    return root;
}

// Unlinks the leftmost node of the subtree of n into leftmost.
Node* TakeLeftmost(Node* n, Node*& leftmost, bool& shrank) {
    // The right child takes the place of the leftmost node. That node keeps its old links until
    // Remove overwrites them.
    if (!n->m_left) {
        leftmost = n;
        shrank = true;
        return n->m_right;
    }
    n->m_left = TakeLeftmost(n->m_left, leftmost, shrank);
    return shrank ? LeftShrank(n, shrank) : n;
}

// Unlinks the first node on the path from the root that compares equal, so one call takes out one
// of several equal items. If none matches, removed stays null and shrank false, and no balance
// changes.
Node* Remove(Node* n, void* key, Node*& removed, bool& shrank) {
    long order = n->m_compare(key, n->m_value);
    if (order < 0) {
        if (!n->m_left) return n;
        n->m_left = Remove(n->m_left, key, removed, shrank);
        return shrank ? LeftShrank(n, shrank) : n;
    }
    if (order > 0) {
        if (!n->m_right) return n;
        n->m_right = Remove(n->m_right, key, removed, shrank);
        return shrank ? RightShrank(n, shrank) : n;
    }
    removed = n;
    // Without a right subtree the left one, at most a single node, moves up.
    if (!n->m_right) {
        shrank = true;
        return n->m_left;
    }
    Node* successor = nullptr;
    Node* right = TakeLeftmost(n->m_right, successor, shrank);
    // The successor takes over the links and the balance n had before the removal; RightShrank
    // then accounts for the lost height on the right.
    successor->m_left = n->m_left;
    successor->m_right = right;
    successor->m_balance = n->m_balance;
    return shrank ? RightShrank(successor, shrank) : successor;
}

} // namespace

CAvlBinaryTreeNode* CAvlBinaryTreeNode::AllocNode() {
    void* memory = nullptr;
    if (CObjPool* pool = ThreadNodePool(true)) memory = pool->Alloc();
    else memory = xAllocMem(sizeof(Node));
    return memory ? new (memory) Node() : nullptr;
}

// A node goes to the pool of the thread that frees it.
void CAvlBinaryTreeNode::FreeNode(CAvlBinaryTreeNode* node) {
    if (!node) return;
    // No pool is created just to free a node. Pool nodes are themselves made with xAllocMem, so
    // xFreeMem suits a node from either source.
    if (CObjPool* pool = ThreadNodePool(false)) {
        pool->Free(node);
        return;
    }
    xFreeMem(node);
}

void CAvlBinaryTreeNode::Init(AvlCompareFunc compare, void* value) { Init(compare, value, nullptr, nullptr); }

void CAvlBinaryTreeNode::Init(AvlCompareFunc compare, void* value, CAvlBinaryTreeNode* left,
                              CAvlBinaryTreeNode* right) {
    m_compare = compare;
    m_value = value;
    m_left = left;
    m_right = right;
    m_balance = 0;
}

CAvlBinaryTreeNode* CAvlBinaryTreeNode::Add(void* item) {
    // The node is had first, so that running out of memory changes nothing.
    Node* fresh = AllocNode();
    if (!fresh) {
        Logger().Error("CAvlBinaryTreeNode::Add: Out of memory.");
        return nullptr;
    }
    fresh->Init(m_compare, item);
    bool grew = false;
    return Insert(this, fresh, grew);
}

// Returns the new root, null when the last node went. The removed node is handed back unlinked,
// and the caller must free it.
CAvlBinaryTreeNode* CAvlBinaryTreeNode::RemoveNode(void* key, CAvlBinaryTreeNode*& removed) {
    removed = nullptr;
    bool shrank = false;
    Node* root = Remove(this, key, removed, shrank);
    if (removed) {
        removed->m_left = removed->m_right = nullptr;
        removed->m_balance = 0;
    }
    return root;
}

// Copies the shape and balances as they are, without comparing; the copy shares the item pointers.
// If a node cannot be had, the partial copy is freed and null returned.
CAvlBinaryTreeNode* CAvlBinaryTreeNode::Duplicate() {
    Node* copy = AllocNode();
    if (!copy) {
        Logger().Error("CAvlBinaryTreeNode::Duplicate: Out of memory.");
        return nullptr;
    }
    copy->Init(m_compare, m_value);
    copy->m_balance = m_balance;
    if ((m_left && !(copy->m_left = m_left->Duplicate())) || (m_right && !(copy->m_right = m_right->Duplicate()))) {
        copy->DeleteTree();
        FreeNode(copy);
        return nullptr;
    }
    return copy;
}

// Frees everything below this node but not the node itself, which is left to the caller.
void CAvlBinaryTreeNode::DeleteTree() {
    for (Node** child : {&m_left, &m_right}) {
        if (!*child) continue;
        (*child)->DeleteTree();
        FreeNode(*child);
        *child = nullptr;
    }
}

CAvlBinaryTree::CAvlBinaryTree(AvlCompareFunc compare) : m_compare(compare) {}

CAvlBinaryTree::~CAvlBinaryTree() { m_compare = nullptr; }

long CAvlBinaryTree::AddItem(void* item) {
    if (!m_root) {
        m_root = Node::AllocNode();
        if (!m_root) return Logger().Error("CAvlBinaryTree::AddItem: Out of memory.");
        m_root->Init(m_compare, item);
        return 1;
    }
    Node* root = m_root->Add(item);
    if (!root) return Logger().Error("CAvlBinaryTree::AddItem: Unable to add item.");
    m_root = root;
    return 1;
}

// Leaves item untouched and returns 0 when nothing matches. Among equal items it yields the one
// nearest the root on the search path.
long CAvlBinaryTree::Find(void* key, void*& item) {
    for (Node* n = m_root; n;) {
        long order = n->m_compare(key, n->m_value);
        if (order == 0) {
            item = n->m_value;
            return 1;
        }
        n = order < 0 ? n->m_left : n->m_right;
    }
    return 0;
}

long CAvlBinaryTree::Includes(void* key) {
    void* item = nullptr;
    return Find(key, item);
}

long CAvlBinaryTree::RemoveNode(void* key) {
    if (!m_root) return 0;
    Node* removed = nullptr;
    m_root = m_root->RemoveNode(key, removed);
    if (!removed) return 0;
    // The cursor must not keep pointing to a node about to be freed.
    if (m_current == removed) m_current = nullptr;
    Node::FreeNode(removed);
    return 1;
}

void CAvlBinaryTree::DeleteTree() {
    if (m_root) {
        m_root->DeleteTree();
        Node::FreeNode(m_root);
    }
    m_root = nullptr;
    m_current = nullptr;
}

long CAvlBinaryTree::Duplicate(CAvlBinaryTree* other) {
    if (other == this) return 1;  // a tree is already its own copy
    // The old content goes first, so a null or empty other leaves this tree empty and still
    // returns 1, while a failed copy leaves it empty and returns 0.
    DeleteTree();
    if (!other || !other->m_root) return 1;
    m_root = other->m_root->Duplicate();
    return m_root ? 1 : 0;
}

void CAvlBinaryTree::PushLeftEdge(CAvlBinaryTreeNode* node) {
    for (; node; node = node->m_left) m_walk.Push(node);
}

// Starts an in-order walk. The top of m_walk is the current node, and below it wait the ancestors
// still to be visited. The stack holds node pointers, so the tree has to stay unchanged until the
// walk ends.
void CAvlBinaryTree::FullTraversal_Init() {
    FullTraversal_Exit();
    PushLeftEdge(m_root);
}

long CAvlBinaryTree::FullTraversal_Exists() { return m_walk.IsEmpty() ? 0 : 1; }

void* CAvlBinaryTree::FullTraversal_Get() {
    Node* top = static_cast<Node*>(m_walk.Top());
    return top ? top->m_value : nullptr;
}

void CAvlBinaryTree::FullTraversal_Next() {
    Node* top = static_cast<Node*>(m_walk.Pop());
    // After a node come its right subtree's items, smallest first. For root 2 with children 1 and
    // 3, the stack goes from 2, 1 to 2, then to 3, then to empty.
    if (top) PushLeftEdge(top->m_right);
}

void CAvlBinaryTree::FullTraversal_Exit() {
    while (!m_walk.IsEmpty()) m_walk.Pop();
}

long CAvlBinaryTree::Traversal_GoLeft() {
    if (!m_current) {
        return Logger().Error("CAvlBinaryTree::Traversal_GoLeft: Unable to go left, the traversal node is NULL.");
    }
    // Without a left child the cursor becomes null and this still returns 1; ask
    // Traversal_AbleToGoLeft first to keep the position.
    m_current = m_current->m_left;
    return 1;
}

long CAvlBinaryTree::Traversal_GoRight() {
    if (!m_current) {
        return Logger().Error("CAvlBinaryTree::Traversal_GoRight: Unable to go right, the traversal node is NULL.");
    }
    m_current = m_current->m_right;
    return 1;
}

long CAvlBinaryTree::Traversal_AbleToGoLeft() {
    if (!m_current) {
        return Logger().Error(
            "CAvlBinaryTree::Traversal_AbleToGoLeft: Unable to go find current node, the traversal node is NULL.");
    }
    return m_current->m_left ? 1 : 0;
}

long CAvlBinaryTree::Traversal_AbleToGoRight() {
    if (!m_current) {
        return Logger().Error(
            "CAvlBinaryTree::Traversal_AbleToGoRight: Unable to go find current node, the traversal node is NULL.");
    }
    return m_current->m_right ? 1 : 0;
}
